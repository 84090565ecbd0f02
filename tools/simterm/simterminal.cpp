/*
 * Simulates the terminal on a pseudo-terminal: a worker thread reads the master end, assembles
 * request frames from an SOH to an ETX where the length byte agrees, and hands each to
 * handleFrame. handleFrame records the frame, picks the first applicable fault, checks the
 * checksum, and then either answers through answerTo (parameters, login, modem test, memory reads)
 * or misbehaves as the fault says. One mutex guards the parameters, memories, faults, recorded
 * frames, descriptors and SYN stream state, which the worker and the caller's thread share. The
 * destructor raises stopping, joins the worker and only then closes the pty.
 */
#include "simterminal.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char SOH = 0x01, ETX = 0x03, EOT = 0x04, ENQ = 0x05, SYN = 0x16;
const uchar CmdParam = 150, CmdLogin = 151, CmdModemTest = 152, CmdReadMemory = 160;
const int PasswordParam = 25;

// Result codes of the terminal.
enum { Ok = 0, NotAuthorized = 2, WrongPassword = 3, InvalidCommand = 4, InvalidParameter = 5,
       SyntaxError = 6, EndOfMemory = 7 };

// Device form of the terminal's factory settings.
const char *const defaults[30] = {
    "KV-1.07", "01-01-26 00:00:00", "", "0", "", "", "1", "", "", "", "", "", "", "0", "0",
    "", "4", "4", "", "", "", "", "0", "0", "", "0", "", "", "", "8",
};

const char memoryLetters[3] = {'P', 'X', 'C'};
const int memorySizes[3] = {4096, 1024, 300};

int memoryIndex(char letter)
{
    for (int i = 0; i < 3; ++i) {
        if (memoryLetters[i] == letter)
            return i;
    }
    return -1;
}

// The DATA of a request frame: between the command byte and the 0x05 before
// the checksum.
// A memory answer ("address,digits") changed by one of the memory faults.
QByteArray alterBlock(QByteArray payload, SimTerminal::Fault::Kind kind, int count)
{
    typedef SimTerminal::Fault Fault;
    // Answers without a comma, such as error answers with empty data, come back unchanged, as do
    // kinds not listed below.
    const int comma = payload.indexOf(',');
    if (comma < 0)
        return payload;
    switch (kind) {
    case Fault::OtherAddress: {
        // OtherAddress shifts the echoed address by count: "00000020" with count 32 becomes
        // "00000040", the digits left alone.
        const uint address = payload.left(comma).toUInt(nullptr, 16) + static_cast<uint>(count);
        return QByteArray::number(address, 16).toUpper().rightJustified(8, '0') + payload.mid(comma);
    }
    case Fault::ShortBlock:
        // ShortBlock keeps count hex digits, so count 10 leaves 5 of the 32 bytes.
        return payload.left(comma + 1 + count);
    case Fault::LongBlock:
        return payload + QByteArray(count, 'E');
    case Fault::BadDigit:
        // The 'G' is placed only when the block reaches digit count.
        if (comma + 1 + count < payload.size())
            payload[comma + 1 + count] = 'G';
        return payload;
    default:
        return payload;
    }
}

// A frame is SOH, LEN, sequence, command, DATA, 0x05, four checksum digits, 0x03; DATA starts at
// index 4, and the four bytes before it plus the six after it make the 10 dropped.
QByteArray frameData(const QByteArray &frame)
{
    return frame.size() >= 10 ? frame.mid(4, frame.size() - 10) : QByteArray();
}

// Six 0x80 bytes with the code's low seven bits in the fourth, so code 7 puts 0x87 there.
QByteArray status(int code)
{
    QByteArray s(6, '\x80');
    s[3] = static_cast<char>(0x80 | (code & 0x7F));
    return s;
}

QByteArray frame(uchar sequence, uchar command, const QByteArray &payload)
{
    QByteArray body;
    body += static_cast<char>(sequence);
    body += static_cast<char>(command);
    body += payload;
    body += ENQ;
    QByteArray out;
    out += SOH;
    // LEN is body size plus one plus 0x20, modulo 256: an empty payload gives a 3-byte body, LEN
    // 0x24 and a 10-byte frame, the same relation serve checks.
    out += static_cast<char>((body.size() + 1 + 0x20) & 0xFF);
    out += body;
    out += SimTerminal::checksum(out);
    out += ETX;
    return out;
}

} // namespace

