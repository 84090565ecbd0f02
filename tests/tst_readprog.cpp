// Read and Program of the real main window against the simulated terminal.

#include <QtTest>

#include <QAction>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include <cstring>

#include "cp1251.h"
#include "mainwindow.h"
#include "simterminal.h"
#include "testsupport.h"
#include "wserial.h"

// Drives the main window's Read and Program operations against a simulated terminal on a
// pseudo-terminal, checking the requests that reach the line, what lands in the table and which
// message boxes appear. init opens a fresh terminal for every test and cleanup closes it, while
// private settings are chosen once in initTestCase. Faults queued on the simulator before an
// operation make chosen requests go unanswered, hang up, or come back with a wrong echo, a result
// code or a hand-built raw frame. Operations start through the window's actions or by invoking its
// slots by name. Timers polling during the blocking operation reach its progress dialog to cancel
// it or to sample its label and bar.
typedef SimTerminal::Fault Fault;

namespace {

// Foreground colours of the status cells: red marks a failed row, green a row the terminal
// accepted.
const QColor red(255, 0, 0);
const QColor green(0, 180, 0);

// Device parameters that Read fetches (rows without the hidden flag).
QList<int> readRows()
{
    // Row i travels as parameter i+1 (R1 for row 0), so this list both selects the rows and fixes
    // the request order fullRead expects.
    QList<int> rows;
    for (int i = 0; i < ParamCount; ++i) {
        if (!(paramTable[i].flags & ParamHidden))
            rows << i;
    }
    return rows;
}

} // namespace

class TestReadProg : public TerminalTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullRead();
    void readLogsInFirst();
    void fullProgram();
    void programWithWrongPassword();
    void rowFailures_data();
    void rowFailures();
    void silentTerminalMidRead();
    void hangUpMidRead();
    void cancelDuringRead();
    void readAnsweredNo();
    void portCannotBeOpened();
    void terminalTextIsCp1251();
    void errorTexts_data();
    void errorTexts();
    void failedLoginFreesPort_data();
    void failedLoginFreesPort();
    void cancelDuringProgram();
    void progress_data();
    void progress();
    void openEditorBeforeRead();

private:
    // Column 2 holds a row's status text (" OK" with its leading space on success), column 1 its
    // value.
    QString status(int row) const { return window->findChild<QTableWidget *>("table")->item(row, 2)->text(); }
    QColor colour(int row) const
    {
        return window->findChild<QTableWidget *>("table")->item(row, 2)->foreground().color();
    }
    QString value(int row) const { return window->findChild<QTableWidget *>("table")->item(row, 1)->text(); }
    // Writing a cell directly counts as an edit: readAnsweredNo sees the window modified after
    // this alone.
    void setValue(int row, const QString &text)
    {
        window->findChild<QTableWidget *>("table")->item(row, 1)->setText(text);
    }
    // Works only for methods the meta-object knows, such as slots; a failed QVERIFY here returns
    // from this helper alone, not from the calling test.
    void run(const char *slot) { QVERIFY(QMetaObject::invokeMethod(window, slot)); }
    // Runs an operation the way the user does: through its action.
    void trigger(const QString &text)
    {
        // The text must match exactly, mnemonic ampersand included; only the first matching action
        // is triggered.
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable("no action " + text));
    }
};

void TestReadProg::initTestCase()
{
    usePrivateSettings();
}

void TestReadProg::init()
{
    QVERIFY(openTerminal());
}

void TestReadProg::cleanup()
{
    closeTerminal();
}

