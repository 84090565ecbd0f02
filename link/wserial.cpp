/*
 * Builds request frames, sends them and reads the answer byte by byte into buf, then checks the
 * answer and parses its result code. transact drives each attempt in order: purge, sendFrame
 * (which clears buf and takes the next value of the shared frameSequence), single-byte reads until
 * ETX, a timeout, a cancel or the byte budget, then checkAnswer. The answer bytes and their number
 * stay in buf and count, and the cause of the last failure stays in error, for resultCode and
 * other callers to read afterwards. The cancel slot only sets a flag, which transact polls between
 * bytes and after its pause.
 */
#include "wserial.h"

#include <cstring>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QWaitCondition>

#include "cp1251.h"

const QStringList resultText = {
    "OK", "Failed.", "Not authorized.", "Incorrect password.", "Invalid command.",
    "Invalid parameter.", "Syntax error.", "Bad value", "---", "",
};

unsigned char frameSequence = 0;

namespace {

const char SOH = 0x01, ETX = 0x03, EOT = 0x04, ENQ = 0x05, SYN = 0x16;

const int Attempts = 3;
const unsigned ByteTimeoutUs = 1000000;
const int ByteBudget = 100;
const int SynReport = 50;

// The answer text: the buffer up to its first zero byte.
QByteArray answerBytes(const char *buf, int size)
{
    const void *zero = std::memchr(buf, 0, size);
    return QByteArray(buf, zero ? static_cast<const char *>(zero) - buf : size);
}

} // namespace

// Waits ten times on a condition that is never signalled, each time for ms/10 milliseconds, so the
// total is rounded down to tens: 105 gives 100 and 9 gives none. Events are still processed ten
// times.
void delay(int ms)
{
    if (ms < 0)
        ms = 0;
    QMutex mutex;
    QWaitCondition never;
    mutex.lock();
    for (int i = 0; i < 10; ++i) {
        never.wait(&mutex, static_cast<unsigned long>(ms / 10));
        QCoreApplication::processEvents();
    }
    mutex.unlock();
}

WSerial::WSerial(QObject *parent)
    : QObject(parent), count(0), error(0), cancelled(false), synTimeoutMs(60000)
{
    std::memset(buf, 0, sizeof buf);
}

// The counter is an unsigned char, so 0xFF plus one wraps to 0 and is then lifted to 0x20.
// Sequence bytes therefore stay within 0x20 to 0xFF.
unsigned char WSerial::nextSequence()
{
    ++frameSequence;
    if (frameSequence < 0x20)
        frameSequence = 0x20;
    return frameSequence;
}

// Index 0 (the SOH) is skipped. The 16-bit sum goes out as four nibbles, most significant first,
// each as 0x30 plus the nibble, so the sum 0x01A3 gives "01:3".
QByteArray WSerial::checksum(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (int i = 1; i < bytes.size(); ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    sum &= 0xFFFF;
    QByteArray digits(4, '0');
    for (int i = 3; i >= 0; --i, sum >>= 4)
        digits[i] = static_cast<char>(0x30 + (sum & 0xF));
    return digits;
}

void WSerial::sendFrame(unsigned char command, const QString &data)
{
    // Clearing first keeps the bytes of an earlier answer from reaching answerBytes, which reads
    // up to the first zero.
    std::memset(buf, 0, sizeof buf);

    QByteArray body;
    body += static_cast<char>(nextSequence());
    body += static_cast<char>(command);
    body += toCp1251(data);
    body += ENQ;

    QByteArray frame;
    frame.reserve(body.size() + 7);
    frame += SOH;
    // LEN is the body size plus one plus 0x20. With empty data the body holds three bytes
    // (sequence, command, ENQ), so LEN is 0x24.
    frame += static_cast<char>((body.size() + 1 + 0x20) & 0xFF);
    frame += body;
    // The checksum covers LEN through ENQ, because checksum skips the leading SOH.
    frame += checksum(frame);
    frame += ETX;
    write(frame.constData(), frame.size());
}

bool WSerial::checkAnswer()
{
    error = 0;
    // A zero byte inside an answer ends the checked text there.
    QByteArray text = answerBytes(buf, sizeof buf);
    if (text.isEmpty() || text.at(text.size() - 1) != ETX) {
        error = ErrFrame;
        return false;
    }
    text.chop(1);
    const QByteArray received = text.right(4);
    if (text.size() >= 4)
        text.chop(4);
    if (received != checksum(text)) {
        error = ErrChecksum;
        return false;
    }
    return true;
}

bool WSerial::transact(unsigned char command, const QString &data)
{
    cancelled = false;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        purge();
        sendFrame(command, data);
        count = 0;
        int budget = 0;
        int syns = 0;
        // Times the current run of SYN bytes; another byte ends the run.
        QElapsedTimer synRun;
        bool complete = false;

        while (budget < ByteBudget) {
            if (read(buf + count, 1, ByteTimeoutUs) == 0) {
                error = ErrTimeout;
                break;
            }
            const char byte = buf[count];
            if (byte == ETX) {
                ++count;
                complete = true;
                break;
            }
            if (byte == SYN) {
                // The SYN slot is zeroed and count is not advanced, so the next byte overwrites
                // that slot and no SYN stays in buf.
                buf[count] = 0;
                // This decrement cancels the increment at the end of the loop, so a SYN costs no
                // budget once at least one byte has been counted.
                if (budget > 0)
                    --budget;
                if (++syns == SynReport) {
                    emit synCount(SynReport);
                    syns = 0;
                }
                // The run's age is checked only when a later SYN arrives. Any other byte resets
                // the run.
                if (!synRun.isValid()) {
                    synRun.start();
                } else if (synRun.hasExpired(synTimeoutMs)) {
                    error = ErrSyns;
                    return false;
                }
            } else {
                ++count;
                synRun.invalidate();
            }
            // Processing events here is what lets the cancel slot run during a transaction. A
            // cancel ends the transaction at once with ErrTimeout, and no further attempt is made.
            QCoreApplication::processEvents();
            if (cancelled) {
                error = ErrTimeout;
                return false;
            }
            ++budget;
        }

        // A failed attempt leaves its cause in error, pauses 100 ms and retries. After three
        // attempts, error holds the cause of the last one.
        if ((complete || budget >= ByteBudget) && checkAnswer())
            return true;
        delay(100);
        // Cancelled during the pause: no further attempt.
        if (cancelled) {
            error = ErrTimeout;
            return false;
        }
    }
    return false;
}

// Status bytes run from the first EOT to the next EOT or to the end of the text. With fewer than
// six the result is 255. Otherwise it is the low seven bits of the fourth status byte:
// "\x04ABC\x85DE" gives 5. A code of 0 becomes 0x100 when the byte at index 4 is 'F'.
int WSerial::resultCode()
{
    const QByteArray text = answerBytes(buf, sizeof buf);
    const int first = text.size() > 4 ? static_cast<unsigned char>(text.at(4)) : -1;
    const int start = text.indexOf(EOT);
    if (start < 0)
        return 255;
    const int end = text.indexOf(EOT, start + 1);
    const QByteArray status = text.mid(start + 1, end < 0 ? -1 : end - start - 1);
    if (status.size() < 6)
        return 255;
    const int code = static_cast<unsigned char>(status.at(3)) & 0x7F;
    if (code == 0 && first == 'F')
        return 0x100;
    return code;
}

bool WSerial::login(const QString &password)
{
    const bool ok = transact(CmdLogin, password);
    // Pauses 100 ms after the login whether or not it succeeded.
    delay(100);
    return ok;
}

void WSerial::cancel()
{
    cancelled = true;
}
