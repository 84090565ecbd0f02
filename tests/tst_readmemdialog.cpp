// The read memory dialog of the real main window against the simulated terminal.

#include <QtTest>

#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include "mainwindow.h"
#include "readmemdialog.h"
#include "simterminal.h"
#include "testsupport.h"
#include "wserial.h"

// Alias for the simulator's fault description. The outcome rows store its Kind values as plain
// ints and cast them back.
typedef SimTerminal::Fault Fault;

namespace {

// Memory contents with every byte value, zeros included.
QByteArray pattern(int size, int seed)
{
    // Byte i is (i * 37 + seed + i / 251) & 0xFF, so with seed 1 the first bytes are 0x01, 0x26,
    // 0x4B. The i / 251 term adds one more every 251 bytes, so the sequence does not simply repeat
    // every 256 bytes.
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + seed + i / 251) & 0xFF);
    return bytes;
}

// A full dump sends one request past the last block, so this memory takes 64 read requests. That
// is the frame count the outcome rows expect for a complete read, or 65 with a login in front.
const QByteArray program = pattern(2000, 1); // 62 blocks and one of 16 bytes

// Builds the request data for one block: the memory letter, then the byte offset in upper-case hex
// padded to eight digits. Block 3 gives "P00000060". The rows use it to aim a fault at one block's
// request.
QByteArray address(int block)
{
    return "P" + QByteArray::number(block * 32, 16).toUpper().rightJustified(8, '0');
}

// A file that cannot be opened reads as "<missing>". That differs from any real content, an empty
// file included, so rows can tell "not created" from "created empty".
QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Takes from this thread, for its lifetime, the capabilities that read and
// write files whatever their mode, so that mode bits hold for root too; where
// it may, also for access(), which otherwise checks with all of root's.
class FileModesHold
{
public:
    // capget and capset with pid 0 act on the calling thread. Version 3 of the header takes two
    // data words, hence the arrays of two.
    FileModesHold()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        // If the capabilities cannot be read, nothing is changed: active and secureBits keep their
        // defaults and the destructor restores nothing.
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        // Only the effective set of the first word is reduced; both bits lie below 32. The
        // permitted set stays as is, so the saved set can be put back later.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // SECBIT_NO_SETUID_FIXUP is added to the current bits. When reading or setting the bits
        // fails, secureBits ends as -1 and the destructor leaves them alone.
        secureBits = prctl(PR_GET_SECUREBITS);
        if (secureBits >= 0 && prctl(PR_SET_SECUREBITS, secureBits | SECBIT_NO_SETUID_FIXUP) != 0)
            secureBits = -1;
        // Only a successful capset marks the hold active, so the destructor restores capabilities
        // only after they were really reduced.
        active = syscall(SYS_capset, &header, reduced) == 0;
    }
    // Puts the saved capabilities back first, then the securebits that were in effect before.
    ~FileModesHold()
    {
        if (active)
            syscall(SYS_capset, &header, saved);
        if (secureBits >= 0)
            prctl(PR_SET_SECUREBITS, secureBits);
    }

private:
    // Kept so the restoring capset in the destructor targets the same thread and version.
    __user_cap_header_struct header;
    // Zeroed so it holds defined values even when capget fails; it is then never used.
    __user_cap_data_struct saved[2] = {};
    int secureBits = -1;
    bool active = false;
};

