#ifndef MSERIAL_H
#define MSERIAL_H

#include "commtypes.h"

class QTextStream;

// One serial port: opened exclusively by path, its previous state saved and
// put back on close, one-byte reads with a total timeout.
class MSerial
{
public:
    MSerial();

    HANDLE handle;
    QTextStream *traceFile;
    int traceColumn;
    bool traceNewLine;
    bool offline;

    bool open(const char *device);
    bool configure(int baudRate, unsigned char dataBits, unsigned char stopBits,
                   unsigned char parity, unsigned char flowControl);
    int read(char *buffer, int count, unsigned timeoutUs);
    void write(const char *data, int count);
    void purge();
    void close();

private:
    void trace(const char *format, unsigned char byte, bool input);
};

// The four line settings and the flow control that configure puts in a DCB:
// rates outside the usual ten give 19200, data bits other than 7 give 8.
void applyLineSettings(DCB *dcb, int baudRate, unsigned char dataBits, unsigned char stopBits,
                       unsigned char parity, unsigned char flowControl);

// The state the last open found on its port, written back by close.
extern DCB savedDcb;
extern COMMTIMEOUTS savedTimeouts;

#endif
