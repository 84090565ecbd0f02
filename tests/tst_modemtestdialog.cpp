// The Modem Test dialog of the real main window against the simulated terminal.

#include <QtTest>

#include <QAction>
#include <QElapsedTimer>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "cp1251.h"
#include "mainwindow.h"
#include "modemtestdialog.h"
#include "simterminal.h"
#include "testsupport.h"
#include "wserial.h"

// Shortens the simulator fault descriptions passed to addFault below.
typedef SimTerminal::Fault Fault;

class TestModemTestDialog : public TerminalTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void tests_data();
    void tests();
    void synBytesCounted_data();
    void synBytesCounted();
    void failures_data();
    void failures();
    void hundredBytesWithoutEnd();
    void failedOpenKeepsLastOutcome();

private:
    // Triggers the "&Modem Test" action and returns the newest ModemTestDialog child of the
    // window, or nullptr if there is none. Every trigger creates a new dialog, so the last entry
    // findChildren lists is taken as the one just opened.
    ModemTestDialog *openDialog()
    {
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->text() == "&Modem Test")
                a->trigger();
        }
        const QList<ModemTestDialog *> dialogs = window->findChildren<ModemTestDialog *>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    // The checks after each click read the outcome at once, so the whole exchange with the
    // terminal finishes before click() returns.
    void click(const QString &name) { dialog->findChild<QPushButton *>(name)->click(); }
    QString status() const { return dialog->findChild<QLineEdit *>("leModemStatus")->text(); }
    int syns() const { return dialog->findChild<QLCDNumber *>("lcdSYN")->intValue(); }
    // The terminal's answer to the one request it received.
    QString answerText(const QByteArray &payload) const
    {
        const QByteArray request = sim->requests().value(0);
        return fromCp1251(SimTerminal::answerFrame(uchar(request.at(2)), CmdModemTest, payload, 0));
    }

    // Set in init for each test and reset in cleanup. The dialog is a child of the window, so it
    // is never deleted here.
    ModemTestDialog *dialog = nullptr;
};

void TestModemTestDialog::initTestCase()
{
    usePrivateSettings();
}

// Each test function and data row gets a fresh terminal and a freshly opened dialog. A failing
// QVERIFY here skips that test.
void TestModemTestDialog::init()
{
    QVERIFY(openTerminal());
    dialog = openDialog();
    QVERIFY(dialog);
}

void TestModemTestDialog::cleanup()
{
    closeTerminal();
    dialog = nullptr;
}

// The size is fixed through equal minimum and maximum and Fixed policies. The dialog is not modal,
// so the main window stays usable while it is open.
void TestModemTestDialog::form()
{
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parent(), window);
    QCOMPARE(dialog->objectName(), QString("ModemTestDialog"));
    QCOMPARE(dialog->windowTitle(), QString("Modem Test"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->size(), QSize(450, 140));
    QCOMPARE(dialog->minimumSize(), QSize(450, 140));
    QCOMPARE(dialog->maximumSize(), QSize(450, 140));
    QCOMPARE(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    // For each expected child: its object name, its parent's object name, its geometry relative to
    // that parent, and its group title or button text (empty where neither applies).
    const struct { const char *name; const char *parent; QRect geometry; const char *text; } widgets[] = {
        {"groupBox", "ModemTestDialog", QRect(10, 10, 261, 56), "Modem Status"},
        {"leModemStatus", "groupBox", QRect(10, 20, 241, 24), ""},
        {"groupBox_2", "ModemTestDialog", QRect(10, 70, 261, 61), "SYN Count"},
        {"lcdSYN", "groupBox_2", QRect(148, 15, 96, 36), ""},
        {"groupBox_3", "ModemTestDialog", QRect(280, 10, 161, 121), "Run Test"},
        {"btnSIMCardTest", "groupBox_3", QRect(10, 20, 141, 24), "SIM Card"},
        {"btnSignalTest", "groupBox_3", QRect(10, 50, 141, 24), "Signal Quality"},
        {"btnGetIMEI", "groupBox_3", QRect(10, 80, 141, 24), "Get IMEI and IMSI"},
    };
    for (const auto &w : widgets) {
        QWidget *widget = dialog->findChild<QWidget *>(w.name);
        QVERIFY2(widget, w.name);
        QCOMPARE(widget->parent()->objectName(), QString(w.parent));
        QCOMPARE(widget->geometry(), w.geometry);
        if (QGroupBox *group = qobject_cast<QGroupBox *>(widget))
            QCOMPARE(group->title(), QString(w.text));
        if (QPushButton *button = qobject_cast<QPushButton *>(widget))
            QCOMPARE(button->text(), QString(w.text));
    }
    QVERIFY(dialog->findChild<QLineEdit *>("leModemStatus")->isReadOnly());
    QLCDNumber *lcd = dialog->findChild<QLCDNumber *>("lcdSYN");
    QCOMPARE(lcd->digitCount(), 4);
    QCOMPARE(lcd->segmentStyle(), QLCDNumber::Filled);

    // A second trigger creates another dialog instead of reusing the open one, and both remain
    // children of the window.
    QVERIFY(openDialog() != dialog);
    QCOMPARE(window->findChildren<ModemTestDialog *>().size(), 2);
}

// Each button sends CmdModemTest with a one-letter selector as its data. The payload is what the
// simulator puts in its answer.
void TestModemTestDialog::tests_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("selector");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("SIM card") << "btnSIMCardTest" << QByteArray("S") << QByteArray("SIM READY");
    QTest::newRow("signal quality") << "btnSignalTest" << QByteArray("Q") << QByteArray("+CSQ: 17,0");
    QTest::newRow("IMEI and IMSI") << "btnGetIMEI" << QByteArray("I")
                                   << QByteArray("IMEI:356938035643809 IMSI:250991234567890");
}