SimTerminal::SimTerminal()
{
    for (int i = 0; i < 30; ++i)
        params[i] = defaults[i];
    for (int m = 0; m < 3; ++m) {
        memories[m].resize(memorySizes[m]);
        for (int i = 0; i < memorySizes[m]; ++i)
            memories[m][i] = static_cast<char>((i * 7 + m * 31) & 0xFF);
    }

    char name[128];
    // On failure both descriptors stay -1, isOpen reports false and no worker starts.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    path = QString::fromLocal8Bit(name);
    termios t;
    for (int fd : {master, slave}) {
        if (tcgetattr(fd, &t) == 0) {
            // Raw mode keeps the line discipline from acting on bytes such as 0x03 and 0x04 or
            // rewriting line ends, which the framing depends on.
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // With a non-blocking master, serve's reads and send's writes return EAGAIN instead of
    // stalling the worker.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    worker = std::thread(&SimTerminal::serve, this);
}

SimTerminal::~SimTerminal()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // serve checks this each pass, within 20 ms when no SYN stream runs, so the join returns;
        // the pty is closed only after the worker has stopped.
        stopping = true;
    }
    if (worker.joinable())
        worker.join();
    hangUp();
}

QString SimTerminal::devicePath() const
{
    // path is written only in the constructor before the worker starts, so it is read without the
    // lock.
    return path;
}

bool SimTerminal::isOpen() const
{
    std::lock_guard<std::mutex> guard(lock);
    return master >= 0;
}

QByteArray SimTerminal::param(int number) const
{
    std::lock_guard<std::mutex> guard(lock);
    return number >= 1 && number <= 30 ? params[number - 1] : QByteArray();
}

void SimTerminal::setParam(int number, const QByteArray &value)
{
    std::lock_guard<std::mutex> guard(lock);
    if (number >= 1 && number <= 30)
        params[number - 1] = value;
}

void SimTerminal::setPassword(const QByteArray &password)
{
    // Parameter 25 can never be read back, and once non-empty it makes parameter writes need a
    // login.
    setParam(PasswordParam, password);
}

void SimTerminal::setMemory(char letter, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    const int m = memoryIndex(letter);
    if (m >= 0)
        memories[m] = bytes;
}

void SimTerminal::addFault(const Fault &fault)
{
    std::lock_guard<std::mutex> guard(lock);
    faults.append(fault);
}

void SimTerminal::clearFaults()
{
    std::lock_guard<std::mutex> guard(lock);
    faults.clear();
    // A SynForever or SynSlow stream would otherwise keep running until the next request frame.
    synStream = false;
}

QList<QByteArray> SimTerminal::requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return frames;
}

QList<QByteArray> SimTerminal::requestData() const
{
    std::lock_guard<std::mutex> guard(lock);
    QList<QByteArray> data;
    for (const QByteArray &f : frames)
        data << frameData(f);
    return data;
}

QList<uchar> SimTerminal::requestCommands() const
{
    std::lock_guard<std::mutex> guard(lock);
    QList<uchar> commands;
    for (const QByteArray &f : frames)
        commands << (f.size() > 3 ? static_cast<uchar>(f[3]) : uchar(0));
    return commands;
}

void SimTerminal::clearRequests()
{
    std::lock_guard<std::mutex> guard(lock);
    frames.clear();
}

QByteArray SimTerminal::checksum(const QByteArray &bytes)
{
    // Sums every byte after the first and writes the low 16 bits as four digits 0x30 + nibble, so
    // nibbles above 9 become ':' to '?': a sum of 0x1A3 gives "01:3".
    unsigned sum = 0;
    for (int i = 1; i < bytes.size(); ++i)
        sum += static_cast<uchar>(bytes[i]);
    QByteArray digits(4, '0');
    for (int i = 3; i >= 0; --i, sum >>= 4)
        digits[i] = static_cast<char>(0x30 + (sum & 0xF));
    return digits;
}

QByteArray SimTerminal::answerFrame(uchar sequence, uchar command, const QByteArray &data, int code)
{
    return frame(sequence, command, data + EOT + status(code));
}

