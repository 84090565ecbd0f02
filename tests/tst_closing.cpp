// Closing a window while a device operation runs: the operation ends, the
// port is closed and, for the main window, the event loop returns, so the
// process ends instead of holding the port without a window.

#include <QtTest>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "changepassdialog.h"
#include "mainwindow.h"
#include "modemtestdialog.h"
#include "readmemdialog.h"
#include "setflagsdialog.h"
#include "simterminal.h"
#include "tcmddialog.h"
#include "testsupport.h"

using Fault = SimTerminal::Fault;

// A terminal that sends one SYN byte every 4 ms holds a transaction for the
// link's whole SYN bound (a minute); these tests end long before that.
static const int HeldUpMs = 60000;
// Time allowed from the close to the end of the operation: the ending itself
// takes a few milliseconds; the rest is room for a loaded machine.
static const int EndMs = 10000;

class TestClosing : public TerminalTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowCloseEndsOperation_data();
    void windowCloseEndsOperation();
    void closingQuestionKeepsOperation();
    void dialogCloseEndsOperation_data();
    void dialogCloseEndsOperation();

private:
    // Starts the named operation; it runs until it returns.
    void start(const QString &operation);
    QDialog *dialog = nullptr;
    // Called by a dump right after its ninth block has been written.
    std::function<void()> afterNinthBlock;
    QTemporaryDir dir;
};

void TestClosing::initTestCase()
{
    usePrivateSettings();
    QVERIFY(dir.isValid());
}

void TestClosing::init()
{
    QVERIFY(openTerminal());
    dialog = nullptr;
    afterNinthBlock = nullptr;
    sim->setMemory('P', QByteArray(4096, '\x5a'));
}

void TestClosing::cleanup()
{
    closeTerminal();
}

void TestClosing::start(const QString &operation)
{
    if (operation == "Read") {
        QMetaObject::invokeMethod(window, "read");
    } else if (operation == "Program") {
        QMetaObject::invokeMethod(window, "prog");
    } else if (operation == "Read Memory") {
        auto *readmem = new ReadMemDialog(window);
        readmem->leFileName->setText(dir.filePath("dump.bin"));
        QFile::remove(readmem->leFileName->text());
        dialog = readmem;
        connect(readmem, &ReadMemDialog::setValue, this, [this](int address) {
            if (address == 9 * 32 && afterNinthBlock)
                afterNinthBlock();
        });
        readmem->show();
        QTest::mouseClick(readmem->btnRead, Qt::LeftButton);
    } else if (operation == "Test Command") {
        auto *tcmd = new TCmdDialog(window);
        tcmd->leCmd->setText("150");
        tcmd->leData->setText("R1");
        dialog = tcmd;
        tcmd->show();
        QTest::mouseClick(tcmd->btnSend, Qt::LeftButton);
    } else if (operation == "Modem Test") {
        auto *modem = new ModemTestDialog(window);
        dialog = modem;
        modem->show();
        QTest::mouseClick(modem->btnSIMCardTest, Qt::LeftButton);
    } else if (operation == "Set Flags") {
        auto *flags = new SetFlagsDialog(window);
        dialog = flags;
        flags->show();
        QTest::mouseClick(flags->btnRead, Qt::LeftButton);
    } else if (operation == "Change Password") {
        auto *chpass = new ChangePassDialog(window);
        chpass->leOldPass->setText("old");
        chpass->leNewPass1->setText("new");
        chpass->leNewPass2->setText("new");
        dialog = chpass;
        chpass->show();
        QTest::mouseClick(chpass->btnOK, Qt::LeftButton);
    } else {
        QFAIL(qPrintable("no operation " + operation));
    }
}

// Each operation, closed once the terminal has received the request with
// the given data (a dump: right after its ninth block has been written).
// The terminal holds that request up with SYN bytes, or stays silent (the
// close lands in the pause after an attempt), or answers at once (the close
// lands in a pause between two requests).
static void operations()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("requests");
    const int held = Fault::SynSlow, silent = Fault::Silent, answered = -1;
    QTest::newRow("Read, held") << "Read" << QByteArray("R5") << held << 5;
    QTest::newRow("Read, answered") << "Read" << QByteArray("R5") << answered << 5;
    QTest::newRow("Program, held") << "Program" << QByteArray() << held << 1;
    QTest::newRow("Program, answered") << "Program" << QByteArray() << answered << 1;
    // The tenth block would be held up: it is never requested.
    QTest::newRow("Read Memory") << "Read Memory" << QByteArray("P00000120") << held << 9;
    QTest::newRow("Test Command, held") << "Test Command" << QByteArray("R1") << held << 1;
    QTest::newRow("Test Command, silent") << "Test Command" << QByteArray("R1") << silent << 1;
    QTest::newRow("Modem Test") << "Modem Test" << QByteArray("S") << held << 1;
    QTest::newRow("Set Flags") << "Set Flags" << QByteArray("R26") << held << 1;
    // Held at the login: the new password is never written.
    QTest::newRow("Change Password") << "Change Password" << QByteArray("old") << held << 1;
}

void TestClosing::windowCloseEndsOperation_data()
{
    operations();
}