// Opens a FIFO from the other side if the test still waits for the read after
// ten seconds, so that an open of it that waits for a writer returns and the
// test fails instead of hanging.
class FifoRelease
{
public:
    // An empty path: nothing to release.
    explicit FifoRelease(const QByteArray &path)
        : worker([this, path] {
              // The worker holds the lock except while it waits, so done is only read and set
              // under it.
              std::unique_lock<std::mutex> hold(lock);
              // The predicate ends the wait at once when released() ran before the worker took the
              // lock, and it ignores spurious wakeups. wait_for returns false only on a timeout
              // with done still false. On Linux, O_RDWR opens a FIFO without waiting and provides
              // both ends, so an open for reading elsewhere can return.
              if (!path.isEmpty() && !finished.wait_for(hold, std::chrono::seconds(10), [this] { return done; }))
                  fd = ::open(path.constData(), O_RDWR | O_NONBLOCK);
          })
    {
    }
    // True when the FIFO had to be opened. Ends the wait.
    bool released()
    {
        {
            // Setting done under the lock before notifying means the worker either sees it in its
            // predicate or is woken by the notify.
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        finished.notify_all();
        // Joining before reading fd means the worker has finished writing it. A second call finds
        // the thread already joined and returns the same answer.
        if (worker.joinable())
            worker.join();
        return fd >= 0;
    }
    // Calls released() so the thread is always joined before the members go away, then closes the
    // FIFO end the worker opened, if any.
    ~FifoRelease()
    {
        released();
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    int fd = -1;
    // Declared last because members are initialised in declaration order. The thread therefore
    // starts only after lock, finished, done and fd exist, and its lambda uses all of them.
    std::thread worker;
};

} // namespace

// Each test works on a fresh dialog that init() opens from the main window. Answers to message and
// file boxes are queued on boxes before the click that shows them, and each box shown is recorded
// for comparison.
class TestReadMemDialog : public TerminalTest
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, and calls init before and cleanup after each test function
    // and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void fullDump_data();
    void fullDump();
    void chooseFile();
    void outcomes_data();
    void outcomes();
    void existingTarget_data();
    void existingTarget();
    void writeErrorKeepsWhatWasWritten();
    void cancelAfterCurrentBlock();

private:
    // The checks after each call expect the whole read, and every box it shows, to be over when
    // the click returns. Any box answers must therefore be queued first.
    void read() { QTest::mouseClick(dialog->btnRead, Qt::LeftButton); }
    // The control states with no read running. The password field is left out because it stays
    // enabled during a read as well, as cancelAfterCurrentBlock checks.
    bool idle() const
    {
        return dialog->btnRead->isEnabled() && dialog->comboMemType->isEnabled()
                && dialog->leFileName->isEnabled() && dialog->btnFile->isEnabled()
                && !dialog->btnCancel->isEnabled();
    }
    // Gives one entry per box, in the order shown, as "title: text", ready to compare with a row's
    // list.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const ModalRecord &record : boxes->records())
            texts << record.title + ": " + record.text;
        return texts;
    }

    // Created in init and deleted in cleanup; deleting a QTemporaryDir removes the folder with
    // whatever the test wrote into it.
    QTemporaryDir *dir = nullptr;
    // Defaults to "dump" in the folder. Tests may point it at a name with a blank, a path in a
    // missing folder, or /dev/null.
    QString target;
    // Found among the window's children in init; cleanup only clears the pointer and does not
    // delete the dialog.
    ReadMemDialog *dialog = nullptr;
};

void TestReadMemDialog::initTestCase()
{
    usePrivateSettings();
}

void TestReadMemDialog::init()
{
    // A fresh folder per test means an existing target can only come from the test's own setup.
    dir = new QTemporaryDir;
    target = dir->filePath("dump");
    QVERIFY(openTerminal());
    // The ROM memory is set before the dialog opens, so any test that reads without setting its
    // own memory dumps program.
    sim->setMemory('P', program);
    // invokeMethod reaches readmem by name through the meta-object. It returns false, and the test
    // fails, if the window has no such invokable method.
    QVERIFY(QMetaObject::invokeMethod(window, "readmem"));
    dialog = window->findChild<ReadMemDialog *>();
    QVERIFY(dialog);
}

void TestReadMemDialog::cleanup()
{
    closeTerminal();
    dialog = nullptr;
    delete dir;
    dir = nullptr;
}

void TestReadMemDialog::form()
{
    // The dialog is modeless and fixed in size: minimum, maximum and current size are all 310 by
    // 220. The geometries below pin the layout of the form.
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->parentWidget(), window);
    QCOMPARE(dialog->objectName(), QString("ReadMem"));
    QCOMPARE(dialog->windowTitle(), QString("Read Memory"));
    QCOMPARE(dialog->size(), QSize(310, 220));
    QCOMPARE(dialog->minimumSize(), QSize(310, 220));
    QCOMPARE(dialog->maximumSize(), QSize(310, 220));
    QCOMPARE(dialog->btnRead->geometry(), QRect(220, 180, 75, 24));
    QCOMPARE(dialog->btnCancel->geometry(), QRect(120, 180, 75, 24));
    QCOMPARE(dialog->btnFile->geometry(), QRect(250, 20, 30, 22));
    // The file button sits inside the second group box, so its geometry is relative to that box.
    QCOMPARE(dialog->btnFile->parentWidget(), dialog->groupBox_2);
    QCOMPARE(dialog->prgRead->geometry(), QRect(10, 10, 271, 23));
    QCOMPARE(dialog->groupBox->title(), QString("Memory Type"));
    QCOMPARE(dialog->groupBox_2->title(), QString("File to save"));
    QCOMPARE(dialog->groupBox_3->title(), QString("Password"));
    QCOMPARE(dialog->groupBox_4->title(), QString());
    QCOMPARE(dialog->btnFile->text(), QString("..."));
    QCOMPARE(dialog->lePass->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->comboMemType->count(), 3);
    QCOMPARE(dialog->comboMemType->itemText(0), QString("Program (ROM)"));
    QCOMPARE(dialog->comboMemType->itemText(1), QString("Data (RAM)"));
    QCOMPARE(dialog->comboMemType->itemText(2), QString("Command File"));
    QCOMPARE(dialog->comboMemType->currentIndex(), 0);
    QCOMPARE(dialog->prgRead->value(), 0);
    // A new dialog starts idle, with the bar at 0 and no cancel flag set.
    QVERIFY(idle());
    QVERIFY(!dialog->cancelled);
}

