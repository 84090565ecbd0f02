#include "commapi.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

static_assert(sizeof(termios) <= sizeof(DCB::tio), "a DCB holds a termios record");

namespace {

// Bytes taken from the line but not yet read, like a driver's receive queue:
// one system call fetches what has arrived, reads of one byte are served
// from here. A handle is used by one thread at a time.
struct InQueue
{
    char data[1040];
    int head = 0;
    int tail = 0;
};

struct CommPort
{
    int fd;
    COMMTIMEOUTS timeouts;
    std::shared_ptr<InQueue> in;
};

std::mutex portsLock;
std::map<HANDLE, CommPort> ports;
HANDLE lastHandle = 0;

// The port of a handle; -1 in fd when the handle is not open.
CommPort port(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(portsLock);
    const auto it = ports.find(handle);
    return it == ports.end() ? CommPort{-1, {}, nullptr} : it->second;
}

const DWORD MaxDword = 0xFFFFFFFFu;

// A write that makes no progress for this long (flow control held off by a
// device that is gone) gives up; the missing answer then shows as a timeout.
const int WriteStallMs = 5000;
// Beyond the wire time, how long a written frame may take to leave.
const int DrainMarginMs = 100;

struct Speed
{
    DWORD rate;
    speed_t code;
};

const Speed speeds[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
    {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000}, {0, B0},
};

bool speedCode(DWORD rate, speed_t *code)
{
    for (const Speed &s : speeds) {
        if (s.rate == rate) {
            *code = s.code;
            return true;
        }
    }
    return false;
}

DWORD speedRate(speed_t code)
{
    for (const Speed &s : speeds) {
        if (s.code == code)
            return s.rate;
    }
    return 0;
}

long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The time one character takes on the line at the port's speed, with start,
// data, parity and stop bits, in microseconds (0 when the speed is unknown).
long long charTimeUs(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return 0;
    const DWORD rate = speedRate(cfgetospeed(&t));
    if (rate == 0)
        return 0;
    const tcflag_t size = t.c_cflag & CSIZE;
    const int bits = 1 + (size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8)
                     + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    return (bits * 1000000LL + rate - 1) / rate;
}

// Waits until the output queue is empty, as a write on the original platform
// returned once its bytes had left; at most the bytes' wire time plus a
// margin, so flow control held off cannot keep it waiting.
void drainOutput(int fd, DWORD count)
{
    const long long perChar = charTimeUs(fd);
    const long long deadline = nowMs() + (count * perChar + 999) / 1000 + DrainMarginMs;
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return;
        const long long left = deadline - nowMs();
        if (left <= 0)
            return;
        const long long wait = std::min(left, std::max(1LL, (queued * perChar + 999) / 1000));
        const timespec ts = {static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000};
        nanosleep(&ts, nullptr);
    }
}

void setModemLine(int fd, int line, bool on)
{
    // Pseudo-terminals have no modem lines and refuse this; that is fine.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

// The path CreateFileA opens for a port name.
std::string commDevicePath(const char *fileName)
{
    std::string name = fileName ? fileName : "";
    if (name.compare(0, 4, "\\\\.\\") == 0)
        name.erase(0, 4);
    if (!name.empty() && name[0] == '/')
        return name;
    if (name.size() > 3 && strncasecmp(name.c_str(), "COM", 3) == 0
        && name.find_first_not_of("0123456789", 3) == std::string::npos && name[3] != '0') {
        const long number = std::strtol(name.c_str() + 3, nullptr, 10);
        if (number >= 1 && number <= 256)
            return "/dev/ttyS" + std::to_string(number - 1);
    }
    return "/dev/" + name;
}

} // namespace

HANDLE CreateFileA(const char *fileName, DWORD, DWORD, void *, DWORD, DWORD, HANDLE)
{
    // Always exclusive: flock keeps out every other open through this layer,
    // TIOCEXCL other programs.
    const std::string path = commDevicePath(fileName);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    termios t;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    ioctl(fd, TIOCEXCL);
    std::lock_guard<std::mutex> lock(portsLock);
    ports[++lastHandle] = CommPort{fd, {0, 0, 0, 0, 0}, std::make_shared<InQueue>()};
    return lastHandle;
}

BOOL CloseHandle(HANDLE handle)
{
    int fd;
    {
        std::lock_guard<std::mutex> lock(portsLock);
        const auto it = ports.find(handle);
        if (it == ports.end())
            return FALSE;
        fd = it->second.fd;
        ports.erase(it);
    }
    // Output still held back by flow control would make close wait.
    tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return TRUE;
}

