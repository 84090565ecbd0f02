// The link end to end against the simulated terminal on a pseudo-terminal.

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "commapi.h"
#include "simterminal.h"
#include "wserial.h"

// Drives WSerial and its free helpers against a SimTerminal that init creates for each test and
// cleanup deletes, so faults added with addFault and values set with setParam last for one test
// only. Each test opens the link through openLink or the plain device path, runs transact or
// lower-level calls, closes the link, and then compares the frames the simulator logged in
// requests() with expected bytes, or checks the link's error, count, buf and resultCode.
// Data-driven tests take their rows from the matching _data function through QFETCH. Several tests
// also open the pseudo-terminal directly and read its termios state to see what the link set or
// restored. frameSequence is global state shared by all links, so tests that check sequence bytes
// set it before their first transact.
typedef SimTerminal::Fault Fault;

// Lets frames be written as lists of hex values; each int is cut to a char, so values above 0x7F
// keep their low byte.
static QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

static QByteArray answerText(const WSerial &link)
{
    // strnlen stops at the first zero byte or at the buffer's full size, so an answer that fills
    // buf without a terminating zero is never read past its end.
    return QByteArray(link.buf, static_cast<int>(strnlen(link.buf, sizeof link.buf)));
}

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workedFrames();
    void sequenceBytes_data();
    void sequenceBytes();
    void threeAttemptsThreeSequenceBytes();
    void lengthByteWraps_data();
    void lengthByteWraps();
    void checksumDigits_data();
    void checksumDigits();
    void checksumLettersFail();
    void resultCodes_data();
    void resultCodes();
    void attempts_data();
    void attempts();
    void synBytesCountedAndDropped();
    void synLimit_data();
    void synLimit();
    void cancelDuringSyns();
    void shortWaitsEnd();
    void hangUpEndsQuickly();
    void malformedAnswers_data();
    void malformedAnswers();
    void openSetsFixedState();
    void exclusiveOpen();
    void termiosRestoredOnClose();
    void configureTable_data();
    void configureTable();
    void lineSettings_data();
    void lineSettings();

private:
    bool openLink(WSerial &link);

    // Created anew in init and deleted in cleanup, so every test starts with no faults and an
    // empty request log.
    SimTerminal *sim = nullptr;
};

void TestLink::init()
{
    sim = new SimTerminal;
    // A failure in init skips the test function, so no test runs without the pseudo-terminal.
    QVERIFY(sim->isOpen());
}

void TestLink::cleanup()
{
    delete sim;
    sim = nullptr;
}

bool TestLink::openLink(WSerial &link)
{
    const QByteArray path = sim->devicePath().toLocal8Bit();
    // Opens the device under the Windows device-namespace prefix, then sets 115200 baud, 8 data
    // bits, one stop bit, no parity and no flow control; false if either step fails.
    return link.open(("\\\\.\\" + path).constData()) && link.configure(115200, 8, 1, 0, 0);
}

void TestLink::workedFrames()
{
    WSerial link;
    QVERIFY(openLink(link));
    // nextSequence maps 0 to 0x20, so the first frame carries 0x20 and the second 0x21.
    frameSequence = 0;
    QVERIFY(link.transact(CmdParam, "R1"));
    link.transact(CmdLogin, QString());
    link.close();

    const QList<QByteArray> frames = sim->requests();
    QCOMPARE(frames.size(), 2);
    // Layout: 0x01, LEN, sequence, command 0x96, data R1, 0x05, four checksum characters, 0x03.
    // LEN 0x26 is 0x24 plus two data bytes. The checksum sums LEN through 0x05:
    // 0x26+0x20+0x96+0x52+0x31+0x05 = 356 = 0x164, and each hex digit is written as 0x30 plus its
    // value, giving 0164.
    QCOMPARE(frames[0], bytes({0x01, 0x26, 0x20, 0x96, 0x52, 0x31, 0x05, 0x30, 0x31, 0x36, 0x34, 0x03}));
    // No data gives LEN 0x24, and 0x24+0x21+0x97+0x05 = 0xE1 gives the digits 0, 0, 14 as 0x3E,
    // and 1.
    QCOMPARE(frames[1], bytes({0x01, 0x24, 0x21, 0x97, 0x05, 0x30, 0x30, 0x3E, 0x31, 0x03}));
}

void TestLink::sequenceBytes_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("next");
    // Sequence bytes run from 0x20 to 0xFF: any value below 0x20, zero included, gives 0x20, and
    // 0xFF wraps to 0x20 rather than 0x00.
    QTest::newRow("start of a run") << 0 << 0x20;
    QTest::newRow("below 0x20") << 0x10 << 0x20;
    QTest::newRow("ordinary") << 0x20 << 0x21;
    QTest::newRow("to the top") << 0xFE << 0xFF;
    QTest::newRow("wraps") << 0xFF << 0x20;
}