void TestReadProg::fullRead()
{
    // Distinct device values, with the rows that convert.
    for (int n = 1; n <= ParamCount; ++n)
        sim->setParam(n, "v" + QByteArray::number(n));
    // Parameter n lies in row n-1; these rows show device codes as text, so they get codes the
    // conversion accepts instead of "v<n>".
    sim->setParam(14, "1");   // row 13, enable
    sim->setParam(15, "0");   // row 14, enable
    sim->setParam(17, "10");  // row 16, baud position
    sim->setParam(18, "1");
    sim->setParam(23, "1");   // row 22, enable
    sim->setParam(30, "4");   // row 29, debug level position

    // No box answer is queued and the test ends with no boxes recorded, so Read on an untouched
    // document must not ask before clearing it.
    trigger("&Read");

    QStringList expected;
    for (int row : readRows())
        expected << QString("R%1").arg(row + 1);
    // 26 of the ParamCount rows lack the hidden flag; the requests must be exactly these, in row
    // order.
    QCOMPARE(expected.size(), 26);
    QStringList sent;
    for (const QByteArray &data : sim->requestData())
        sent << QString::fromLatin1(data);
    QCOMPARE(sent, expected);
    // The password field is left empty here, so Read must not log in.
    QVERIFY(!sim->requestCommands().contains(CmdLogin));

    for (int row : readRows()) {
        QString expected = QString("v%1").arg(row + 1);
        // Converted rows: device "10" in row 16 shows as 115200, "1" in row 17 as 1200, and "4" in
        // row 29 as Information.
        switch (row) {
        case 13: expected = "Enabled"; break;
        case 14: expected = "Disabled"; break;
        case 16: expected = "115200"; break;
        case 17: expected = "1200"; break;
        case 22: expected = "Enabled"; break;
        case 29: expected = "Information"; break;
        }
        QCOMPARE(value(row), expected);
    }
    for (int row : readRows()) {
        QCOMPARE(status(row), QString(" OK"));
        QCOMPARE(colour(row), green);
    }
    // A successful read counts as a change to the document, and the port is closed again
    // afterwards.
    QVERIFY(window->isModified());
    QVERIFY(portIsFree());
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::readLogsInFirst()
{
    sim->setPassword("4711");
    window->findChild<QLineEdit *>("passwordEdit")->setText("4711");
    run("read");

    const QList<uchar> commands = sim->requestCommands();
    // 27 requests: the login and then the 26 reads, with the login carrying the password text as
    // typed.
    QCOMPARE(commands.size(), 27);
    QCOMPARE(int(commands.first()), int(CmdLogin));
    QCOMPARE(sim->requestData().first(), QByteArray("4711"));
    QCOMPARE(sim->requestData().at(1), QByteArray("R1"));
    QCOMPARE(status(29), QString(" OK"));
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::fullProgram()
{
    // Row 0 is set here, yet after Program it must be empty.
    setValue(0, "fw 1.0");
    setValue(2, "gprs.example");
    setValue(13, "Enabled");
    setValue(14, "Disabled");
    setValue(16, "57600");
    setValue(17, "1200");
    setValue(22, "Enabled");
    setValue(29, "Critical");

    // Program fills row 1 with the computer's time, so the stamp must fall between these two
    // readings.
    const QDateTime before = QDateTime::currentDateTime();
    trigger("&Program");
    const QDateTime after = QDateTime::currentDateTime();

    // The clock row carries the computer's time.
    const QString clock = value(1);
    QVERIFY(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(clock).hasMatch());
    // fromString reads a two-digit year into the 1900s, hence the added century. The clock has
    // whole seconds, so before drops its milliseconds: 12:00:00.700 becomes 12:00:00.000 and a
    // stamp of 12:00:00 still passes.
    const QDateTime stamp = QDateTime::fromString(clock, "dd-MM-yy hh:mm:ss").addYears(100);
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
    QCOMPARE(value(0), QString());

    // Program writes every row that is neither read-only nor hidden, in row order, as
    // "P<n>,<value>"; unset rows carry their default text.
    QList<QByteArray> expected;
    for (int i = 0; i < ParamCount; ++i) {
        if (paramTable[i].flags & (ParamReadOnly | ParamHidden))
            continue;
        QByteArray device;
        switch (i) {
        case 1: device = clock.toLatin1(); break;
        case 2: device = "gprs.example"; break;
        case 13: device = "1"; break;
        case 14: device = "0"; break;
        // Text back to device codes: 57600 goes out as "9", 1200 as "1", Critical as "0", Enabled
        // as "1" and Disabled as "0".
        case 16: device = "9"; break;
        case 17: device = "1"; break;
        case 22: device = "1"; break;
        case 29: device = "0"; break;
        default: device = paramDefaults[i].toLatin1(); break;
        }
        expected << "P" + QByteArray::number(i + 1) + "," + device;
    }
    // 23 rows are written, and the simulator keeps the sent code, so parameter 17 now holds "9".
    QCOMPARE(expected.size(), 23);
    QCOMPARE(sim->requestData(), expected);

    QCOMPARE(sim->param(17), QByteArray("9"));

    for (int i = 0; i < ParamCount; ++i) {
        const bool written = !(paramTable[i].flags & (ParamReadOnly | ParamHidden));
        // Rows that Program skips keep an empty status.
        QCOMPARE(status(i), written ? QString(" OK") : QString());
    }
    QCOMPARE(colour(29), green);
    QVERIFY(portIsFree());
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::programWithWrongPassword()
{
    // The login's result is not examined: the rows show the terminal's refusal.
    sim->setPassword("right");
    window->findChild<QLineEdit *>("passwordEdit")->setText("wrong");
    run("prog");

    QCOMPARE(int(sim->requestCommands().first()), int(CmdLogin));
    // 24 requests: the refused login and all 23 writes, which are sent anyway.
    QCOMPARE(sim->requestCommands().size(), 24);
    QCOMPARE(status(1), QString("Not authorized."));
    QCOMPARE(colour(1), red);
    QCOMPARE(status(29), QString("Not authorized."));
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::rowFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");

    // Each row fails only the R5 request, which fills row 4. For ResultCode the count is the
    // result code: 3 has its own text, whereas 12 falls back to the hexadecimal form. Raw frames
    // replace the answer: "F" data gives 0x100, removing the 0x04 byte gives 0xff.
    QTest::newRow("wrong echo") << int(Fault::OtherEcho) << 151 << QByteArray() << " Bad data format";
    QTest::newRow("result code 3") << int(Fault::ResultCode) << 3 << QByteArray() << "Incorrect password.";
    QTest::newRow("result code 12") << int(Fault::ResultCode) << 12 << QByteArray() << " Error: 0x0c";
    QTest::newRow("result code 0x100") << int(Fault::Raw) << 0
                                       << SimTerminal::answerFrame(0x20, CmdParam, "F5,x", 0) << " Error: 0x100";
    QTest::newRow("no status") << int(Fault::Raw) << 0
                               << SimTerminal::answerFrame(0x20, CmdParam, "5,x", 0).replace('\x04', 'x')
                               << " Error: 0xff";
    QTest::newRow("answer not taken apart") << int(Fault::Raw) << 0
                                            << SimTerminal::answerFrame(0x20, CmdParam, "77,x", 0)
                                            << " Failed to parse answer";
}

void TestReadProg::rowFailures()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    if (!raw.isEmpty()) {
        // Raw answers carry a valid checksum after the replacement above.
        QByteArray body = raw.left(raw.size() - 5);
        raw = body + WSerial::checksum(body) + '\x03';
    }
    sim->addFault({static_cast<Fault::Kind>(kind), count, "R5", -1, raw});

    run("read");

    QCOMPARE(status(4), text);
    QCOMPARE(colour(4), red);
    QCOMPARE(status(3), QString(" OK"));
    QCOMPARE(status(5), QString(" OK"));
    QCOMPARE(status(29), QString(" OK"));
    // A row failure does not stop the read: all 26 requests go out and no box appears.
    QCOMPARE(sim->requestData().size(), 26);
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::silentTerminalMidRead()
{
    boxes->answerButton(QMessageBox::Ok);
    // Unlike a row failure, an unanswered request ends the whole read with one error box.
    sim->addFault({Fault::Silent, 0, "R5"});

    run("read");

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Error"));
    QCOMPARE(boxes->records()[0].text, QString("Communication error."));
    for (int row = 0; row < 4; ++row)
        QCOMPARE(status(row), QString(" OK"));
    for (int row = 4; row < ParamCount; ++row)
        QCOMPARE(status(row), QString());
    // The four rows before row 4, then three tries of R5 before the link gives up; no later row is
    // requested.
    QCOMPARE(sim->requestData().size(), 4 + 3);
    QCOMPARE(sim->requestData().last(), QByteArray("R5"));
    QVERIFY(portIsFree());

    // The next operation works at once.
    sim->clearFaults();
    sim->clearRequests();
    // The partial read left the document modified, so the next Read asks before clearing and gets
    // Yes.
    boxes->answerButton(QMessageBox::Yes);
    run("read");
    QCOMPARE(status(29), QString(" OK"));
}

void TestReadProg::hangUpMidRead()
{
    boxes->answerButton(QMessageBox::Ok);
    sim->addFault({Fault::HangUp, 0, "R7"});

    run("read");

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].text, QString("Communication error."));
    QCOMPARE(status(5), QString(" OK"));
    QCOMPARE(status(6), QString());

    // A new terminal on another pseudo-terminal: the window reads it at once.
    delete sim;
    sim = new SimTerminal;
    window->port.device = sim->devicePath();
    boxes->answerButton(QMessageBox::Yes);
    run("read");
    QCOMPARE(status(29), QString(" OK"));
}

void TestReadProg::cancelDuringRead()
{
    // Row 10's first attempt goes unanswered; Cancel is pressed while the
    // link waits between attempts, so the row still gets its Status.
    sim->addFault({Fault::Silent, 0, "R11", 1});
    // Polls every 5 ms while the read blocks, cancelling as soon as R11 has been sent.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [this] {
        if (sim->requestData().contains("R11")) {
            if (QProgressDialog *progress = window->findChild<QProgressDialog *>())
                progress->cancel();
        }
    });
    poll.start(5);

    run("read");

    // The second try of R11 is answered, so row 10 finishes; nothing later is requested, and the
    // dialog is gone when Read returns.
    QCOMPARE(status(10), QString(" OK"));
    for (int row = 11; row < ParamCount; ++row)
        QCOMPARE(status(row), QString());
    QCOMPARE(sim->requestData().last(), QByteArray("R11"));
    QVERIFY(window->findChild<QProgressDialog *>() == nullptr);
    QVERIFY(portIsFree());
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::readAnsweredNo()
{
    setValue(3, "edited");
    QVERIFY(window->isModified());
    // Answering No leaves the edit in place and sends nothing to the terminal.
    boxes->answerButton(QMessageBox::No);

    run("read");

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Kelvara"));
    QCOMPARE(boxes->records()[0].text, QString("Do you want to clear the current document."));
    QCOMPARE(value(3), QString("edited"));
    QVERIFY(window->isModified());
    QVERIFY(sim->requests().isEmpty());
}

