#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QTimer>

// The application of a fuzz target, on the offscreen platform. While it
// lives, every message box is answered at once, so no input waits for a click.
class FuzzApplication
{
public:
    explicit FuzzApplication(const char *name)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        argv[0] = const_cast<char *>(name);
        app = new QApplication(argc, argv);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->reject();
        });
        closer.start(1);
    }

private:
    int argc = 1;
    char *argv[2] = {nullptr, nullptr};
    QApplication *app;
    QTimer closer;
};

// A property the target holds for every input; a break ends the run.
inline void fuzzCheck(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Fills an answer buffer (WSerial::buf) as a transaction leaves it: the
// input's bytes without SYN bytes, at most the 100 that a transaction stores,
// zeros after them. Returns the number of bytes stored (WSerial::count).
inline int fillAnswer(char *buf, int size, const uint8_t *data, size_t length)
{
    std::memset(buf, 0, size_t(size));
    int count = 0;
    for (size_t i = 0; i < length && count < 100 && count < size - 1; ++i) {
        if (data[i] != 0x16)
            buf[count++] = char(data[i]);
    }
    return count;
}

inline bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

inline int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The data part of an answer: the bytes after the first four, up to the
// first 0x04 or the end of the answer text (its first zero byte).
inline QByteArray dataPart(const char *buf)
{
    const size_t length = std::strlen(buf);
    QByteArray data;
    for (size_t i = 4; i < length && buf[i] != 0x04; ++i)
        data += buf[i];
    return data;
}

// A text of decimal digits only as its number, held at 2^40; -1 for any
// other text, the empty one included.
inline qint64 plainNumber(const QByteArray &text)
{
    if (text.isEmpty())
        return -1;
    qint64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = qMin(n * 10 + (c - '0'), qint64(1) << 40);
    }
    return n;
}

// A text of hexadecimal digits only (any number of leading zeros) as its
// number; -1 when that is above 32 bits, -2 for any other text.
inline qint64 plainHexNumber(const QByteArray &text)
{
    if (text.isEmpty())
        return -2;
    qint64 n = 0;
    for (char c : text) {
        if (!isHexDigit(c))
            return -2;
        n = qMin(n << 4 | hexValue(c), qint64(1) << 40);
    }
    return n > 0xFFFFFFFF ? -1 : n;
}

// Whether a number conversion may still read a text that is not digits
// alone: it holds only digits, blanks, signs and the x of "0x".
inline bool mayReadAsNumber(const QByteArray &text)
{
    for (char c : text) {
        if (!isHexDigit(c) && !std::strchr(" \t\n\v\f\r\xA0+-xX", c))
            return false;
    }
    return !text.isEmpty();
}

#endif