void TestLink::sequenceBytes()
{
    QFETCH(int, before);
    QFETCH(int, next);
    frameSequence = static_cast<unsigned char>(before);
    QCOMPARE(int(WSerial::nextSequence()), next);
    // nextSequence both returns the new byte and stores it in frameSequence.
    QCOMPARE(int(frameSequence), next);
}

void TestLink::threeAttemptsThreeSequenceBytes()
{
    // A silent terminal: three frames, consecutive sequence bytes across the wrap.
    sim->addFault({Fault::Silent});
    WSerial link;
    QVERIFY(openLink(link));
    // From 0xFE the three attempts use 0xFF and then wrap to 0x20 and 0x21, because each retry
    // draws a new sequence byte.
    frameSequence = 0xFE;
    QVERIFY(!link.transact(CmdParam, "R5"));
    QCOMPARE(link.error, int(ErrTimeout));
    link.close();

    const QList<QByteArray> frames = sim->requests();
    QCOMPARE(frames.size(), 3);
    QCOMPARE(quint8(frames[0][2]), quint8(0xFF));
    QCOMPARE(quint8(frames[1][2]), quint8(0x20));
    QCOMPARE(quint8(frames[2][2]), quint8(0x21));
    for (const QByteArray &frame : frames)
        QCOMPARE(frame.mid(3, 3), QByteArray("\x96R5"));
}

void TestLink::lengthByteWraps_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("len");
    // LEN is 0x24 plus the data size, kept to one byte: 219 bytes give 0xFF, 220 wrap to 0x00 and
    // 223 to 0x03, while the frame still carries all of its data.
    QTest::newRow("empty") << 77 << 0 << 0x24;
    QTest::newRow("219 bytes") << 77 << 219 << 0xFF;
    QTest::newRow("220 bytes") << 77 << 220 << 0x00;
    QTest::newRow("223 bytes, LEN 0x03") << 77 << 223 << 0x03;
    QTest::newRow("command 3") << 3 << 0 << 0x24;
}

void TestLink::lengthByteWraps()
{
    QFETCH(int, command);
    QFETCH(int, size);
    QFETCH(int, len);
    WSerial link;
    QVERIFY(openLink(link));
    link.transact(static_cast<unsigned char>(command), QString(size, QLatin1Char('a')));
    link.close();

    const QByteArray frame = sim->requests().value(0);
    // Ten bytes surround the data: 0x01, LEN, sequence, command, 0x05, four checksum characters
    // and 0x03.
    QCOMPARE(frame.size(), size + 10);
    QCOMPARE(quint8(frame[1]), quint8(len));
    QCOMPARE(quint8(frame[3]), quint8(command));
    QCOMPARE(frame.mid(4, size), QByteArray(size, 'a'));
}

void TestLink::checksumDigits_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digits");
    QTest::newRow("nothing") << QByteArray() << QByteArray("0000");
    // The first byte is left out of the sum, so a single byte gives 0000.
    QTest::newRow("first byte only") << QByteArray("\x7f") << QByteArray("0000");
    // 172 bytes of 0xFF plus 0x79 sum to 43981 = 0xABCD, whose digits 10 to 13 are written as 0x3A
    // to 0x3D.
    QTest::newRow("digits 10 to 13") << QByteArray(1, '\0') + QByteArray(172, '\xff') + '\x79'
                                     << QByteArray(":;<=");
    // 258 bytes of 0xFF sum to 65790, which is 254 = 0x00FE modulo 65536, so the digits 15 and 14
    // appear as '?' and '>'.
    QTest::newRow("modulo 65536") << QByteArray(1, '\0') + QByteArray(258, '\xff') << QByteArray("00?>");
    QTest::newRow("worked example") << bytes({0x01, 0x26, 0x20, 0x96, 0x52, 0x31, 0x05}) << QByteArray("0164");
}

void TestLink::checksumDigits()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digits);
    QCOMPARE(WSerial::checksum(input), digits);
}