void SimTerminal::serve()
{
    QByteArray pending;
    bool inFrame = false;
    for (;;) {
        int fd;
        bool syns;
        int gap;
        {
            // Settings are copied under the lock and released before poll, so callers are not held
            // up by the wait.
            std::lock_guard<std::mutex> guard(lock);
            if (stopping || master < 0)
                return;
            fd = master;
            syns = synStream;
            gap = synGapMs;
        }
        pollfd p = {fd, POLLIN, 0};
        // While a SYN stream runs, a short burst goes out every millisecond
        // (or one byte every gap ms).
        const int ready = poll(&p, 1, syns ? (gap > 0 ? gap : 1) : 20);
        if (ready < 0 && errno != EINTR)
            return;
        // On a timeout during a SYN stream a burst of four SYNs goes out, or one when a gap is
        // set; without a stream the 20 ms wait only lets stopping be noticed.
        if (ready <= 0 || !(p.revents & POLLIN)) {
            if (syns)
                send(QByteArray(gap > 0 ? 1 : 4, SYN));
            continue;
        }
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (!inFrame) {
                // Bytes between frames are dropped; an SOH inside a frame is kept as data.
                if (c != SOH)
                    continue;
                inFrame = true;
                pending.clear();
            }
            pending += c;
            // A 0x03 ends the frame only where LEN says it ends (LEN counts
            // modulo 256, so longer frames are tried too).
            if (c == ETX && pending.size() >= 10
                && ((pending.size() - 10 + 0x24) & 0xFF) == static_cast<uchar>(pending[1])) {
                inFrame = false;
                handleFrame(pending);
            } else if (pending.size() > 4096) {
                inFrame = false;
            }
        }
    }
}

void SimTerminal::handleFrame(const QByteArray &request)
{
    Fault fault{Fault::Raw};
    bool faulty = false;
    const QByteArray data = frameData(request);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Any new request ends a running SYN stream.
        synStream = false;
        frames.append(request);
        for (int i = 0; i < faults.size(); ++i) {
            Fault &f = faults[i];
            // A fault applies while times is non-zero and its match is empty or equals the DATA;
            // negative times are never counted down, so such a fault applies to every frame.
            if (f.times == 0 || (!f.match.isEmpty() && f.match != data))
                continue;
            if (f.times > 0)
                --f.times;
            fault = f;
            faulty = true;
            break;
        }
    }

    // A request with a bad checksum goes unanswered.
    if (request.size() < 10
        || checksum(request.left(request.size() - 5)) != request.mid(request.size() - 5, 4))
        return;

    const uchar sequence = static_cast<uchar>(request[2]);
    const uchar command = static_cast<uchar>(request[3]);
    // A frame with a bad checksum has already used one of a fault's times. HangUp, Silent, Raw and
    // TooLong end the exchange without a normal answer.
    if (faulty && fault.kind == Fault::HangUp) {
        hangUp();
        return;
    }
    if (faulty && fault.kind == Fault::Silent)
        return;
    if (faulty && fault.kind == Fault::Raw) {
        send(fault.raw);
        return;
    }
    if (faulty && fault.kind == Fault::TooLong) {
        send(QByteArray(fault.count, '7'));
        return;
    }
    if (faulty && (fault.kind == Fault::SynForever || fault.kind == Fault::SynSlow)) {
        std::lock_guard<std::mutex> guard(lock);
        synStream = true;
        // SynSlow sends one SYN every count ms (at least 1); SynForever sends four each
        // millisecond, both until the next request.
        synGapMs = fault.kind == Fault::SynSlow ? qMax(fault.count, 1) : 0;
        return;
    }

    int code = Ok;
    // answerTo runs even for faulty frames, so a P write still takes effect under every fault that
    // follows.
    QByteArray payload = answerTo(command, data, &code);
    // Every fault on a memory read passes through alterBlock; kinds it does not handle leave the
    // block as it is.
    if (faulty && command == CmdReadMemory)
        payload = alterBlock(payload, fault.kind, fault.count);
    if (faulty && fault.kind == Fault::ResultCode)
        code = fault.count;
    const uchar echo = faulty && fault.kind == Fault::OtherEcho ? static_cast<uchar>(fault.count) : command;
    QByteArray answer = answerFrame(sequence, echo, payload, code);

    if (faulty) {
        switch (fault.kind) {
        case Fault::SynBefore:
            // The checksum is already computed, so SYNs added here are outside it.
            answer.prepend(QByteArray(fault.count, SYN));
            break;
        case Fault::SynInside:
            // Index 5 lies after SOH, LEN, sequence, command and the first DATA byte.
            answer.insert(5, QByteArray(fault.count, SYN));
            break;
        case Fault::BadChecksum: {
            const int last = answer.size() - 2;
            // Alters the last checksum digit, just before the 0x03: '0' becomes '1', anything else
            // '0'.
            answer[last] = static_cast<char>(answer[last] == '0' ? '1' : '0');
            break;
        }
        case Fault::CutShort:
            answer.truncate(fault.count);
            break;
        case Fault::ZeroByte:
            // Index 4 is the first DATA byte, or the EOT when the answer carries no data.
            answer[4] = '\0';
            break;
        case Fault::SynPaced:
            // Each answer byte follows count ms of four-SYN bursts about every millisecond; this
            // runs on the worker, so no input is read meanwhile and stopping waits for it.
            for (const char byte : answer) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.count);
                while (std::chrono::steady_clock::now() < end) {
                    send(QByteArray(4, SYN));
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                send(QByteArray(1, byte));
            }
            return;
        default:
            break;
        }
    }
    send(answer);
}

