#ifndef WSERIAL_H
#define WSERIAL_H

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include "mserial.h"

// Link errors, held in WSerial::error.
enum {
    ErrTimeout = 0x100,  // no byte within one second, or cancelled
    ErrSyns = 0x101,     // the terminal sent SYN bytes without end
    ErrFrame = 0x102,    // the answer does not end with 0x03
    ErrChecksum = 0x103, // checksum mismatch
};

// Device command numbers.
enum {
    CmdParam = 150,
    CmdLogin = 151,
    CmdModemTest = 152,
    CmdReadMemory = 160,
};

// Texts of the result codes 0 to 9.
extern const QStringList resultText;

// Sequence byte of the last frame sent, shared by every link object.
extern unsigned char frameSequence;

// Waits ms milliseconds in ten slices, processing events after each.
void delay(int ms);

// The link to the terminal: request frames, verified answers, transactions.
class WSerial : public QObject, public MSerial
{
    Q_OBJECT

public:
    explicit WSerial(QObject *parent = nullptr);

    char buf[1000];
    int count;
    int error;
    bool cancelled;
    // How long SYN bytes may go on without an answer before an attempt ends
    // with ErrSyns. The tool keeps the default; tests shorten it.
    int synTimeoutMs;

    bool transact(unsigned char command, const QString &data);
    int resultCode();
    bool login(const QString &password);

    void sendFrame(unsigned char command, const QString &data);
    static unsigned char nextSequence();
    static QByteArray checksum(const QByteArray &bytes);
    bool checkAnswer();

signals:
    void synCount(int count);

private slots:
    void cancel();
};

#endif