void TestLink::checksumLettersFail()
{
    // A correct answer, then the same answer with its digits 10 to 15 written as letters.
    QByteArray body = bytes({0x01, 0x30, 0x20, 0x96}) + "1,\xfa\xfa\xfa" + bytes({0x04})
                      + bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05});
    // The fault's times value of 1 sends good once; the letters fault added later, with times -1,
    // answers every attempt.
    QByteArray good = body + WSerial::checksum(body) + '\x03';
    QByteArray letters = good;
    bool changed = false;
    // Each checksum character of 0x3A or more, a digit from 10 to 15, is rewritten as a letter
    // from 'A' to 'F'.
    for (int i = body.size(); i < body.size() + 4; ++i) {
        if (quint8(letters[i]) >= 0x3A) {
            letters[i] = static_cast<char>('A' + letters[i] - 0x3A);
            changed = true;
        }
    }
    // Without a digit of 10 or more nothing would be rewritten, and the second transaction would
    // prove nothing.
    QVERIFY2(changed, "the checksum needs a digit of 10 or more");

    WSerial link;
    QVERIFY(openLink(link));
    sim->addFault({Fault::Raw, 0, QByteArray(), 1, good});
    QVERIFY(link.transact(CmdParam, "R1"));
    // The whole frame, checksum and 0x03 included, lands in buf.
    QCOMPARE(answerText(link), good);

    // The one-shot fault is removed before the letters fault is added.
    sim->clearFaults();
    sim->addFault({Fault::Raw, 0, QByteArray(), -1, letters});
    QVERIFY(!link.transact(CmdParam, "R1"));
    // All three attempts get the letters, so the transaction ends with a checksum error.
    QCOMPARE(link.error, int(ErrChecksum));
    link.close();
}

void TestLink::resultCodes_data()
{
    // status: what stands between the data and the checksum.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("code");
    // A status block is 0x04, six bytes and 0x05; the code comes from the low seven bits of the
    // fourth byte, so 0x80 gives 0 and 0x83 gives 3.
    const QByteArray zeros = bytes({0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05});
    const QByteArray three = bytes({0x04, 0x80, 0x80, 0x80, 0x83, 0x80, 0x80, 0x05});
    QTest::newRow("success") << QByteArray("1,x") << zeros << 0;
    // Data starting with F gives 0x100 only when the status code is 0; a nonzero code takes its
    // place.
    QTest::newRow("F with status 0") << QByteArray("F") << zeros << 0x100;
    QTest::newRow("F with status 3") << QByteArray("F") << three << 3;
    QTest::newRow("code 3") << QByteArray("1,x") << three << 3;
    // Only the fourth byte counts: the 0x30 bytes around 0xFF still give 127.
    QTest::newRow("code 127") << QByteArray() << bytes({0x04, 0x30, 0x30, 0x30, 0xFF, 0x30, 0x30, 0x05}) << 127;
    // A status block that is cut short, lacks its 0x04 or holds a second 0x04 gives 255, yet the
    // transaction itself still passes.
    QTest::newRow("five characters after 0x04") << QByteArray("1,x") << bytes({0x04}) << 255;
    QTest::newRow("no 0x04") << QByteArray("1,x") << bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05}) << 255;
    QTest::newRow("second 0x04 inside status") << QByteArray("1")
                                               << bytes({0x04, 0x80, 0x80, 0x04, 0x80, 0x80, 0x80, 0x05}) << 255;
}

void TestLink::resultCodes()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, status);
    QFETCH(int, code);
    // LEN 0x30 and sequence 0x20 stay the same whatever the data and frameSequence, so a passing
    // answer needs neither to match.
    QByteArray body = bytes({0x01, 0x30, 0x20, 0x96}) + data + status;
    // Fault::Raw with times -1 sends these bytes as the answer to every attempt.
    sim->addFault({Fault::Raw, 0, QByteArray(), -1, body + WSerial::checksum(body) + '\x03'});

    WSerial link;
    QVERIFY(openLink(link));
    QVERIFY(link.transact(CmdParam, "R1"));
    QCOMPARE(link.resultCode(), code);
    link.close();
}