void TestReadMemDialog::fullDump_data()
{
    // Columns: the combo index, the memory contents, the typed password, and the bar maximum
    // expected for that memory type.
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("memory");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("maximum");

    QTest::newRow("Program (ROM)") << 0 << program << "" << 524288;
    QTest::newRow("Program (ROM) with password") << 0 << program << "4711" << 524288;
    // The blanks are part of the login data the terminal must see, because requestData is compared
    // with the unchanged Latin-1 bytes. The password is therefore not trimmed.
    QTest::newRow("password with blanks, sent as typed") << 0 << program << " 47 11 " << 524288;
    // A password made only of blanks is not empty, so it still leads to a login.
    QTest::newRow("password of blanks only") << 0 << program << "   " << 524288;
    QTest::newRow("Data (RAM)") << 1 << pattern(1024, 2) << "" << 65536;
    QTest::newRow("Command File") << 2 << pattern(300, 3) << "" << 1024;
    // No address limit: the read goes on past the bar's maximum until code 7.
    QTest::newRow("Command File beyond the bar") << 2 << pattern(2000, 4) << "" << 1024;
}

void TestReadMemDialog::fullDump()
{
    QFETCH(int, type);
    QFETCH(QByteArray, memory);
    QFETCH(QString, password);
    QFETCH(int, maximum);
    // Indexing the literal maps combo index 0, 1, 2 to 'P', 'X', 'C', the letters the simulator's
    // memories are set by.
    const char letter = "PXC"[type];
    sim->setMemory(letter, memory);
    // Sets the terminal's password only when one is typed; rows without a password expect no login
    // at all.
    if (!password.isEmpty())
        sim->setPassword(password.toLatin1());
    dialog->comboMemType->setCurrentIndex(type);
    dialog->leFileName->setText(target);
    dialog->lePass->setText(password);
    // Queued now because the success box opens inside read().
    boxes->answerButton(QMessageBox::Ok);
    // When each request was first seen here; the dialog serves events while it waits.
    QElapsedTimer clock;
    QList<qint64> seen;
    // The 1 ms timer fires while read() serves events during its waits, which is the only way to
    // observe the requests as they arrive.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        // Appends one timestamp for each request that arrived since the last tick, so several
        // requests seen in one tick share a single time.
        for (int n = sim->requests().size(); seen.size() < n;)
            seen << clock.elapsed();
    });
    clock.start();
    poll.start(1);

    read();
    poll.stop();

    QCOMPARE(readFile(target), memory);
    // For program, (2000 + 31) / 32 = 63 blocks, which is 63 * 32 = 2016 bytes rounded up.
    const int blocks = (memory.size() + 31) / 32;
    QList<QByteArray> expected;
    if (!password.isEmpty())
        expected << password.toLatin1();
    // The loop runs to i == blocks inclusive because one request beyond the data is expected. For
    // program, the last request is P000007E0.
    for (int i = 0; i <= blocks; ++i)
        expected << letter + QByteArray::number(i * 32, 16).toUpper().rightJustified(8, '0');
    QCOMPARE(sim->requestData(), expected);
    // The first command is a login exactly when a password was typed, blanks-only included.
    QCOMPARE(int(sim->requestCommands().first()), int(password.isEmpty() ? CmdReadMemory : CmdLogin));
    QCOMPARE(int(sim->requestCommands().last()), int(CmdReadMemory));
    // The pause of 100 ms before the first block: the login shows within its
    // first tenth at the latest, the first block request only after it.
    if (!password.isEmpty())
        QVERIFY2(seen.size() >= 2 && seen[1] - seen[0] >= 80,
                 qPrintable(QString("login and first block seen %1 ms apart")
                                    .arg(seen.size() >= 2 ? seen[1] - seen[0] : -1)));

    QCOMPARE(boxTexts(), QStringList() << "Kelvara: File saved successfully.");
    // On success the dialog closes with Accepted.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->prgRead->maximum(), maximum);
    // Values beyond the maximum leave the bar at its last one inside the range.
    QCOMPARE(dialog->prgRead->value(), qMin(blocks * 32, maximum));
    QVERIFY(idle());
    // The port must be released once the read has ended.
    QVERIFY(portIsFree());
}

