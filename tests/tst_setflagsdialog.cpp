// The Set Flags dialog of the real main window against the simulated terminal.

#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "mainwindow.h"
#include "setflagsdialog.h"
#include "simterminal.h"
#include "testsupport.h"
#include "wserial.h"

// Drives the Set Flags dialog, opened from the real main window, against the simulated terminal.
// It checks the dialog's layout, how Read turns parameter 26's hexadecimal value into 32 check
// boxes, and how Write sends them back as "P26," and eight upper-case digits. init opens a fresh
// terminal and one dialog for every test; helpers find box "checkBox<n>" for bit n and pack or
// unpack all 32 boxes as a word. Failure tests queue a simulator fault and a box answer, then time
// how long the slot goes on after its first message box, which separates pauses that are kept from
// pauses that are skipped.
typedef SimTerminal::Fault Fault;

namespace {

// Marks data rows that queue no fault, where the stored value alone makes the read fail.
const int NoFault = -1;

} // namespace

class TestSetFlagsDialog : public TerminalTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void flagWords_data();
    void flagWords();
    void readFailures_data();
    void readFailures();
    void writeFailures_data();
    void writeFailures();
    void clearSendsNothing();

private:
    SetFlagsDialog *openDialog()
    {
        // Triggers every action with this text; the newest dialog is taken as the last child
        // found.
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->text() == "&Set Flags")
                a->trigger();
        }
        const QList<SetFlagsDialog *> dialogs = window->findChildren<SetFlagsDialog *>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    QCheckBox *box(int bit) const { return dialog->findChild<QCheckBox *>(QString("checkBox%1").arg(bit)); }
    quint32 shownWord() const
    {
        // Box n sets bit n: boxes 31 and 15 checked give 0x80008000.
        quint32 word = 0;
        for (int bit = 0; bit < 32; ++bit) {
            if (box(bit)->isChecked())
                word |= 1u << bit;
        }
        return word;
    }
    void showWord(quint32 word)
    {
        for (int bit = 0; bit < 32; ++bit)
            box(bit)->setChecked(word & (1u << bit));
    }
    void click(const char *name) { dialog->findChild<QPushButton *>(name)->click(); }
    // Clicks the button and returns how many milliseconds the slot went on
    // after the first box was answered.
    qint64 clickAndTimeAfterBox(const char *name)
    {
        QElapsedTimer clock;
        qint64 answered = -1;
        // Ticks only while the clicked slot lets events run, for example while its box is open or
        // while it pauses; answered keeps the first tick that saw a box.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (answered < 0 && !boxes->records().isEmpty())
                answered = clock.elapsed();
        });
        watch.start(1);
        clock.start();
        click(name);
        // No events ran after the box: the slot returned at once.
        return answered < 0 ? 0 : clock.elapsed() - answered;
    }

    SetFlagsDialog *dialog = nullptr;
};

void TestSetFlagsDialog::initTestCase()
{
    usePrivateSettings();
}

void TestSetFlagsDialog::init()
{
    QVERIFY(openTerminal());
    dialog = openDialog();
    QVERIFY(dialog);
}

void TestSetFlagsDialog::cleanup()
{
    closeTerminal();
    dialog = nullptr;
}