void TestLink::attempts_data()
{
    // kind -1 means no fault; times -1 means every attempt; frames is how many requests the
    // terminal sees; silentSeconds counts one-second waits that get no byte.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("silentSeconds");

    QTest::newRow("answered") << -1 << 0 << 0 << true << 0 << 1 << 0;
    QTest::newRow("silent once") << int(Fault::Silent) << 0 << 1 << true << 0 << 2 << 1;
    QTest::newRow("silent") << int(Fault::Silent) << 0 << -1 << false << int(ErrTimeout) << 3 << 3;
    // An answer of 100 or more bytes without 0x03 fails that attempt, and the retry gets the
    // normal answer.
    QTest::newRow("100 bytes without 0x03, once") << int(Fault::TooLong) << 100 << 1 << true << 0 << 2 << 0;
    // The 50 bytes left over from the first answer are purged before the second frame.
    QTest::newRow("150 bytes without 0x03, once") << int(Fault::TooLong) << 150 << 1 << true << 0 << 2 << 0;
    QTest::newRow("too long") << int(Fault::TooLong) << 150 << -1 << false << int(ErrFrame) << 3 << 0;
    QTest::newRow("bad checksum twice") << int(Fault::BadChecksum) << 0 << 2 << true << 0 << 3 << 0;
    QTest::newRow("bad checksum") << int(Fault::BadChecksum) << 0 << -1 << false << int(ErrChecksum) << 3 << 0;
    // A zero byte fails every attempt with a frame error; an answer cut short waits out its second
    // for the rest, like silence.
    QTest::newRow("zero byte") << int(Fault::ZeroByte) << 0 << -1 << false << int(ErrFrame) << 3 << 0;
    QTest::newRow("cut short") << int(Fault::CutShort) << 8 << -1 << false << int(ErrTimeout) << 3 << 3;
    // SYN bytes inside the answer are dropped, and the first attempt passes.
    QTest::newRow("SYN bytes inside") << int(Fault::SynInside) << 30 << -1 << true << 0 << 1 << 0;
}

void TestLink::attempts()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, times);
    QFETCH(bool, result);
    QFETCH(int, error);
    QFETCH(int, frames);
    QFETCH(int, silentSeconds);
    if (kind >= 0)
        sim->addFault({static_cast<Fault::Kind>(kind), count, QByteArray(), times, QByteArray()});
    // Parameter 3 holds 42, so a passing answer carries 3,42 after its four header bytes.
    sim->setParam(3, "42");

    WSerial link;
    QVERIFY(openLink(link));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.transact(CmdParam, "R3"), result);
    const qint64 elapsed = timer.elapsed();
    // Each attempt without an answer waits its full second for a byte, and
    // every failed attempt, the last one included, is followed by 100 ms.
    // Waits never end early, but a loaded machine lengthens them: the upper
    // bound leaves room for that and still fails an extra one-second wait
    // for a byte or a pause ten times too long.
    const int pauses = result ? frames - 1 : frames;
    const qint64 expected = 1000 * silentSeconds + 100 * pauses;
    const QString took = QString("%1 ms, expected %2 ms").arg(elapsed).arg(expected);
    // 20 ms of slack below allows for timer granularity.
    QVERIFY2(elapsed >= expected - 20, qPrintable(took));
    QVERIFY2(elapsed < expected + 800, qPrintable(took));
    QCOMPARE(link.error, error);
    // However much the terminal sends, count stays within the 100-byte limit.
    QVERIFY(link.count <= 100);
    link.close();
    QCOMPARE(sim->requests().size(), frames);
    if (result) {
        const QByteArray text = answerText(link);
        QCOMPARE(text.size(), link.count);
        // The stored answer holds no SYN bytes, and its length equals count.
        QVERIFY(!text.contains('\x16'));
        QCOMPARE(text.mid(4, 4), QByteArray("3,42"));
        QCOMPARE(link.resultCode(), 0);
    }
}

void TestLink::synBytesCountedAndDropped()
{
    // 120 SYN bytes come before the answer on every attempt.
    sim->addFault({Fault::SynBefore, 120, QByteArray(), -1, QByteArray()});
    WSerial link;
    QSignalSpy spy(&link, &WSerial::synCount);
    QVERIFY(openLink(link));
    QVERIFY(link.transact(CmdParam, "R1"));
    link.close();

    // synCount fires once for each 50 SYN bytes, carrying 50, so 120 bytes give two signals and
    // the last 20 give none.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 50);
    QCOMPARE(spy.at(1).at(0).toInt(), 50);
    QVERIFY(!answerText(link).contains('\x16'));
    // The answer starts at buf[0] with 0x01, because the SYN bytes ahead of it were dropped, not
    // stored.
    QCOMPARE(quint8(link.buf[0]), quint8(0x01));
    QCOMPARE(sim->requests().size(), 1);
}

void TestLink::synLimit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("error");
    // The bound is one of time: thousands of SYN bytes in a short while pass.
    QTest::newRow("5000 SYN bytes, then the answer") << int(Fault::SynBefore) << 5000 << 60000 << true << 0;
    // SynForever never ends, so the 300 ms bound ends the attempt with ErrSyns.
    QTest::newRow("SYN bytes without end") << int(Fault::SynForever) << 0 << 300 << false << int(ErrSyns);
    // Each answer byte ends a run: runs of 30 ms stay under a bound of 300 ms
    // although the SYN bytes of the whole answer take far longer.
    QTest::newRow("short SYN runs between answer bytes") << int(Fault::SynPaced) << 30 << 300 << true << 0;
}