void TestReadMemDialog::chooseFile()
{
    // The dialog lists every file; its answer replaces the name, a cancel keeps it.
    boxes->answerFile(target);
    QTest::mouseClick(dialog->btnFile, Qt::LeftButton);
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].className, QString("QFileDialog"));
    QCOMPARE(boxes->records()[0].title, QString("Save As.."));
    // The file dialog is recorded with its class, its title and a single filter that matches every
    // file.
    QCOMPARE(boxes->records()[0].nameFilters, QStringList() << "Binary files (*)");
    QCOMPARE(dialog->leFileName->text(), target);

    // An empty answer acts as a cancel: a second box is recorded and the name stays as it was.
    boxes->answerFile(QString());
    QTest::mouseClick(dialog->btnFile, Qt::LeftButton);
    QCOMPARE(boxes->records().size(), 2);
    QCOMPARE(dialog->leFileName->text(), target);
    // Choosing a file never talks to the terminal.
    QVERIFY(sim->requests().isEmpty());
}

void TestReadMemDialog::outcomes_data()
{
    QTest::addColumn<QString>("fileName");   // "-": none; "": the target; "/...": the target
                                             // and this port; else this name in the folder
    QTest::addColumn<bool>("existing");      // the target holds "old contents" first
    QTest::addColumn<int>("question");       // answer to the overwrite question
    QTest::addColumn<QString>("password");   // typed; the terminal's is "right"
    QTest::addColumn<int>("kind");           // -1: no fault
    // Its meaning depends on kind. For ResultCode rows it is the code the terminal answers with.
    // For ShortBlock rows it is the number of data digits sent.
    QTest::addColumn<int>("count");
    // The request data the fault applies to: a block address or the login password.
    QTest::addColumn<QByteArray>("match");
    // A whole answer frame sent in place of the real one, for Raw rows. outcomes() renews its
    // checksum before use.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("texts");  // boxes, the question not included
    QTest::addColumn<QByteArray>("file");    // "<missing>": not created
    // The number of requests the terminal received during the read.
    QTest::addColumn<int>("frames");
    // Whether the dialog closed after a successful read.
    QTest::addColumn<bool>("accepted");

    const QByteArray missing("<missing>"), old("old contents");
    const QString bad = "Error: Bad data format.", saved = "Kelvara: File saved successfully.";
    // none marks a row without a fault; a question of 0 means no overwrite question is asked.
    const int none = -1, yes = QMessageBox::Yes, no = QMessageBox::No;
    const QByteArray nothing;

    // An empty name is refused before anything is sent, so there are 0 frames and no file.
    QTest::newRow("empty name") << "-" << false << 0 << "" << none << 0 << nothing << nothing
                                << QStringList{"Error: File name is empty."} << missing << 0 << false;
    QTest::newRow("existing, No") << "" << true << no << "" << none << 0 << nothing << nothing
                                  << QStringList() << old << 0 << false;
    // A failed login leaves the old contents, so the file is not truncated before the login
    // succeeds.
    QTest::newRow("existing, Yes, wrong password")
            << "" << true << yes << "wrong" << none << 0 << nothing << nothing
            << QStringList{"Error: Invalid password."} << old << 1 << false;
    QTest::newRow("wrong password, no file") << "" << false << 0 << "wrong" << none << 0 << nothing << nothing
                                             << QStringList{"Error: Invalid password."} << missing << 1 << false;
    // A code 2 answer and an answer without a status both end the login with the same message.
    QTest::newRow("password answered with code 2")
            << "" << false << 0 << "right" << int(Fault::ResultCode) << 2 << QByteArray("right") << nothing
            << QStringList{"Error: Invalid password."} << missing << 1 << false;
    QTest::newRow("password answered without status (255)")
            << "" << false << 0 << "right" << int(Fault::Raw) << 0 << QByteArray("right")
            << SimTerminal::answerFrame(0x20, CmdLogin, "", 0).replace('\x04', '.')
            << QStringList{"Error: Invalid password."} << missing << 1 << false;
    // The unanswered login is sent three times before the communication error.
    QTest::newRow("password unanswered") << "" << true << yes << "right" << int(Fault::Silent) << 0
                                         << QByteArray("right") << nothing
                                         << QStringList{"Error: Communication error."} << old << 3 << false;
    // 65 frames: 1 login plus the 64 read requests.
    QTest::newRow("existing, Yes, right password") << "" << true << yes << "right" << none << 0 << nothing
                                                   << nothing << QStringList{saved} << program << 65 << true;
    // The name keeps its trailing blank. The file is asked about and written under exactly that
    // name.
    QTest::newRow("name ending in a blank") << "dump " << true << yes << "" << none << 0 << nothing << nothing
                                            << QStringList{saved} << program << 64 << true;
    // The answer for block 3 carries a different address. The read fails, and the file keeps
    // blocks 0 to 2, 96 bytes, from 4 requests.
    QTest::newRow("another address") << "" << false << 0 << "" << int(Fault::OtherAddress) << 32
                                     << address(3) << nothing << QStringList{bad} << program.left(96) << 4
                                     << false;
    // Block 2 is answered with the short address "0040" and hex digits of both cases. Bytes 0xAB
    // and 0xCD take its place and the read goes on at offset 96, so the file has 64 + 2 + 1904 =
    // 1970 bytes.
    QTest::newRow("lower-case address") << "" << false << 0 << "" << int(Fault::Raw) << 0 << address(2)
                                        << SimTerminal::answerFrame(0x20, CmdReadMemory, "0040,aBcD", 0)
                                        << QStringList{saved} << program.left(64) + "\xAB\xCD" + program.mid(96)
                                        << 64 << true;
    // A bad digit in block 2 ends the read, and the file keeps blocks 0 and 1.
    QTest::newRow("bad digit") << "" << false << 0 << "" << int(Fault::BadDigit) << 5 << address(2) << nothing
                               << QStringList{bad} << program.left(64) << 3 << false;
    // A byte is two hexadecimal digits, or one at the end: no blank, no sign.
    QTest::newRow("blank after a digit") << "" << false << 0 << "" << int(Fault::Raw) << 0 << address(2)
                                         << SimTerminal::answerFrame(0x20, CmdReadMemory, "00000040,0 ", 0)
                                         << QStringList{bad} << program.left(64) << 3 << false;
    QTest::newRow("blank before a digit") << "" << false << 0 << "" << int(Fault::Raw) << 0 << address(2)
                                          << SimTerminal::answerFrame(0x20, CmdReadMemory, "00000040,01 9", 0)
                                          << QStringList{bad} << program.left(64) << 3 << false;
    QTest::newRow("sign") << "" << false << 0 << "" << int(Fault::Raw) << 0 << address(2)
                          << SimTerminal::answerFrame(0x20, CmdReadMemory, "00000040,+F", 0)
                          << QStringList{bad} << program.left(64) << 3 << false;
    // An answer with no comma counts as a block without data. Block 1 adds nothing and the read
    // continues with block 2.
    QTest::newRow("no comma") << "" << false << 0 << "" << int(Fault::Raw) << 0 << address(1)
                              << SimTerminal::answerFrame(0x20, CmdReadMemory, "00000020", 0) << QStringList{saved}
                              << program.left(32) + program.mid(64) << 64 << true;
    // 32 digits give 16 bytes, so bytes 48 to 63 are absent and the file has 48 + 1936 = 1984
    // bytes.
    QTest::newRow("short block") << "" << false << 0 << "" << int(Fault::ShortBlock) << 32 << address(1)
                                 << nothing << QStringList{saved} << program.left(48) + program.mid(64) << 64
                                 << true;
    // Three digits give byte 64 whole. The lone third digit, the high digit of byte 65, is stored
    // as a byte of that value; a byte 0x4B would come out as 0x04.
    QTest::newRow("lone digit") << "" << false << 0 << "" << int(Fault::ShortBlock) << 3 << address(2) << nothing
                                << QStringList{saved}
                                << program.left(65) + char(uchar(program[65]) >> 4) + program.mid(96) << 64
                                << true;
    QTest::newRow("empty block") << "" << false << 0 << "" << int(Fault::ShortBlock) << 0 << address(1)
                                 << nothing << QStringList{saved} << program.left(32) + program.mid(64) << 64
                                 << true;
    // The file still equals program, so digits beyond the block's 64 are dropped.
    QTest::newRow("more than 64 digits") << "" << false << 0 << "" << int(Fault::LongBlock) << 7 << address(1)
                                         << nothing << QStringList{saved} << program << 64 << true;
    // A code 7 on the very first request counts as success and leaves an empty file in place of
    // the old contents.
    QTest::newRow("result code 7 at once") << "" << true << yes << "" << int(Fault::ResultCode) << 7
                                           << address(0) << nothing << QStringList{saved} << QByteArray("")
                                           << 1 << true;
    // A code 7 at block 5 ends the read as at the normal end: 6 requests and 160 bytes.
    QTest::newRow("result code 7 at block 5") << "" << false << 0 << "" << int(Fault::ResultCode) << 7
                                              << address(5) << nothing << QStringList{saved}
                                              << program.left(160) << 6 << true;
    QTest::newRow("result code 5") << "" << false << 0 << "" << int(Fault::ResultCode) << 5 << address(1)
                                   << nothing << QStringList{"Error: Invalid parameter."} << program.left(32)
                                   << 2 << false;
    // A code 1 after block 0 fails, with the code shown as 0x01.
    QTest::newRow("result code 1") << "" << false << 0 << "" << int(Fault::ResultCode) << 1 << address(1)
                                   << nothing << QStringList{"Error: Operation failed.\nError code:0x01"}
                                   << program.left(32) << 2 << false;
    QTest::newRow("data beginning with F") << "" << false << 0 << "" << int(Fault::Raw) << 0 << address(2)
                                           << SimTerminal::answerFrame(0x20, CmdReadMemory, "F0,00", 0)
                                           << QStringList{"Error: Operation failed.\nError code:0x100"}
                                           << program.left(64) << 3 << false;
    // Removing the 0x04 bytes from block 2's answer makes the read fail with code 0xff.
    QTest::newRow("no status") << "" << false << 0 << "" << int(Fault::Raw) << 0 << address(2)
                               << SimTerminal::answerFrame(0x20, CmdReadMemory, "00000040,00", 0).replace('\x04', '.')
                               << QStringList{"Error: Operation failed.\nError code:0xff"} << program.left(64) << 3
                               << false;
    // Blocks 0 to 3 are answered, and block 4's request is sent three times before giving up; the
    // file keeps 128 bytes.
    QTest::newRow("silent terminal mid-dump") << "" << false << 0 << "" << int(Fault::Silent) << 0 << address(4)
                                              << nothing << QStringList{"Error: Communication error."}
                                              << program.left(128) << 4 + 3 << false;
    // A hang-up ends the read after a single request for block 4.
    QTest::newRow("hang-up mid-dump") << "" << false << 0 << "" << int(Fault::HangUp) << 0 << address(4)
                                      << nothing << QStringList{"Error: Communication error."}
                                      << program.left(128) << 5 << false;
    // A bad checksum is retried like silence, with three requests for block 4.
    QTest::newRow("bad checksum mid-dump") << "" << false << 0 << "" << int(Fault::BadChecksum) << 0 << address(4)
                                           << nothing << QStringList{"Error: Communication error.\r\nIncorrect checksum."}
                                           << program.left(128) << 4 + 3 << false;
    // The path starting with '/' becomes the port. When the port cannot be opened, no file is
    // created.
    QTest::newRow("port cannot be opened") << "/nonexistent/ttyKV0" << false << 0 << "" << none << 0 << nothing
                                           << nothing
                                           << QStringList{"Error: Could not open communication device /nonexistent/ttyKV0."}
                                           << missing << 0 << false;
    // The %1 is filled in by outcomes() with the unreachable path.
    QTest::newRow("file cannot be created") << "" << false << 0 << "" << none << 0 << nothing << nothing
                                            << QStringList{"Error: Failed to open file %1 for writing."} << missing
                                            << 0 << false;
}