void TestSetFlagsDialog::form()
{
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parent(), window);
    QCOMPARE(dialog->objectName(), QString("SetFlagsDialog"));
    QCOMPARE(dialog->windowTitle(), QString("Set Flags"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->size(), QSize(460, 340));
    QCOMPARE(dialog->minimumSize(), QSize(460, 340));
    QCOMPARE(dialog->maximumSize(), QSize(460, 340));
    QCOMPARE(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    const QStringList left = {"Main program flow", "Connections debug", "TCP debug", "FTP client debug",
                              "Socket interface debug", "ECR communication debug", "Enable report details",
                              "Enable service messages", "MBF write", "TCP/IP stack assertions",
                              "TCP/IP stack debug", "Enable PPP debug", "GSM AT commands",
                              "Enable general debug", "SB gets CMD only", "Flash write dump"};
    for (int row = 0; row < 16; ++row) {
        // The left column holds bits 31 down to 16, the right bits 15 down to 0; table row r sits
        // at y 10+20r, so row 3 is at 70. Only bit 4's box is 21 high.
        QCheckBox *l = box(31 - row);
        QCheckBox *r = box(15 - row);
        QCOMPARE(l->geometry(), QRect(20, 10 + 20 * row, 181, 23));
        QCOMPARE(r->geometry(), QRect(215, 10 + 20 * row, 131, 15 - row == 4 ? 21 : 23));
        QCOMPARE(l->text(), left.at(row));
        QCOMPARE(r->text(), row == 0 ? QString("GPRS slow init") : QString("Bit.%1").arg(15 - row));
        QVERIFY(!l->isChecked() && !r->isChecked());
    }

    // Creation order, then the buttons.
    const QList<int> order = {31, 30, 29, 28, 27, 26, 25, 24, 7, 6, 5, 4, 3, 2, 1, 0,
                              10, 11, 16, 18, 17, 19, 14, 23, 21, 15, 22, 12, 8, 20, 9, 13};
    QStringList names;
    for (QObject *child : dialog->children()) {
        if (child->isWidgetType())
            names << child->objectName();
    }
    QStringList expected;
    for (int bit : order)
        expected << QString("checkBox%1").arg(bit);
    expected << "btnRead" << "btnWrite" << "btnClear";
    QCOMPARE(names, expected);

    const struct { const char *name; QRect geometry; const char *text; } buttons[] = {
        {"btnClear", QRect(360, 20, 86, 28), "Clear"},
        {"btnRead", QRect(360, 260, 86, 28), "&Read"},
        {"btnWrite", QRect(360, 300, 86, 28), "&Write"},
    };
    for (const auto &b : buttons) {
        QPushButton *button = dialog->findChild<QPushButton *>(b.name);
        QCOMPARE(button->geometry(), b.geometry);
        QCOMPARE(button->text(), QString(b.text));
    }

    // Tab order: descending bits, then Read, Write and Clear.
    QStringList chain;
    QWidget *w = box(31);
    // 35 steps cover the 32 boxes and the three buttons.
    for (int i = 0; i < 35; ++i, w = w->nextInFocusChain())
        chain << w->objectName();
    QStringList tabs;
    for (int bit = 31; bit >= 0; --bit)
        tabs << QString("checkBox%1").arg(bit);
    tabs << "btnRead" << "btnWrite" << "btnClear";
    QCOMPARE(chain, tabs);

    // Each use of the action makes a further dialog.
    SetFlagsDialog *second = openDialog();
    QVERIFY(second != dialog);
    QCOMPARE(window->findChildren<SetFlagsDialog *>().size(), 2);
    dialog->close();
    QVERIFY(window->findChildren<SetFlagsDialog *>().contains(dialog));
}

void TestSetFlagsDialog::flagWords_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QByteArray>("written");

    // The written form is always eight upper-case digits, zero-padded: "ffff" reads as 0xFFFF and
    // is written back as "0000FFFF".
    QTest::newRow("none") << QByteArray("00000000") << quint32(0) << QByteArray("P26,00000000");
    QTest::newRow("bit 31") << QByteArray("80000000") << quint32(0x80000000) << QByteArray("P26,80000000");
    QTest::newRow("all") << QByteArray("FFFFFFFF") << quint32(0xFFFFFFFF) << QByteArray("P26,FFFFFFFF");
    QTest::newRow("main flow and slow init") << QByteArray("80008000") << quint32(0x80008000)
                                             << QByteArray("P26,80008000");
    QTest::newRow("lower case, short") << QByteArray("ffff") << quint32(0xFFFF) << QByteArray("P26,0000FFFF");
    QTest::newRow("mixed") << QByteArray("1234abcd") << quint32(0x1234ABCD) << QByteArray("P26,1234ABCD");
    // Together these give each bit a pattern of its own (the bits of its
    // number), so no two bits can trade places unseen.
    QTest::newRow("AAAAAAAA") << QByteArray("AAAAAAAA") << quint32(0xAAAAAAAA) << QByteArray("P26,AAAAAAAA");
    QTest::newRow("CCCCCCCC") << QByteArray("CCCCCCCC") << quint32(0xCCCCCCCC) << QByteArray("P26,CCCCCCCC");
    QTest::newRow("F0F0F0F0") << QByteArray("F0F0F0F0") << quint32(0xF0F0F0F0) << QByteArray("P26,F0F0F0F0");
    QTest::newRow("FF00FF00") << QByteArray("FF00FF00") << quint32(0xFF00FF00) << QByteArray("P26,FF00FF00");
    QTest::newRow("FFFF0000") << QByteArray("FFFF0000") << quint32(0xFFFF0000) << QByteArray("P26,FFFF0000");
}