void TestReadProg::portCannotBeOpened()
{
    setValue(3, "edited");
    window->port.device = "/nonexistent/ttyKV0";
    // Yes answers the question about clearing the edited document; Ok then closes the error box.
    boxes->answerButton(QMessageBox::Yes);
    boxes->answerButton(QMessageBox::Ok);

    run("read");

    QCOMPARE(boxes->records().size(), 2);
    QCOMPARE(boxes->records()[1].title, QString("Error"));
    QCOMPARE(boxes->records()[1].text, QString("Could not open communication device /nonexistent/ttyKV0."));
    // The clear happens before the port is opened, so row 3 holds its default even though the open
    // failed.
    QCOMPARE(value(3), paramDefaults[3]);

    // A port taken by another program.
    window->port.device = sim->devicePath();
    // While another handle holds the port, Program fails to open it with the same message.
    MSerial other;
    QVERIFY(other.open(sim->devicePath().toLocal8Bit().constData()));
    boxes->answerButton(QMessageBox::Ok);
    run("prog");
    other.close();
    QCOMPARE(boxes->records().size(), 3);
    QCOMPARE(boxes->records()[2].text, "Could not open communication device " + sim->devicePath() + ".");
    QVERIFY(sim->requests().isEmpty());
}

void TestReadProg::terminalTextIsCp1251()
{
    const QString apn = QString::fromUtf8("интернет.мтс");
    const QByteArray apnBytes = "\xe8\xed\xf2\xe5\xf0\xed\xe5\xf2.\xec\xf2\xf1";
    // The converter is checked against fixed bytes first, so a later failure points at the
    // window's use of it.
    QCOMPARE(toCp1251(apn), apnBytes);

    // An answer in CP1251 lands in its cell as those letters.
    sim->setParam(8, apnBytes);
    run("read");
    QCOMPARE(value(7), apn);
    QCOMPARE(status(7), QString(" OK"));

    // Program and the login put CP1251 bytes on the line.
    const QString password = QString::fromUtf8("пароль");
    const QByteArray passwordBytes = "\xef\xe0\xf0\xee\xeb\xfc";
    // The simulator compares raw bytes, so the login only matches if the typed password is
    // converted before sending.
    sim->setPassword(passwordBytes);
    sim->clearRequests();
    window->findChild<QLineEdit *>("passwordEdit")->setText(password);
    setValue(7, QString::fromUtf8("другой"));
    run("prog");
    const QList<QByteArray> data = sim->requestData();
    QCOMPARE(data.first(), passwordBytes);
    // The row 7 write carries the converted text, and the simulator keeps exactly those bytes.
    QVERIFY(data.contains(QByteArray("P8,\xe4\xf0\xf3\xe3\xee\xe9")));
    QCOMPARE(status(7), QString(" OK"));
    QCOMPARE(sim->param(8), QByteArray("\xe4\xf0\xf3\xe3\xee\xe9"));
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::errorTexts_data()
{
    QTest::addColumn<bool>("linkError");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("result 1") << false << 1 << "Operation failed.\nError code:0x01";
    QTest::newRow("result 2") << false << 2 << "Not authorized.";
    QTest::newRow("result 3") << false << 3 << "Incorrect password.";
    QTest::newRow("result 4") << false << 4 << "Invalid command.";
    QTest::newRow("result 5") << false << 5 << "Invalid parameter.";
    QTest::newRow("result 6") << false << 6 << "Syntax error.";
    QTest::newRow("result 7") << false << 7 << "Operation failed.\nError code:0x07";
    QTest::newRow("result 0x0c") << false << 0x0c << "Operation failed.\nError code:0x0c";
    QTest::newRow("result 0x100") << false << 0x100 << "Operation failed.\nError code:0x100";
    QTest::newRow("link 0x100") << true << 0x100 << "Communication error.";
    QTest::newRow("link 0x101") << true << 0x101 << "Communication error.\r\nToo many SYNs.";
    QTest::newRow("link 0x102") << true << 0x102 << "Communication error.\r\nFrame error.";
    QTest::newRow("link 0x103") << true << 0x103 << "Communication error.\r\nIncorrect checksum.";
}

void TestReadProg::errorTexts()
{
    QFETCH(bool, linkError);
    QFETCH(int, code);
    QFETCH(QString, text);

    boxes->answerButton(QMessageBox::Ok);
    // Link errors go straight to showCommError; result codes pass through checkResult on an answer
    // placed in a link's buffer.
    if (linkError) {
        window->showCommError(code);
    } else {
        // An answer of the terminal with that result code ("F" data means 0x100).
        WSerial link;
        // A result of 0x100 cannot sit in the result field, so it comes from "F" data instead.
        const QByteArray frame = code == 0x100 ? SimTerminal::answerFrame(0x20, CmdParam, "F1", 0)
                                               : SimTerminal::answerFrame(0x20, CmdParam, "1,x", code);
        // Fills the receive buffer and its count as if the frame had just arrived; checkResult
        // must then return false and show the box.
        std::memcpy(link.buf, frame.constData(), size_t(frame.size()));
        link.count = frame.size();
        QCOMPARE(link.resultCode(), code);
        QVERIFY(!window->checkResult(&link));
    }
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].className, QString("QMessageBox"));
    QCOMPARE(boxes->records()[0].title, QString("Error"));
    QCOMPARE(boxes->records()[0].text, text);
}

