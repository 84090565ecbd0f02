#ifndef SIMTERMINAL_H
#define SIMTERMINAL_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <thread>

// A simulated terminal behind a pseudo-terminal: the tool opens devicePath()
// as its port. It answers parameter reads and writes, login, modem tests and
// memory reads on a thread of its own, records every request frame and can
// be told to misbehave.
class SimTerminal
{
public:
    struct Fault
    {
        enum Kind {
            Silent,      // no answer
            SynBefore,   // count SYN bytes, then the answer
            SynInside,   // the answer with count SYN bytes after its fifth byte
            SynForever,  // SYN bytes until the next request or clearFaults()
            BadChecksum, // the answer with a wrong checksum
            OtherEcho,   // a valid answer echoing command count
            ResultCode,  // the answer with result code count
            CutShort,    // the first count bytes of the answer
            TooLong,     // count bytes of '7' and no 0x03
            ZeroByte,    // the answer with a zero byte among its data
            HangUp,      // close the pseudo-terminal
            Raw,         // the bytes of raw instead of an answer
            // Memory reads (command 160):
            OtherAddress, // the block repeats its address plus count
            ShortBlock,   // only the first count digits of the block
            LongBlock,    // count digits "E" after the block
            BadDigit,     // digit number count of the block is a "G"
            SynSlow,      // one SYN byte every count ms until the next request
            SynPaced,     // SYN bytes for count ms before each byte of the answer
        };
        Fault(Kind kind, int count = 0, const QByteArray &match = QByteArray(), int times = -1,
              const QByteArray &raw = QByteArray())
            : kind(kind), count(count), match(match), times(times), raw(raw)
        {
        }

        Kind kind;
        int count;
        QByteArray match; // request data it applies to; empty: every request
        int times;        // number of requests it applies to; -1: all
        QByteArray raw;
    };

    SimTerminal();
    ~SimTerminal();
    SimTerminal(const SimTerminal &) = delete;
    SimTerminal &operator=(const SimTerminal &) = delete;

    QString devicePath() const;
    bool isOpen() const;

    // Parameters 1 to 30 in device form.
    QByteArray param(int number) const;
    void setParam(int number, const QByteArray &value);
    // With a password set, parameter writes need a login first.
    void setPassword(const QByteArray &password);
    // The bytes of memory 'P', 'X' or 'C'.
    void setMemory(char letter, const QByteArray &bytes);

    void addFault(const Fault &fault);
    void clearFaults();

    QList<QByteArray> requests() const;
    QList<QByteArray> requestData() const;
    QList<uchar> requestCommands() const;
    void clearRequests();

    static QByteArray checksum(const QByteArray &bytes);
    static QByteArray answerFrame(uchar sequence, uchar command, const QByteArray &data, int code);

private:
    void serve();
    void handleFrame(const QByteArray &frame);
    QByteArray answerTo(uchar command, const QByteArray &data, int *code);
    void send(const QByteArray &bytes);
    void hangUp();

    mutable std::mutex lock;
    std::thread worker;
    bool stopping = false;
    bool synStream = false;
    int synGapMs = 0; // SYN stream: 0 a burst every ms, else one byte every synGapMs
    int master = -1;
    int slave = -1;
    QString path;

    QByteArray params[30];
    QByteArray pass;
    bool authorised = false;
    QByteArray memories[3];
    QList<Fault> faults;
    QList<QByteArray> frames;
};

#endif