void TestLink::synLimit()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, limitMs);
    QFETCH(bool, result);
    QFETCH(int, error);
    sim->addFault({static_cast<Fault::Kind>(kind), count, QByteArray(), -1, QByteArray()});
    WSerial link;
    // The default bound is 60 seconds; each row replaces it.
    QCOMPARE(link.synTimeoutMs, 60000);
    link.synTimeoutMs = limitMs;
    QVERIFY(openLink(link));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.transact(CmdParam, "R1"), result);
    QCOMPARE(link.error, error);
    if (!result) {
        // A failing row must have waited at least the bound and ended within 5 seconds of it.
        QVERIFY2(timer.elapsed() >= limitMs, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(timer.elapsed() < limitMs + 5000, qPrintable(QString::number(timer.elapsed())));
    }
    link.close();
    // No further attempt after too many SYN bytes.
    QCOMPARE(sim->requests().size(), 1);
}

void TestLink::cancelDuringSyns()
{
    sim->addFault({Fault::SynForever});
    WSerial link;
    QVERIFY(openLink(link));
    // The timer can fire only while transact processes events; the queued cancel then ends the SYN
    // wait.
    QTimer::singleShot(200, &link, [&link] { QMetaObject::invokeMethod(&link, "cancel"); });
    QVERIFY(!link.transact(CmdParam, "R1"));
    // A cancel is reported as a timeout, and no retry follows.
    QCOMPARE(link.error, int(ErrTimeout));
    link.close();
    QCOMPARE(sim->requests().size(), 1);

    // A cancel between transactions does not reach the next one.
    sim->clearFaults();
    QVERIFY(openLink(link));
    // The link lives in this thread, so the default connection calls cancel directly, before
    // transact starts.
    QMetaObject::invokeMethod(&link, "cancel");
    QVERIFY(link.transact(CmdParam, "R1"));
    link.close();
}

void TestLink::shortWaitsEnd()
{
    // A negative delay and a read timeout below a millisecond must not mean
    // waiting for ever.
    QElapsedTimer timer;
    timer.start();
    // A negative delay returns at once instead of waiting.
    delay(-5);
    QVERIFY(timer.elapsed() < 1000);

    sim->addFault({Fault::Silent});
    WSerial link;
    QVERIFY(openLink(link));
    char byte = 0;
    timer.restart();
    alarm(10); // a read that waits for ever ends the test here
    // A 500 ms read on a silent line returns 0 bytes; a zero timeout returns without waiting.
    QCOMPARE(link.read(&byte, 1, 500), 0);
    QCOMPARE(link.read(&byte, 1, 0), 0);
    // alarm(0) clears the pending alarm before the test goes on.
    alarm(0);
    QVERIFY(timer.elapsed() < 1000);
    link.close();
}

void TestLink::hangUpEndsQuickly()
{
    sim->addFault({Fault::HangUp});
    WSerial link;
    QVERIFY(openLink(link));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!link.transact(CmdParam, "R1"));
    // A hang-up is reported as a timeout, as silence is.
    QCOMPARE(link.error, int(ErrTimeout));
    // Three pauses take 300 ms; three one-second waits would take over three
    // seconds more.
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    link.close();
}