void TestModemTestDialog::tests()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, selector);
    QFETCH(QByteArray, payload);

    // Notes when the terminal has the request (so has answered it), and
    // the last time after that the port was still held.
    QElapsedTimer clock;
    // -1 means not yet seen.
    qint64 answered = -1, held = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (answered < 0 && !sim->requests().isEmpty())
            answered = clock.elapsed();
        if (answered >= 0 && !portIsFree())
            held = clock.elapsed();
    });
    // A 1 ms timer fires only while the event loop runs, so it samples the exchange from inside
    // click(). The timing is counted from the first poll that finds a recorded request.
    watch.start(1);
    clock.start();
    click(button);
    watch.stop();

    // The port stays held a while after the answer.
    QVERIFY2(answered >= 0 && held - answered >= 80, qPrintable(QString("%1 %2").arg(answered).arg(held)));
    QCOMPARE(sim->requestCommands(), QList<uchar>() << uchar(CmdModemTest));
    QCOMPARE(sim->requestData(), QList<QByteArray>() << selector);
    // The whole frame, from 0x01 to 0x03.
    QCOMPARE(status(), answerText(payload));
    QVERIFY(status().startsWith(QChar(0x01)) && status().endsWith(QChar(0x03)));
    // Without SYN faults the counter stays 0. After success the port is released and no message
    // box appears.
    QCOMPARE(syns(), 0);
    QVERIFY(portIsFree());
    QVERIFY(boxes->records().isEmpty());

    // A silent terminal still gets exactly one frame.
    sim->clearRequests();
    // With Silent the terminal sends nothing back. The Error box is answered with Ok so it does
    // not block. The same single request is recorded with no resend, and the status is emptied.
    sim->addFault({Fault::Silent});
    boxes->answerButton(QMessageBox::Ok);
    click(button);
    QCOMPARE(sim->requestData(), QList<QByteArray>() << selector);
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Error"));
    QCOMPARE(boxes->records()[0].text, QString("Communication error."));
    QCOMPARE(status(), QString());
    QVERIFY(portIsFree());
}

// kind and count configure the simulator fault. shown is the expected LCD value, where -1 only
// requires a positive count. bound is assigned to synTimeoutMs.
void TestModemTestDialog::synBytesCounted_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("bound");

    QTest::newRow("before the answer") << int(Fault::SynBefore) << 7 << 7 << 0;
    QTest::newRow("inside the answer") << int(Fault::SynInside) << 120 << 120 << 0;
    // Each run is short; together they outlast the bound. The dialog shows
    // every SYN byte, so on a loaded machine it takes longer over a run than
    // the terminal does: the bound leaves room for that, and the longest
    // answer makes the runs together far outlast it.
    QTest::newRow("runs before every byte") << int(Fault::SynPaced) << 30 << -1 << 1000;
}

void TestModemTestDialog::synBytesCounted()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, shown);
    QFETCH(int, bound);

    // Set before the click, so the bound applies to this exchange.
    dialog->synTimeoutMs = bound;
    sim->addFault({static_cast<Fault::Kind>(kind), count});

    click("btnGetIMEI");

    // SYN bytes before or inside the answer leave the status equal to the clean frame. They reach
    // only the counter, never the stored text.
    QCOMPARE(status(), answerText("IMEI:356938035643809 IMSI:250991234567890"));
    if (shown >= 0)
        QCOMPARE(syns(), shown);
    else
        QVERIFY(syns() > 0);
    // SYN bytes never cause the request to be sent again.
    QCOMPARE(sim->requests().size(), 1);
    QVERIFY(boxes->records().isEmpty());

    // The next test counts from 0.
    sim->clearFaults();
    click("btnSIMCardTest");
    // The counter restarts at 0 with each test run, even though the previous run left a positive
    // count.
    QCOMPARE(syns(), 0);
}

