// Read and Program of the real main window against the simulated terminal.

#include <QtTest>

#include <QDateTime>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include "mainwindow.h"
#include "simterminal.h"
#include "testsupport.h"
#include "wserial.h"

typedef SimTerminal::Fault Fault;

namespace {

const QColor red(255, 0, 0);
const QColor green(0, 180, 0);

// Device parameters that Read fetches (rows without the hidden flag).
QList<int> readRows()
{
    QList<int> rows;
    for (int i = 0; i < ParamCount; ++i) {
        if (!(paramTable[i].flags & ParamHidden))
            rows << i;
    }
    return rows;
}

} // namespace

class TestReadProg : public QObject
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

private:
    QString status(int row) const { return window->findChild<QTableWidget *>("table")->item(row, 2)->text(); }
    QColor colour(int row) const
    {
        return window->findChild<QTableWidget *>("table")->item(row, 2)->foreground().color();
    }
    QString value(int row) const { return window->findChild<QTableWidget *>("table")->item(row, 1)->text(); }
    void setValue(int row, const QString &text)
    {
        window->findChild<QTableWidget *>("table")->item(row, 1)->setText(text);
    }
    void run(const char *slot) { QVERIFY(QMetaObject::invokeMethod(window, slot)); }
    bool portIsFree() const
    {
        MSerial probe;
        if (!probe.open(sim->devicePath().toLocal8Bit().constData()))
            return false;
        probe.close();
        return true;
    }

    SimTerminal *sim = nullptr;
    MainWindow *window = nullptr;
    // Answers every box; one that no answer was queued for is refused, so a
    // stray box fails the test instead of blocking it.
    ModalAnswerer *boxes = nullptr;
};

void TestReadProg::initTestCase()
{
    usePrivateSettings();
}

void TestReadProg::init()
{
    sim = new SimTerminal;
    QVERIFY(sim->isOpen());
    window = new MainWindow;
    window->port.device = sim->devicePath();
    window->port.baudRate = 115200;
    boxes = new ModalAnswerer;
}

void TestReadProg::cleanup()
{
    delete boxes;
    boxes = nullptr;
    delete window;
    window = nullptr;
    delete sim;
    sim = nullptr;
}

void TestReadProg::fullRead()
{
    // Distinct device values, with the rows that convert.
    for (int n = 1; n <= ParamCount; ++n)
        sim->setParam(n, "v" + QByteArray::number(n));
    sim->setParam(14, "1");   // row 13, enable
    sim->setParam(15, "0");   // row 14, enable
    sim->setParam(17, "10");  // row 16, baud position
    sim->setParam(18, "1");
    sim->setParam(23, "1");   // row 22, enable
    sim->setParam(30, "4");   // row 29, debug level position

    run("read");

    QStringList expected;
    for (int row : readRows())
        expected << QString("R%1").arg(row + 1);
    QCOMPARE(expected.size(), 26);
    QStringList sent;
    for (const QByteArray &data : sim->requestData())
        sent << QString::fromLatin1(data);
    QCOMPARE(sent, expected);
    QVERIFY(!sim->requestCommands().contains(CmdLogin));

    for (int row : readRows()) {
        QString expected = QString("v%1").arg(row + 1);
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
    QCOMPARE(commands.size(), 27);
    QCOMPARE(int(commands.first()), int(CmdLogin));
    QCOMPARE(sim->requestData().first(), QByteArray("4711"));
    QCOMPARE(sim->requestData().at(1), QByteArray("R1"));
    QCOMPARE(status(29), QString(" OK"));
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::fullProgram()
{
    setValue(0, "fw 1.0");
    setValue(2, "gprs.example");
    setValue(13, "Enabled");
    setValue(14, "Disabled");
    setValue(16, "57600");
    setValue(17, "1200");
    setValue(22, "Enabled");
    setValue(29, "Critical");

    const QDateTime before = QDateTime::currentDateTime();
    run("prog");
    const QDateTime after = QDateTime::currentDateTime();

    // The clock row carries the computer's time.
    const QString clock = value(1);
    QVERIFY(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(clock).hasMatch());
    const QDateTime stamp = QDateTime::fromString(clock, "dd-MM-yy hh:mm:ss").addYears(100);
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
    QCOMPARE(value(0), QString());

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
        case 16: device = "9"; break;
        case 17: device = "1"; break;
        case 22: device = "1"; break;
        case 29: device = "0"; break;
        default: device = paramDefaults[i].toLatin1(); break;
        }
        expected << "P" + QByteArray::number(i + 1) + "," + device;
    }
    QCOMPARE(expected.size(), 23);
    QCOMPARE(sim->requestData(), expected);

    QCOMPARE(sim->param(17), QByteArray("9"));

    for (int i = 0; i < ParamCount; ++i) {
        const bool written = !(paramTable[i].flags & (ParamReadOnly | ParamHidden));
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
    QCOMPARE(sim->requestData().size(), 26);
    QVERIFY(boxes->records().isEmpty());
}

void TestReadProg::silentTerminalMidRead()
{
    boxes->answerButton(QMessageBox::Ok);
    sim->addFault({Fault::Silent, 0, "R5"});

    run("read");

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Error"));
    QCOMPARE(boxes->records()[0].text, QString("Communication error."));
    for (int row = 0; row < 4; ++row)
        QCOMPARE(status(row), QString(" OK"));
    for (int row = 4; row < ParamCount; ++row)
        QCOMPARE(status(row), QString());
    QCOMPARE(sim->requestData().size(), 4 + 3);
    QCOMPARE(sim->requestData().last(), QByteArray("R5"));
    QVERIFY(portIsFree());

    // The next operation works at once.
    sim->clearFaults();
    sim->clearRequests();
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
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [this] {
        if (sim->requestData().contains("R11")) {
            if (QProgressDialog *progress = window->findChild<QProgressDialog *>())
                progress->cancel();
        }
    });
    poll.start(5);

    run("read");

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
    boxes->answerButton(QMessageBox::Yes);
    boxes->answerButton(QMessageBox::Ok);

    run("read");

    QCOMPARE(boxes->records().size(), 2);
    QCOMPARE(boxes->records()[1].title, QString("Error"));
    QCOMPARE(boxes->records()[1].text, QString("Could not open communication device /nonexistent/ttyKV0."));
    QCOMPARE(value(3), paramDefaults[3]);

    // A port taken by another program.
    window->port.device = sim->devicePath();
    MSerial other;
    QVERIFY(other.open(sim->devicePath().toLocal8Bit().constData()));
    boxes->answerButton(QMessageBox::Ok);
    run("prog");
    other.close();
    QCOMPARE(boxes->records().size(), 3);
    QCOMPARE(boxes->records()[2].text, "Could not open communication device " + sim->devicePath() + ".");
    QVERIFY(sim->requests().isEmpty());
}

QTEST_MAIN(TestReadProg)
#include "tst_readprog.moc"