void TestReadMemDialog::outcomes()
{
    QFETCH(QString, fileName);
    QFETCH(bool, existing);
    QFETCH(int, question);
    QFETCH(QString, password);
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QByteArray, match);
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, file);
    QFETCH(int, frames);
    QFETCH(bool, accepted);

    // Identified by its tag because its target lies in a folder that is never created.
    const bool uncreatable = QString(QTest::currentDataTag()) == "file cannot be created";
    if (uncreatable) {
        target = dir->filePath("no-such-folder/dump");
        texts[0] = texts[0].arg(target);
    }
    if (fileName.startsWith('/'))
        window->port.device = fileName;
    else if (fileName != "-" && !fileName.isEmpty())
        target = dir->filePath(fileName);
    // "-" leaves the name field empty; every other row shows the target.
    dialog->leFileName->setText(fileName == "-" ? QString() : target);
    // The QFile is destroyed at the end of this block, which closes the file and writes out its
    // contents before the read starts.
    if (existing) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    // The terminal's password is always "right", so the typed password alone decides whether a
    // login succeeds.
    sim->setPassword("right");
    dialog->lePass->setText(password);
    if (kind >= 0) {
        if (!raw.isEmpty()) {
            // The last five bytes are dropped and the body gets a fresh checksum plus a 0x03 byte,
            // so a frame edited with replace() still has a valid checksum.
            const QByteArray body = raw.left(raw.size() - 5);
            raw = body + WSerial::checksum(body) + '\x03';
        }
        sim->addFault({static_cast<Fault::Kind>(kind), count, match, -1, raw});
    }
    QStringList expected;
    // The overwrite question comes before any other box, so its answer and text go first.
    if (question) {
        boxes->answerButton(static_cast<QMessageBox::StandardButton>(question));
        expected << "Kelvara: File " + target + " exists.\r\nOverwrite existing file?";
    }
    // One Ok answer is queued for each expected box.
    for (int i = 0; i < texts.size(); ++i)
        boxes->answerButton(QMessageBox::Ok);
    expected << texts;

    read();

    QCOMPARE(boxTexts(), expected);
    QCOMPARE(readFile(target), file);
    QCOMPARE(sim->requests().size(), frames);
    // Only the first request is checked, and only when a password was typed and any frame was
    // sent.
    if (!password.isEmpty() && frames > 0)
        QCOMPARE(int(sim->requestCommands().first()), int(CmdLogin));
    QCOMPARE(dialog->isVisible(), !accepted);
    QVERIFY(idle());
    // For every row except the hang-up row, the port is set back to the simulator's device, which
    // undoes the '/' row, before checking that it is free.
    if (QString(QTest::currentDataTag()) != "hang-up mid-dump") {
        window->port.device = sim->devicePath();
        QVERIFY(portIsFree());
    }
}