void TestLink::malformedAnswers_data()
{
    // raw: the terminal's answer to every attempt. error: the link error;
    // code: the result code when the answer passes (error 0).
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");

    // 0000 is the checksum of no bytes, so these five bytes pass as an answer; with no status
    // block the code is 255.
    QTest::newRow("checksum of nothing alone") << QByteArray("0000\x03") << 0 << 255;
    // Fewer than four checksum characters give a checksum error, not a frame error.
    QTest::newRow("three checksum characters") << QByteArray("000\x03") << int(ErrChecksum) << 0;
    QTest::newRow("one checksum character") << QByteArray("0\x03") << int(ErrChecksum) << 0;
    QTest::newRow("0x03 alone") << QByteArray("\x03") << int(ErrChecksum) << 0;
    // 17 bytes of frame around the data: 83 data bytes make 100.
    const QByteArray hundred = SimTerminal::answerFrame(0x20, CmdParam, "1," + QByteArray(81, 'a'), 0);
    QTest::newRow("100 bytes") << hundred << 0 << 0;
    // One more data byte makes 101 bytes, over the limit, so the answer fails with ErrFrame.
    QTest::newRow("101 bytes") << SimTerminal::answerFrame(0x20, CmdParam, "1," + QByteArray(82, 'a'), 0)
                               << int(ErrFrame) << 0;
    // 20 SYN bytes go in at offset 50 and then 20 more at offset 10, making 140 bytes that still
    // pass, because SYN bytes do not count toward the limit.
    QTest::newRow("100 bytes and 40 SYN bytes among them")
        << QByteArray(hundred).insert(50, QByteArray(20, '\x16')).insert(10, QByteArray(20, '\x16')) << 0 << 0;
    // A 0x03 among the data gives a checksum error; a zero byte gives a frame error.
    QTest::newRow("0x03 among the data") << SimTerminal::answerFrame(0x20, CmdParam, "1,\x03x", 0)
                                         << int(ErrChecksum) << 0;
    QTest::newRow("zero byte among the data")
        << SimTerminal::answerFrame(0x20, CmdParam, QByteArray("1,\0x", 4), 0) << int(ErrFrame) << 0;

    // Valid answers around random data and result codes; the same answers
    // with one byte changed; answers longer than 100 bytes.
    QRandomGenerator random(1251);
    auto randomData = [&random](int size) {
        QByteArray data;
        while (data.size() < size) {
            const char c = static_cast<char>(random.bounded(256));
            // Random data leaves out 0x00, 0x03, 0x04 and 0x16, which the rows above show the link
            // treats differently.
            if (c != '\0' && c != '\x03' && c != '\x04' && c != '\x16')
                data += c;
        }
        return data;
    };
    for (int i = 0; i < 6; ++i) {
        // 1 to 83 data bytes keep each answer within 100 bytes.
        QByteArray data = randomData(random.bounded(1, 84));
        int code = random.bounded(128);
        if (i == 0) {
            // Status 0 with data beginning with F.
            data[0] = 'F';
            code = 0;
        }
        // Any sequence byte from 0x20 to 0xFF passes, because the answer's sequence is not
        // compared with the request's.
        const uchar sequence = static_cast<uchar>(random.bounded(0x20, 0x100));
        QByteArray raw = SimTerminal::answerFrame(sequence, CmdParam, data, code);
        QTest::addRow("valid, %d data bytes, code %d", data.size(), code)
            << raw << 0 << (code == 0 && data.startsWith('F') ? 0x100 : code);

        // Any byte from LEN to the last checksum character.
        const int at = random.bounded(1, raw.size() - 1);
        char other;
        do {
            other = static_cast<char>(random.bounded(256));
        } while (other == raw[at] || other == '\0' || other == '\x03' || other == '\x16');
        raw[at] = other;
        QTest::addRow("byte %d of %d changed", at, raw.size()) << raw << int(ErrChecksum) << 0;
    }
    for (int i = 0; i < 3; ++i) {
        // 84 to 139 data bytes make frames of 101 to 156 bytes, all over the limit.
        const QByteArray raw = SimTerminal::answerFrame(0x20, CmdParam, randomData(random.bounded(84, 140)), 0);
        QTest::addRow("%d bytes", raw.size()) << raw << int(ErrFrame) << 0;
    }
}

void TestLink::malformedAnswers()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, error);
    QFETCH(int, code);
    sim->addFault({Fault::Raw, 0, QByteArray(), -1, raw});

    WSerial link;
    QVERIFY(openLink(link));
    const bool ok = link.transact(CmdParam, "R1");
    link.close();
    QCOMPARE(link.error, error);
    QCOMPARE(ok, error == 0);
    QVERIFY(link.count >= 0 && link.count <= 100);
    // Each failing answer is retried until three frames have been sent.
    QCOMPARE(sim->requests().size(), ok ? 1 : 3);
    if (ok) {
        // A passing answer is stored whole, minus its SYN bytes.
        QCOMPARE(answerText(link), QByteArray(raw).replace('\x16', QByteArray()));
        QCOMPARE(link.count, answerText(link).size());
        QCOMPARE(link.resultCode(), code);
    }
}