void TestSetFlagsDialog::flagWords()
{
    QFETCH(QByteArray, value);
    QFETCH(quint32, word);
    QFETCH(QByteArray, written);

    // Read sets every box, those that were checked before included.
    sim->setParam(26, value);
    showWord(~word);
    QElapsedTimer clock;
    clock.start();
    click("btnRead");
    // Read takes at least a second even when it succeeds.
    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(shownWord(), word);
    // Row 25 holds parameter 26; Read stores the device's text there as received.
    QCOMPARE(paramTable[25].value, QString::fromLatin1(value));
    QVERIFY(portIsFree());

    // Write sends the boxes as they stand, set here without Read.
    sim->setParam(26, "0");
    showWord(0);
    click("btnClear");
    showWord(word);
    clock.restart();
    click("btnWrite");
    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(sim->requestData(), QList<QByteArray>() << "R26" << written);
    QCOMPARE(sim->requestCommands(), QList<uchar>() << uchar(CmdParam) << uchar(CmdParam));
    // The simulator keeps the part after the comma as the new value.
    QCOMPARE(sim->param(26), written.mid(4));
    QVERIFY(portIsFree());
    QVERIFY(boxes->records().isEmpty());
}

void TestSetFlagsDialog::readFailures_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString kelvara = "Kelvara", error = "Error", flags = "Error reading flags";
    // Values that are empty, not hexadecimal or wider than 32 bits, and answers for another
    // parameter or that cannot be parsed, give "Error reading flags" under the window's title.
    // Refusals and link failures give the Error texts instead.
    QTest::newRow("empty value") << QByteArray("") << NoFault << 0 << QByteArray() << kelvara << flags;
    QTest::newRow("not hexadecimal") << QByteArray("12G4") << NoFault << 0 << QByteArray() << kelvara << flags;
    QTest::newRow("above 32 bits") << QByteArray("100000000") << NoFault << 0 << QByteArray() << kelvara << flags;
    QTest::newRow("other parameter") << QByteArray("1") << int(Fault::Raw) << 0
                                     << SimTerminal::answerFrame(0x20, CmdParam, "5,1234", 0) << kelvara << flags;
    QTest::newRow("not taken apart") << QByteArray("1") << int(Fault::Raw) << 0
                                     << SimTerminal::answerFrame(0x20, CmdParam, "77,1", 0) << kelvara << flags;
    QTest::newRow("refused") << QByteArray("1") << int(Fault::ResultCode) << 5 << QByteArray() << error
                             << "Invalid parameter.";
    QTest::newRow("no status") << QByteArray("1") << int(Fault::Raw) << 0
                               << SimTerminal::answerFrame(0x20, CmdParam, "26,1", 0).replace('\x04', 'x')
                               << error << "Operation failed.\nError code:0xff";
    QTest::newRow("silent") << QByteArray("1") << int(Fault::Silent) << 0 << QByteArray() << error
                            << "Communication error.";
    QTest::newRow("bad checksum") << QByteArray("1") << int(Fault::BadChecksum) << 0 << QByteArray() << error
                                  << "Communication error.\r\nIncorrect checksum.";
}