void TestReadMemDialog::existingTarget_data()
{
    // Holds an S_IF* type constant.
    QTest::addColumn<int>("kind");     // file type of the existing name
    QTest::addColumn<int>("question"); // answer to the overwrite question; 0: no question

    QTest::newRow("write-only file, No") << int(S_IFREG) << int(QMessageBox::No);
    QTest::newRow("write-only file, Yes") << int(S_IFREG) << int(QMessageBox::Yes);
    QTest::newRow("FIFO") << int(S_IFIFO) << 0;
    QTest::newRow("socket") << int(S_IFSOCK) << 0;
    QTest::newRow("device") << int(S_IFCHR) << 0;
    QTest::newRow("folder") << int(S_IFDIR) << 0;
}

void TestReadMemDialog::existingTarget()
{
    // A file that may be written but not read is asked about; a name that is
    // no regular file is refused before the port is opened, and never opened.
    QFETCH(int, kind);
    QFETCH(int, question);
    // A character device is not created; /dev/null is used instead.
    if (kind == S_IFCHR)
        target = "/dev/null";
    const QByteArray path = QFile::encodeName(target);
    int socketFd = -1;
    // The guard closes the socket on every exit, including a failed check.
    const auto closeSocket = qScopeGuard([&] {
        if (socketFd >= 0)
            ::close(socketFd);
    });
    switch (kind) {
    case S_IFREG: {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        // Mode 0200: the owner may write the file but not read it.
        QVERIFY(old.setPermissions(QFile::WriteOwner));
        break;
    }
    case S_IFIFO:
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
        break;
    case S_IFSOCK: {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un name = {};
        name.sun_family = AF_UNIX;
        // The path plus a terminating zero must fit in sun_path; the zeroed name supplies the
        // zero.
        QVERIFY(socketFd >= 0 && path.size() < int(sizeof name.sun_path));
        memcpy(name.sun_path, path.constData(), size_t(path.size()));
        // bind creates the socket file at the target path.
        QCOMPARE(bind(socketFd, reinterpret_cast<sockaddr *>(&name), sizeof name), 0);
        break;
    }
    case S_IFDIR:
        QVERIFY(QDir().mkdir(target));
        break;
    }
    sim->setPassword("right");
    dialog->lePass->setText("right");
    dialog->leFileName->setText(target);
    QStringList expected;
    if (question) {
        boxes->answerButton(static_cast<QMessageBox::StandardButton>(question));
        expected << "Kelvara: File " + target + " exists.\r\nOverwrite existing file?";
        if (question == QMessageBox::Yes) {
            boxes->answerButton(QMessageBox::Ok);
            expected << "Kelvara: File saved successfully.";
        }
    } else {
        boxes->answerButton(QMessageBox::Ok);
        expected << "Error: Failed to open file " + target + " for writing.";
    }

    {
        // The block scope gives the capabilities back before the later checks that read the file.
        FileModesHold modes;
        if (kind == S_IFREG && QFile(target).open(QIODevice::ReadOnly))
            QSKIP("Mode bits do not keep this user from reading a file of mode 0200.");
        // An empty path for every kind but the FIFO, so the worker exits at once.
        FifoRelease release(kind == S_IFIFO ? path : QByteArray());
        read();
        QVERIFY2(!release.released(), "The FIFO was opened, and the open waited for a writer.");
    }

    QCOMPARE(boxTexts(), expected);
    // A Yes gives 1 login plus 64 read requests; every other case is refused before anything is
    // sent.
    QCOMPARE(sim->requests().size(), question == QMessageBox::Yes ? 1 + 64 : 0);
    if (kind == S_IFREG) {
        // Read permission is restored so readFile can compare the contents.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(readFile(target), question == QMessageBox::Yes ? program : QByteArray("old contents"));
    }
    // The file type is unchanged, so the read neither replaced nor removed the existing name.
    struct stat after;
    QCOMPARE(stat(path.constData(), &after), 0);
    QCOMPARE(int(after.st_mode & S_IFMT), kind);
    QCOMPARE(dialog->isVisible(), question != QMessageBox::Yes);
    QVERIFY(idle());
    QVERIFY(portIsFree());
}