void TestLink::openSetsFixedState()
{
    // A port another program left with flow control and line editing on.
    const QByteArray path = sim->devicePath().toLocal8Bit();
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    const tcflag_t lflags = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
    const tcflag_t iflags = IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK;
    termios t;
    QCOMPARE(tcgetattr(fd, &t), 0);
    t.c_lflag |= lflags;
    t.c_iflag |= iflags;
    t.c_oflag |= OPOST | ONLCR;
    t.c_cflag |= CRTSCTS | CSTOPB;
    QCOMPARE(tcsetattr(fd, TCSANOW, &t), 0);
    // Reading the settings back shows the pseudo-terminal kept these flags, so the checks below
    // are meaningful.
    QCOMPARE(tcgetattr(fd, &t), 0);
    QCOMPARE(t.c_lflag & lflags, lflags);
    QCOMPARE(t.c_iflag & iflags, iflags);
    QVERIFY(t.c_cflag & CRTSCTS);

    // Raw, 8 data bits, no parity, one stop bit, no flow control.
    auto checkFixedState = [fd, lflags, iflags](speed_t speed) {
        termios now;
        QCOMPARE(tcgetattr(fd, &now), 0);
        QCOMPARE(now.c_lflag & lflags, tcflag_t(0));
        QCOMPARE(now.c_iflag & iflags, tcflag_t(0));
        QCOMPARE(now.c_oflag & OPOST, tcflag_t(0));
        QCOMPARE(now.c_cflag & (CRTSCTS | CSTOPB | PARENB), tcflag_t(0));
        QCOMPARE(now.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(cfgetospeed(&now), speed);
    };
    WSerial link;
    // Open alone already puts the port into raw mode at 19200 baud.
    QVERIFY(link.open(path.constData()));
    const auto closeLink = qScopeGuard([&link] { link.close(); });
    checkFixedState(B19200);
    // A failed QCOMPARE inside the lambda returns only from the lambda, so the test has to check
    // for failure here to stop.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(link.configure(115200, 8, 1, 0, 0));
    checkFixedState(B115200);
    if (QTest::currentTestFailed())
        return;

    // Line editing, XON/XOFF and CR translation would eat or change these.
    const QByteArray answer = SimTerminal::answerFrame(0x20, CmdParam, "1,\r\n\x11\x13\x7f\x15\x1a", 0);
    sim->addFault({Fault::Raw, 0, QByteArray(), -1, answer});
    QVERIFY(link.transact(CmdParam, "R1"));
    QCOMPARE(answerText(link), answer);
}

void TestLink::exclusiveOpen()
{
    const QByteArray path = sim->devicePath().toLocal8Bit();
    MSerial first;
    QVERIFY(first.open(path.constData()));
    // savedDcb is copied after the first open; the refused second open must leave it unchanged.
    const DCB dcb = savedDcb;

    MSerial second;
    QVERIFY(!second.open(path.constData()));
    QVERIFY(std::memcmp(&dcb, &savedDcb, sizeof dcb) == 0);

    // A child process tries the same port and exits with 0 only if its open is refused.
    const pid_t child = fork();
    if (child == 0) {
        MSerial other;
        // _exit ends the child without running the parent's exit handlers or Qt cleanup.
        _exit(other.open(path.constData()) ? 1 : 0);
    }
    int status = -1;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "another process opened the port");

    first.close();
    // Once the first handle is closed, the port can be opened again.
    QVERIFY(second.open(path.constData()));
    second.close();
    // A handle that was closed is refused, not reused.
    second.close();
    char byte;
    QCOMPARE(second.read(&byte, 1, 1000), 0);
}

void TestLink::termiosRestoredOnClose()
{
    // A port set up unlike the link's own state.
    const QByteArray path = sim->devicePath().toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios before;
    QCOMPARE(tcgetattr(fd, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    before.c_cflag |= CSTOPB | CRTSCTS;
    before.c_iflag |= IXON | ICRNL;
    cfsetispeed(&before, B2400);
    cfsetospeed(&before, B2400);
    QCOMPARE(tcsetattr(fd, TCSANOW, &before), 0);
    // Reading the settings back gives the state the pseudo-terminal actually holds, which close
    // must restore.
    QCOMPARE(tcgetattr(fd, &before), 0);

    WSerial link;
    QVERIFY(link.open(path.constData()));
    // Flow control 2 is software flow control, which changes the input flags as well.
    QVERIFY(link.configure(115200, 8, 1, 0, 2));
    termios during;
    QCOMPARE(tcgetattr(fd, &during), 0);
    QVERIFY(!(during.c_lflag & (ICANON | ECHO)));
    QVERIFY(!(during.c_iflag & ICRNL));
    link.close();

    termios after;
    QCOMPARE(tcgetattr(fd, &after), 0);
    ::close(fd);
    // Every flag word, the speed and all control characters must match the saved state.
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_oflag, before.c_oflag);
    QCOMPARE(after.c_cflag, before.c_cflag);
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QVERIFY(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0);
}

void TestLink::configureTable_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flowControl");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<bool>("hardware");
    QTest::addColumn<bool>("software");

    QTest::newRow("115200") << 115200 << 1 << 0 << int(B115200) << false << false << false;
    QTest::newRow("300") << 300 << 1 << 0 << int(B300) << false << false << false;
    // Rates without a termios constant, and negative rates, fall back to 19200.
    QTest::newRow("14400 gives 19200") << 14400 << 1 << 0 << int(B19200) << false << false << false;
    QTest::newRow("28800 gives 19200") << 28800 << 1 << 0 << int(B19200) << false << false << false;
    QTest::newRow("negative gives 19200") << -9600 << 1 << 0 << int(B19200) << false << false << false;
    QTest::newRow("two stop bits") << 9600 << 2 << 0 << int(B9600) << true << false << false;
    // Stop bit values other than 2 give one stop bit. Flow control 1 is hardware and 2 is XON/XOFF
    // in both directions; any other value gives none.
    QTest::newRow("zero stop bits give one") << 9600 << 0 << 0 << int(B9600) << false << false << false;
    QTest::newRow("hardware flow control") << 9600 << 1 << 1 << int(B9600) << false << true << false;
    QTest::newRow("software flow control") << 9600 << 1 << 2 << int(B9600) << false << false << true;
    QTest::newRow("unknown flow control") << 9600 << 1 << 3 << int(B9600) << false << false << false;
}