void TestReadProg::failedLoginFreesPort_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("Read") << "read";
    QTest::newRow("Program") << "prog";
}

void TestReadProg::failedLoginFreesPort()
{
    QFETCH(QString, operation);
    // The silent fault matches the login data, so only the login goes unanswered.
    sim->addFault({Fault::Silent, 0, "secret"});
    window->findChild<QLineEdit *>("passwordEdit")->setText("secret");
    // Only Read queues a Yes; the check looks at the last box alone, so an earlier question would
    // not change the outcome.
    if (operation == "read")
        boxes->answerButton(QMessageBox::Yes);
    boxes->answerButton(QMessageBox::Ok);

    run(qPrintable(operation));

    QCOMPARE(boxes->records().last().text, QString("Communication error."));
    // Three login tries and nothing else: no parameter request follows a failed login, and the
    // port is closed.
    QCOMPARE(sim->requestCommands(), QList<uchar>({CmdLogin, CmdLogin, CmdLogin}));
    QVERIFY(portIsFree());
}

void TestReadProg::cancelDuringProgram()
{
    // Matches the write to parameter 11 (row 10) by its prefix, since the value follows the comma.
    sim->addFault({Fault::Silent, 0, "P11,", 1});
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [this] {
        for (const QByteArray &data : sim->requestData()) {
            if (data.startsWith("P11,")) {
                if (QProgressDialog *progress = window->findChild<QProgressDialog *>())
                    progress->cancel();
            }
        }
    });
    poll.start(5);

    run("prog");

    // The retried write finishes row 10; no later row is written.
    QCOMPARE(status(10), QString(" OK"));
    for (int row = 11; row < ParamCount; ++row)
        QCOMPARE(status(row), QString());
    QVERIFY(sim->requestData().last().startsWith("P11,"));
    QVERIFY(portIsFree());
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::progress_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("label");
    QTest::newRow("Read") << "read" << "Reading..";
    QTest::newRow("Program") << "prog" << "Writing..";
}