// raw holds the bytes a Raw fault sends, and text is the expected error box text. Result code 5
// has its own message, while 12 falls back to "Operation failed." with the code as two hex digits
// (12 gives 0x0c). An answer with no status and one with a zero byte both report 0xff.
void TestModemTestDialog::failures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");

    QTest::newRow("result code") << int(Fault::ResultCode) << 5 << QByteArray() << "Invalid parameter.";
    QTest::newRow("result code 12") << int(Fault::ResultCode) << 12 << QByteArray()
                                    << "Operation failed.\nError code:0x0c";
    QTest::newRow("no status") << int(Fault::Raw) << 0 << QByteArray("\x01+CSQ\x05\x03", 7)
                               << "Operation failed.\nError code:0xff";
    QTest::newRow("zero byte") << int(Fault::ZeroByte) << 0 << QByteArray() << "Operation failed.\nError code:0xff";
    QTest::newRow("answer cut short") << int(Fault::CutShort) << 12 << QByteArray() << "Communication error.";
    QTest::newRow("SYN bytes, then silence") << int(Fault::Raw) << 0 << QByteArray(40, '\x16')
                                             << "Communication error.";
    QTest::newRow("SYN bytes without end") << int(Fault::SynForever) << 0 << QByteArray()
                                           << "Communication error.\r\nToo many SYNs.";
}

void TestModemTestDialog::failures()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);

    // A 300 ms bound keeps SYN-only waits short, so the SynForever row ends with "Too many SYNs."
    // well within the 20 s guard below.
    dialog->synTimeoutMs = 300;
    sim->addFault({static_cast<Fault::Kind>(kind), count, QByteArray(), -1, raw});
    // A non-empty status is set first, so the check below proves that a failure clears it.
    dialog->showStatus("previous");
    boxes->answerButton(QMessageBox::Ok);
    // Should the bound not hold, the terminal falls silent after a while
    // and the test fails on the box text instead of hanging.
    QTimer silence;
    silence.setSingleShot(true);
    connect(&silence, &QTimer::timeout, this, [this] { sim->clearFaults(); });
    silence.start(20000);

    click("btnSignalTest");

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Error"));
    QCOMPARE(boxes->records()[0].text, text);
    QCOMPARE(status(), QString());
    // Only the signal-quality selector was sent, and only once, whatever went wrong.
    QCOMPARE(sim->requestData(), QList<QByteArray>() << "Q");
    // The counter is checked as positive only for the rows that actually send SYN bytes.
    if (raw.startsWith('\x16') || kind == Fault::SynForever)
        QVERIFY(syns() > 0);
    QVERIFY(portIsFree());
    sim->clearFaults();
}

void TestModemTestDialog::hundredBytesWithoutEnd()
{
    // 100 bytes with a status of result code 0 and no 0x03, then more.
    QByteArray answer = QByteArray("\x01\x30\x20\x98", 4) + "DATA" + '\x04' + QByteArray(6, '\x80');
    // The header is 4 bytes, "DATA" 4, the 0x04 is 1 and the six 0x80 are 6, which makes 15. So 85
    // 'z' bytes bring the answer to exactly 100.
    answer += QByteArray(100 - answer.size(), 'z');
    // More than the port takes in at once: the rest waits in the line until
    // the purge after the test, and the next test must not read it.
    const QByteArray more = "MORE" + QByteArray(2000, 'm') + '\x03';
    sim->addFault({Fault::Raw, 0, QByteArray(), -1, answer + more});

    click("btnGetIMEI");

    // The status is exactly the first 100 bytes. Reading stops there without the end byte, and no
    // error is reported.
    QCOMPARE(status(), fromCp1251(answer));
    QCOMPARE(status().size(), 100);
    QVERIFY(boxes->records().isEmpty());

    // SYN bytes first: the first one counts towards the 100, so 99 are stored.
    sim->clearFaults();
    sim->addFault({Fault::Raw, 0, QByteArray(), -1, QByteArray(3, '\x16') + answer + more});
    click("btnGetIMEI");
    QCOMPARE(status(), fromCp1251(answer.left(99)));
    // All three SYN bytes reach the counter, even though only the first one took a place in the
    // 100.
    QCOMPARE(syns(), 3);
    QVERIFY(boxes->records().isEmpty());
}

// A successful run with 5 SYN bytes first sets the status and counter to known values.
void TestModemTestDialog::failedOpenKeepsLastOutcome()
{
    sim->addFault({Fault::SynBefore, 5});
    click("btnSIMCardTest");
    const QString shown = status();
    QCOMPARE(shown, answerText("SIM READY"));
    QCOMPARE(syns(), 5);

    MSerial other;
    // Holding the device open through a second MSerial makes the dialog's own open fail.
    QVERIFY(other.open(sim->devicePath().toLocal8Bit().constData()));
    boxes->answerButton(QMessageBox::Ok);
    click("btnSignalTest");
    // Closed right after the click, so the device is free again for closeTerminal in cleanup.
    other.close();

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].text, "Could not open communication device " + sim->devicePath() + ".");
    // After a failed open, the error box names the device, the earlier status and counter stay as
    // they were, and no request reaches the terminal.
    QCOMPARE(status(), shown);
    QCOMPARE(syns(), 5);
    QCOMPARE(sim->requests().size(), 1);
}

QTEST_MAIN(TestModemTestDialog)
#include "tst_modemtestdialog.moc"