void TestLink::configureTable()
{
    QFETCH(int, baudRate);
    QFETCH(int, stopBits);
    QFETCH(int, flowControl);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);
    QFETCH(bool, hardware);
    QFETCH(bool, software);

    const QByteArray path = sim->devicePath().toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    WSerial link;
    QVERIFY(link.open(path.constData()));
    // Data bits and parity cannot be seen here: a pseudo-terminal always
    // reports 8 data bits and no parity.
    QVERIFY(link.configure(baudRate, 5, static_cast<unsigned char>(stopBits), 3,
                           static_cast<unsigned char>(flowControl)));
    termios t;
    // The settings are read through a second descriptor while the link still holds the port open.
    QCOMPARE(tcgetattr(fd, &t), 0);
    link.close();
    ::close(fd);

    QCOMPARE(int(cfgetospeed(&t)), speed);
    QCOMPARE(bool(t.c_cflag & CSTOPB), twoStopBits);
    QCOMPARE(bool(t.c_cflag & CRTSCTS), hardware);
    QCOMPARE(bool(t.c_iflag & IXON), software);
    QCOMPARE(bool(t.c_iflag & IXOFF), software);
    if (software) {
        // Software flow control sets the start and stop characters to XON 0x11 and XOFF 0x13.
        QCOMPARE(int(t.c_cc[VSTART]), 0x11);
        QCOMPARE(int(t.c_cc[VSTOP]), 0x13);
    }
}

void TestLink::lineSettings_data()
{
    // Byte size and parity, which a pseudo-terminal does not keep.
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("parityBits");
    // Parity 1 is odd and 2 is even; 5 or 6 data bits give 8, and parity 3 or 4 gives none.
    QTest::newRow("8 none") << 8 << 0 << int(CS8) << 0;
    QTest::newRow("7 odd") << 7 << 1 << int(CS7) << int(PARENB | PARODD);
    QTest::newRow("7 even") << 7 << 2 << int(CS7) << int(PARENB);
    QTest::newRow("5 data bits give 8") << 5 << 0 << int(CS8) << 0;
    QTest::newRow("6 data bits give 8") << 6 << 0 << int(CS8) << 0;
    QTest::newRow("parity 3 gives none") << 8 << 3 << int(CS8) << 0;
    QTest::newRow("parity 4 gives none") << 8 << 4 << int(CS8) << 0;
}

void TestLink::lineSettings()
{
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, size);
    QFETCH(int, parityBits);
    DCB dcb;
    // A zeroed DCB at 9600 baud with 8 bits is the base that applyLineSettings changes.
    std::memset(&dcb, 0, sizeof dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    applyLineSettings(&dcb, 9600, static_cast<unsigned char>(dataBits), 1,
                      static_cast<unsigned char>(parity), 0);
    termios t;
    std::memset(&t, 0, sizeof t);
    // Starting from CS5 with every parity bit set shows that dcbToTermios clears whatever does not
    // apply.
    t.c_cflag = CS5 | PARENB | PARODD | CMSPAR;
    QVERIFY(dcbToTermios(dcb, &t));
    QCOMPARE(int(t.c_cflag & CSIZE), size);
    if (parityBits == 0)
        QVERIFY(!(t.c_cflag & PARENB));
    else
        QCOMPARE(int(t.c_cflag & (PARENB | PARODD | CMSPAR)), parityBits);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which supplies the event loop the
// timer tests need.
QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