// True once the terminal has received the request (any, when empty).
static bool arrived(const SimTerminal *sim, const QByteArray &request)
{
    const QList<QByteArray> data = sim->requestData();
    return request.isEmpty() ? !data.isEmpty() : data.contains(request);
}

void TestClosing::windowCloseEndsOperation()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, request);
    QFETCH(int, fault);
    QFETCH(int, requests);
    if (fault >= 0)
        sim->addFault({Fault::Kind(fault), 4, request});

    QElapsedTimer sinceClose;
    bool asked = false;
    auto closeWindow = [&] {
        if (sinceClose.isValid())
            return;
        // Read and Program change the table: the closing question comes first.
        asked = window->isModified();
        if (asked)
            boxes->answerButtonText("No");
        sinceClose.start();
        QVERIFY(window->close());
        // The window's own close closes the dialogs, before the event loop quits.
        if (dialog)
            QVERIFY(!dialog->isVisible());
    };
    afterNinthBlock = closeWindow;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (operation != "Read Memory" && arrived(sim, request))
            closeWindow();
    });
    // The tool's own event loop: closing its last window makes it return.
    QTimer::singleShot(0, this, [&] {
        poll.start(20);
        start(operation);
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(HeldUpMs);
    const int code = QCoreApplication::exec();
    poll.stop();

    QCOMPARE(code, 0);
    QVERIFY(sinceClose.isValid());
    QVERIFY2(sinceClose.elapsed() < EndMs, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY(window->isClosed());
    QVERIFY(!window->isVisible());
    // Nothing after the request that was running, no box but the closing
    // question, and the port closed.
    QCOMPARE(sim->requests().size(), requests);
    QCOMPARE(boxes->records().size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(boxes->records()[0].text, QString("Do you want to save the changes to the document?"));
    QVERIFY(portIsFree());
    if (dialog)
        QVERIFY(!dialog->isVisible());
    if (operation == "Read Memory")
        QCOMPARE(QFileInfo(dir.filePath("dump.bin")).size(), qint64(9 * 32));
}

void TestClosing::closingQuestionKeepsOperation()
{
    // A modified document: Cancel at the closing question keeps the window,
    // and the running command goes on to its answer.
    QMetaObject::invokeMethod(window, "setModified", Q_ARG(int, 3), Q_ARG(int, 1));
    QVERIFY(window->isModified());
    sim->addFault({Fault::SynPaced, 20, "R1"});
    auto *tcmd = new TCmdDialog(window);
    tcmd->leCmd->setText("150");
    tcmd->leData->setText("R1");
    tcmd->show();
    boxes->answerButtonText("Cancel");
    bool asked = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!asked && !sim->requests().isEmpty()) {
            asked = true;
            QVERIFY(!window->close());
        }
    });
    poll.start(5);
    QTest::mouseClick(tcmd->btnSend, Qt::LeftButton);
    poll.stop();

    QVERIFY(asked);
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].text, QString("Do you want to save the changes to the document?"));
    QVERIFY(!window->isClosed());
    QVERIFY(window->isVisible());
    QVERIFY(tcmd->isVisible());
    QCOMPARE(tcmd->teResult->toPlainText(), QString("1,KV-1.07"));
}

void TestClosing::dialogCloseEndsOperation_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("requests");
    // A dump stops after the block that runs, as after Cancel: no message.
    QTest::newRow("Read Memory, Escape") << "Read Memory" << QByteArray("P00000120") << true << QString() << 9;
    QTest::newRow("Read Memory, close") << "Read Memory" << QByteArray("P00000120") << false << QString() << 9;
    // A held-up transaction ends through the link's cancel.
    QTest::newRow("Test Command") << "Test Command" << QByteArray("R1") << false << "Communication error." << 1;
    QTest::newRow("Modem Test") << "Modem Test" << QByteArray("S") << true << "Communication error." << 1;
    QTest::newRow("Set Flags") << "Set Flags" << QByteArray("R26") << false << "Communication error." << 1;
    QTest::newRow("Change Password") << "Change Password" << QByteArray("old") << true << "Communication error."
                                     << 1;
}

void TestClosing::dialogCloseEndsOperation()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, request);
    QFETCH(bool, escape);
    QFETCH(QString, box);
    QFETCH(int, requests);
    sim->addFault({Fault::SynSlow, 4, request});
    if (!box.isEmpty())
        boxes->answerButton(QMessageBox::Ok);

    QElapsedTimer sinceClose;
    auto closeDialog = [&] {
        if (sinceClose.isValid())
            return;
        sinceClose.start();
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    };
    afterNinthBlock = closeDialog;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (operation != "Read Memory" && arrived(sim, request))
            closeDialog();
    });
    poll.start(20);
    start(operation);
    poll.stop();

    QVERIFY(sinceClose.isValid());
    QVERIFY2(sinceClose.elapsed() < EndMs, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY(!dialog->isVisible());
    QVERIFY(window->isVisible());
    QVERIFY(!window->isClosed());
    QCOMPARE(sim->requests().size(), requests);
    QCOMPARE(boxes->records().size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QCOMPARE(boxes->records()[0].text, box);
    QVERIFY(portIsFree());
    if (operation == "Read Memory")
        QCOMPARE(QFileInfo(dir.filePath("dump.bin")).size(), qint64(9 * 32));
}

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