BOOL GetCommState(HANDLE handle, DCB *dcb)
{
    const int fd = port(handle).fd;
    termios t;
    if (fd < 0 || tcgetattr(fd, &t) != 0)
        return FALSE;

    std::memset(dcb, 0, sizeof *dcb);
    dcb->DCBlength = 28;
    dcb->BaudRate = speedRate(cfgetospeed(&t));
    dcb->fBinary = 1;
    dcb->fParity = (t.c_iflag & INPCK) ? 1 : 0;
    const bool rtscts = (t.c_cflag & CRTSCTS) != 0;
    dcb->fOutxCtsFlow = rtscts;
    dcb->fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb->fDtrControl = DTR_CONTROL_ENABLE;
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0) {
        dcb->fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        if (!rtscts)
            dcb->fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    dcb->fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb->fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    switch (t.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        dcb->Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        dcb->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb->StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb->XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb->XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    dcb->hasTermios = true;
    std::memcpy(dcb->tio, &t, sizeof t);
    return TRUE;
}

BOOL SetCommState(HANDLE handle, DCB *dcb)
{
    const int fd = port(handle).fd;
    if (fd < 0)
        return FALSE;
    termios t;
    if (dcb->hasTermios) {
        std::memcpy(&t, dcb->tio, sizeof t);
    } else {
        if (tcgetattr(fd, &t) != 0)
            return FALSE;
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
    }

    if (!dcbToTermios(*dcb, &t) || tcsetattr(fd, TCSANOW, &t) != 0)
        return FALSE;

    const bool rtscts = dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE;
    setModemLine(fd, TIOCM_DTR, dcb->fDtrControl != DTR_CONTROL_DISABLE);
    if (!rtscts)
        setModemLine(fd, TIOCM_RTS, dcb->fRtsControl != RTS_CONTROL_DISABLE);
    return TRUE;
}

bool dcbToTermios(const DCB &dcb, termios *tio)
{
    termios &t = *tio;
    // A state read by GetCommState keeps its own speeds (a rate outside the
    // table included) unless the rate was changed.
    termios saved;
    std::memcpy(&saved, dcb.tio, sizeof saved);
    const bool sameSpeed = dcb.hasTermios && dcb.BaudRate == speedRate(cfgetospeed(&saved));
    speed_t speed;
    if ((!sameSpeed && !speedCode(dcb.BaudRate, &speed)) || dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return false;
    if (!sameSpeed) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }

    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[dcb.ByteSize - 5];

    switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag = (t.c_cflag & ~CMSPAR) | PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag = (t.c_cflag & ~(CMSPAR | PARODD)) | PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: t.c_cflag = (t.c_cflag & ~PARODD) | PARENB | CMSPAR; break;
    default: t.c_cflag &= ~PARENB; break;
    }
    if (dcb.fParity)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~INPCK;

    if (dcb.StopBits == TWOSTOPBITS)
        t.c_cflag |= CSTOPB;
    else
        t.c_cflag &= ~CSTOPB;

    const bool rtscts = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    if (rtscts)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~CRTSCTS;
    t.c_iflag = dcb.fOutX ? (t.c_iflag | IXON) : (t.c_iflag & ~IXON);
    t.c_iflag = dcb.fInX ? (t.c_iflag | IXOFF) : (t.c_iflag & ~IXOFF);
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    return true;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS *timeouts)
{
    std::lock_guard<std::mutex> lock(portsLock);
    const auto it = ports.find(handle);
    if (it == ports.end())
        return FALSE;
    *timeouts = it->second.timeouts;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS *timeouts)
{
    std::lock_guard<std::mutex> lock(portsLock);
    const auto it = ports.find(handle);
    if (it == ports.end())
        return FALSE;
    it->second.timeouts = *timeouts;
    return TRUE;
}

BOOL SetCommMask(HANDLE handle, DWORD)
{
    return port(handle).fd >= 0;
}

BOOL SetupComm(HANDLE handle, DWORD, DWORD)
{
    return port(handle).fd >= 0;
}

BOOL PurgeComm(HANDLE handle, DWORD flags)
{
    const CommPort p = port(handle);
    const int fd = p.fd;
    if (fd < 0)
        return FALSE;
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) {
        p.in->head = p.in->tail = 0;
        tcflush(fd, TCIFLUSH);
    }
    if (flags & (PURGE_TXABORT | PURGE_TXCLEAR))
        tcflush(fd, TCOFLUSH);
    return TRUE;
}

BOOL ReadFile(HANDLE handle, void *buffer, DWORD count, DWORD *countRead, void *)
{
    if (countRead)
        *countRead = 0;
    const CommPort p = port(handle);
    if (p.fd < 0)
        return FALSE;

    // Only total timeouts: all zero waits without limit, an interval of
    // MAXDWORD with no total returns what is there.
    const COMMTIMEOUTS &to = p.timeouts;
    long long deadline = -1;
    if (to.ReadIntervalTimeout == MaxDword && to.ReadTotalTimeoutMultiplier == 0
        && to.ReadTotalTimeoutConstant == 0)
        deadline = nowMs();
    else if (to.ReadTotalTimeoutMultiplier != 0 || to.ReadTotalTimeoutConstant != 0)
        deadline = nowMs() + static_cast<long long>(to.ReadTotalTimeoutMultiplier) * count
                   + to.ReadTotalTimeoutConstant;

    char *out = static_cast<char *>(buffer);
    DWORD done = 0;
    InQueue &in = *p.in;
    // Read what is there first; wait in poll only when nothing is.
    bool signalled = false;
    while (done < count) {
        if (in.head < in.tail) {
            const int n = std::min(in.tail - in.head, static_cast<int>(count - done));
            std::memcpy(out + done, in.data + in.head, static_cast<size_t>(n));
            in.head += n;
            done += static_cast<DWORD>(n);
            continue;
        }
        const ssize_t n = ::read(p.fd, in.data, sizeof in.data);
        if (n > 0) {
            in.head = 0;
            in.tail = static_cast<int>(n);
            signalled = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if ((n < 0 && errno != EAGAIN) || (n == 0 && signalled))
            break; // the other end has gone
        int wait = -1;
        if (deadline >= 0) {
            const long long left = deadline - nowMs();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd pfd = {p.fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(pfd.revents & POLLIN))
            break; // timeout, hang-up or error
        signalled = true;
    }
    if (countRead)
        *countRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void *data, DWORD count, DWORD *countWritten, void *)
{
    if (countWritten)
        *countWritten = 0;
    const int fd = port(handle).fd;
    if (fd < 0)
        return FALSE;
    const char *in = static_cast<const char *>(data);
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, in + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, WriteStallMs) > 0 && (p.revents & POLLOUT))
                continue;
        }
        break;
    }
    drainOutput(fd, done);
    if (countWritten)
        *countWritten = done;
    return done == count;
}