void TestReadProg::progress()
{
    QFETCH(QString, operation);
    QFETCH(QString, label);
    QSet<QString> labels;
    int maximum = -1;
    int last = -1;
    // QPointer clears itself when the dialog and its bar are destroyed, so a later dialog's bar is
    // found and connected once.
    QPointer<QProgressBar> bar;
    QTimer poll;
    // Captures locals by reference; the timer only fires while run() spins events, before these
    // locals go out of scope.
    connect(&poll, &QTimer::timeout, this, [&] {
        QProgressDialog *progress = window->findChild<QProgressDialog *>();
        if (!progress)
            return;
        labels << progress->labelText();
        maximum = progress->maximum();
        if (!bar && (bar = progress->findChild<QProgressBar *>()))
            connect(bar, &QProgressBar::valueChanged, this, [&](int value) { last = value; });
    });
    poll.start(1);

    run(qPrintable(operation));

    // One label for the whole operation, a maximum of ParamCount, and a final reported value of
    // 29.
    QCOMPARE(labels, QSet<QString>({label}));
    QCOMPARE(maximum, ParamCount);
    QCOMPARE(last, 29);
}

void TestReadProg::openEditorBeforeRead()
{
    // Text still being typed counts as a change, so Read asks before clearing it.
    QTableWidget *table = window->findChild<QTableWidget *>("table");
    table->setCurrentCell(4, 1);
    table->editItem(table->item(4, 1));
    // The open editor is the index widget of the edited cell; its text is typed but not yet
    // committed.
    QLineEdit *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    editor->setText("typed");
    boxes->answerButton(QMessageBox::No);

    trigger("&Read");

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].text, QString("Do you want to clear the current document."));
    // Answering No keeps the uncommitted text and sends nothing.
    QCOMPARE(value(4), QString("typed"));
    QVERIFY(sim->requests().isEmpty());
}

QTEST_MAIN(TestReadProg)
#include "tst_readprog.moc"