void TestReadMemDialog::writeErrorKeepsWhatWasWritten()
{
    // Files may not grow beyond 100 bytes while the dump runs: the fourth
    // block is written in part.
    rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
    // process. The disposition stays ignored afterwards.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 100;
    // 100 bytes are 3 whole blocks (96 bytes) plus 4 bytes of the fourth.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

    dialog->leFileName->setText(target);
    boxes->answerButton(QMessageBox::Ok);
    read();
    // The limit is restored right after the read, before any check could leave the function early.
    setrlimit(RLIMIT_FSIZE, &before);

    QCOMPARE(boxTexts(), QStringList() << "Error: Error writing to file.");
    QCOMPARE(readFile(target), program.left(100));
    // No request follows the block whose write failed.
    QCOMPARE(sim->requests().size(), 4);
    QVERIFY(dialog->isVisible());
    QVERIFY(idle());
    QVERIFY(portIsFree());
}

void TestReadMemDialog::cancelAfterCurrentBlock()
{
    // 65536 bytes are 2048 blocks.
    const QByteArray large = pattern(65536, 9);
    sim->setMemory('P', large);
    dialog->leFileName->setText(target);
    bool busyWhileReading = false;
    // Cancel is pressed in the events that the dialog serves after writing the
    // tenth block, before it looks at the flag: the read ends right there.
    const QMetaObject::Connection press = connect(dialog, &ReadMemDialog::setValue, this, [&](int value) {
        // 320 is the bar value after the tenth block.
        if (value != 10 * 32)
            return;
        // During a read only Cancel and the password field stay enabled.
        busyWhileReading = !dialog->btnRead->isEnabled() && !dialog->comboMemType->isEnabled()
                && !dialog->leFileName->isEnabled() && !dialog->btnFile->isEnabled()
                && dialog->btnCancel->isEnabled() && dialog->lePass->isEnabled();
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    }, Qt::QueuedConnection);
    read();
    // Disconnected so the second read is not cancelled at 320 again.
    disconnect(press);

    QVERIFY(busyWhileReading);
    QVERIFY(boxes->records().isEmpty());
    const QByteArray kept = readFile(target);
    const int blocks = sim->requests().size();
    QCOMPARE(blocks, 10);
    QCOMPARE(kept, large.left(blocks * 32));
    QCOMPARE(dialog->prgRead->value(), blocks * 32);
    QVERIFY(dialog->isVisible());
    QVERIFY(idle());
    QVERIFY(portIsFree());

    // The dialog reads again at once. The bar keeps its value until the first
    // block, whose answer comes slowly enough to look at the bar meanwhile.
    sim->clearRequests();
    sim->addFault({Fault::SynPaced, 1, address(0), 1});
    // Yes answers the overwrite question, since the first read left the file behind; Ok answers
    // the success box.
    boxes->answerButton(QMessageBox::Yes);
    boxes->answerButton(QMessageBox::Ok);
    QList<int> barAtFirstBlock;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // Records the bar once, while exactly one request has been seen.
        if (barAtFirstBlock.isEmpty() && sim->requests().size() == 1)
            barAtFirstBlock << dialog->prgRead->value();
    });
    watch.start(1);
    read();
    watch.stop();
    QCOMPARE(readFile(target), large);
    // 2049 requests: 2048 blocks plus the request past the end.
    QCOMPARE(sim->requests().size(), 2049);
    // The bar still shows 320 at the first block, so starting a read does not reset it.
    QCOMPARE(barAtFirstBlock, QList<int>{blocks * 32});
    QVERIFY(!dialog->isVisible());
}

QTEST_MAIN(TestReadMemDialog)
#include "tst_readmemdialog.moc"