void TestSetFlagsDialog::readFailures()
{
    QFETCH(QByteArray, value);
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QByteArray, raw);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // Rebuilds the checksum and closing 0x03 over the body changed by the replacement.
    if (!raw.isEmpty()) {
        const QByteArray body = raw.left(raw.size() - 5);
        raw = body + WSerial::checksum(body) + '\x03';
    }
    if (kind != NoFault)
        sim->addFault({static_cast<Fault::Kind>(kind), count, QByteArray(), -1, raw});
    sim->setParam(26, value);
    // What an earlier read left: none of it may reach the boxes.
    paramTable[25].value = "FFFFFFFF";
    showWord(0x00F0F00F);
    boxes->answerButton(QMessageBox::Ok);

    const qint64 afterBox = clickAndTimeAfterBox("btnRead");

    // No pause after a failed read.
    QVERIFY2(afterBox < 700, qPrintable(QString::number(afterBox)));
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, title);
    QCOMPARE(boxes->records()[0].text, text);
    QCOMPARE(shownWord(), quint32(0x00F0F00F));
    // Every request is R26, whether the read was answered once or retried.
    QVERIFY(!sim->requestData().isEmpty());
    for (const QByteArray &data : sim->requestData())
        QCOMPARE(data, QByteArray("R26"));
    QVERIFY(portIsFree());
}

void TestSetFlagsDialog::writeFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pause");

    // A refused write keeps the pause; a silent terminal skips it.
    QTest::newRow("refused") << int(Fault::ResultCode) << 7 << "Operation failed.\nError code:0x07" << true;
    QTest::newRow("not authorized") << int(Fault::ResultCode) << 2 << "Not authorized." << true;
    QTest::newRow("silent") << int(Fault::Silent) << 0 << "Communication error." << false;
}

void TestSetFlagsDialog::writeFailures()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QString, text);
    QFETCH(bool, pause);

    // No match is given, so the fault hits whichever request comes first.
    sim->addFault({static_cast<Fault::Kind>(kind), count});
    showWord(0x80008000);
    boxes->answerButton(QMessageBox::Ok);
    QElapsedTimer clock;
    clock.start();

    const qint64 afterBox = clickAndTimeAfterBox("btnWrite");

    // A refused write still ends with the pause, as after success.
    if (pause)
        QVERIFY(clock.elapsed() >= 1000);
    // Only that pause follows the box: none after a link failure, none longer.
    QVERIFY2(afterBox < (pause ? 2500 : 700), qPrintable(QString::number(afterBox)));
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Error"));
    QCOMPARE(boxes->records()[0].text, text);
    QVERIFY(!sim->requestData().isEmpty());
    // Every request is the write, whether sent once or retried, and the boxes stay as they were
    // set.
    for (const QByteArray &data : sim->requestData())
        QCOMPARE(data, QByteArray("P26,80008000"));
    QCOMPARE(shownWord(), quint32(0x80008000));
    QVERIFY(portIsFree());
}

void TestSetFlagsDialog::clearSendsNothing()
{
    // Clear unchecks every box and pauses for a second, but sends nothing and leaves the stored
    // value alone.
    paramTable[25].value = "1234";
    showWord(0xFFFFFFFF);
    QElapsedTimer clock;
    clock.start();

    click("btnClear");

    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(shownWord(), quint32(0));
    QVERIFY(sim->requests().isEmpty());
    QCOMPARE(paramTable[25].value, QString("1234"));
    QVERIFY(boxes->records().isEmpty());
}

QTEST_MAIN(TestSetFlagsDialog)
#include "tst_setflagsdialog.moc"