QByteArray SimTerminal::answerTo(uchar command, const QByteArray &data, int *code)
{
    std::lock_guard<std::mutex> guard(lock);
    switch (command) {
    case CmdParam: {
        if (data.size() < 2 || (data[0] != 'R' && data[0] != 'P')) {
            *code = SyntaxError;
            return QByteArray();
        }
        const int comma = data.indexOf(',');
        bool ok = false;
        // The number lies between the letter and an optional comma: "P5,abc" gives 5, "R21" gives
        // 21.
        const int number = data.mid(1, comma < 0 ? -1 : comma - 1).toInt(&ok);
        if (!ok || number < 1 || number > 30) {
            *code = InvalidParameter;
            return QByteArray();
        }
        if (data[0] == 'R') {
            // Reading the password is refused even when it is empty.
            if (number == PasswordParam) {
                *code = NotAuthorized;
                return QByteArray();
            }
            return QByteArray::number(number) + ',' + params[number - 1];
        }
        if (comma < 0) {
            *code = SyntaxError;
            return QByteArray();
        }
        // A login is needed only while a password is set; the password parameter itself can be
        // written this way.
        if (!params[PasswordParam - 1].isEmpty() && !authorised) {
            *code = NotAuthorized;
            return QByteArray();
        }
        params[number - 1] = data.mid(comma + 1);
        return QByteArray::number(number) + ',' + params[number - 1];
    }
    case CmdLogin:
        // A failed login withdraws an earlier one; with an empty password an empty login succeeds.
        authorised = data == params[PasswordParam - 1];
        *code = authorised ? Ok : WrongPassword;
        return QByteArray();
    case CmdModemTest:
        if (data == "S")
            return "SIM READY";
        if (data == "Q")
            return "+CSQ: 17,0";
        if (data == "I")
            return "IMEI:356938035643809 IMSI:250991234567890";
        *code = InvalidParameter;
        return QByteArray();
    case CmdReadMemory: {
        // DATA must be a letter and eight hex digits: "P00000020" answers "00000020," plus 64
        // upper-case digits for the 32 bytes from 0x20.
        const int m = data.size() == 9 ? memoryIndex(data[0]) : -1;
        bool ok = false;
        const uint address = data.mid(1).toUInt(&ok, 16);
        if (m < 0 || !ok) {
            *code = InvalidParameter;
            return QByteArray();
        }
        if (address >= static_cast<uint>(memories[m].size())) {
            *code = EndOfMemory;
            return QByteArray();
        }
        // Near the end fewer bytes return: in 300-byte C memory address 0x120 yields 12 bytes, 24
        // digits.
        return data.mid(1) + ',' + memories[m].mid(static_cast<int>(address), 32).toHex().toUpper();
    }
    default:
        *code = InvalidCommand;
        return QByteArray();
    }
}

void SimTerminal::send(const QByteArray &bytes)
{
    int fd;
    {
        // The lock covers only reading the descriptor, so a long write does not block callers.
        std::lock_guard<std::mutex> guard(lock);
        fd = master;
    }
    int done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p = {fd, POLLOUT, 0};
            // A full buffer is waited on for up to a second, after which the remaining bytes are
            // dropped.
            if (poll(&p, 1, 1000) <= 0)
                return;
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

void SimTerminal::hangUp()
{
    std::lock_guard<std::mutex> guard(lock);
    if (master >= 0)
        ::close(master);
    if (slave >= 0)
        ::close(slave);
    // With both at -1 a second call does nothing, serve returns on its next pass and isOpen
    // reports false.
    master = slave = -1;
    synStream = false;
}
