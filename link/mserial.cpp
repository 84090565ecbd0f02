/*
 * Drives one serial port through the comm API, and open must come first. open opens the port
 * exclusively, saves its state and timeouts in the file-level savedDcb and savedTimeouts, and sets
 * 19200 baud, 8 data bits, no parity, one stop bit and no flow control. configure applies the
 * user's line settings, and close puts the saved ones back. read and write trace each byte as hex
 * when traceFile is set, and write and purge do nothing while offline.
 */
#include "mserial.h"

#include "commapi.h"

#include <cstdio>
#include <cstring>

#include <QTextStream>

DCB savedDcb;
COMMTIMEOUTS savedTimeouts;

MSerial::MSerial()
    : handle(0), traceFile(nullptr), traceColumn(0), traceNewLine(false), offline(false)
{
}

bool MSerial::open(const char *device)
{
    HANDLE h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    if (!GetCommState(h, &savedDcb)) {
        CloseHandle(h);
        return false;
    }

    // Zeroed, so hasTermios is false and SetCommState starts from raw mode; savedDcb, read by
    // GetCommState, carries the whole termios record, so close restores it exactly.
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = 28;
    dcb.BaudRate = 19200;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fTXContinueOnXoff = 1;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonLim = 260;
    dcb.XoffLim = 260;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.EofChar = 0x1A;
    if (!SetCommState(h, &dcb)) {
        CloseHandle(h);
        return false;
    }

    if (!GetCommTimeouts(h, &savedTimeouts)) {
        CloseHandle(h);
        return false;
    }
    // A total constant of 1 ms keeps ReadFile from waiting without limit until read sets the real
    // timeout.
    COMMTIMEOUTS timeouts = {0, 0, 1, 0, 0};
    SetCommTimeouts(h, &timeouts);
    SetCommMask(h, EV_RXCHAR);
    SetupComm(h, 1040, 1040);

    handle = h;
    return true;
}

void applyLineSettings(DCB *dcb, int baudRate, unsigned char dataBits, unsigned char stopBits,
                       unsigned char parity, unsigned char flowControl)
{
    // A rate outside this list falls back to 19200; byte size, stop bits and parity fall back to
    // 8, one and none, and parity 1 and 2 match the Odd and Even item indices.
    switch (baudRate) {
    case 300: case 600: case 1200: case 2400: case 4800: case 9600:
    case 19200: case 38400: case 57600: case 115200:
        dcb->BaudRate = static_cast<DWORD>(baudRate);
        break;
    default:
        dcb->BaudRate = 19200;
        break;
    }
    dcb->ByteSize = dataBits == 7 ? 7 : 8;
    dcb->StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb->Parity = parity == 1 ? ODDPARITY : parity == 2 ? EVENPARITY : NOPARITY;

    // 1 hardware (RTS/CTS), 2 software (XON/XOFF), anything else none.
    dcb->fOutxCtsFlow = flowControl == 1;
    dcb->fRtsControl = flowControl == 1 ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb->fOutX = flowControl == 2;
    dcb->fInX = flowControl == 2;
}

bool MSerial::configure(int baudRate, unsigned char dataBits, unsigned char stopBits,
                        unsigned char parity, unsigned char flowControl)
{
    DCB dcb;
    // Starting from the port's own state keeps its termios record, so only the fields set here
    // change and an unchanged rate keeps its speed.
    if (!GetCommState(handle, &dcb))
        return false;

    applyLineSettings(&dcb, baudRate, dataBits, stopBits, parity, flowControl);
    return SetCommState(handle, &dcb);
}

int MSerial::read(char *buffer, int count, unsigned timeoutUs)
{
    // The multiplier stays 0 from open, so the wait is the constant alone: 250000 microseconds
    // gives 250 ms, and 500 gives 1 ms.
    COMMTIMEOUTS timeouts;
    GetCommTimeouts(handle, &timeouts);
    // Below a millisecond would mean no timeout at all.
    timeouts.ReadTotalTimeoutConstant = timeoutUs < 1000 ? 1 : timeoutUs / 1000;
    SetCommTimeouts(handle, &timeouts);

    DWORD got = 0;
    ReadFile(handle, buffer, static_cast<DWORD>(count), &got, nullptr);
    for (DWORD i = 0; i < got; ++i)
        trace(" I-0x%02x", static_cast<unsigned char>(buffer[i]), true);
    return static_cast<int>(got);
}

void MSerial::write(const char *data, int count)
{
    if (offline)
        return;
    DWORD written = 0;
    WriteFile(handle, data, static_cast<DWORD>(count), &written, nullptr);
    for (int i = 0; i < count; ++i)
        trace(" O-0x%02x", static_cast<unsigned char>(data[i]), false);
}

void MSerial::purge()
{
    if (offline)
        return;
    // Empties the receive side, both bytes already fetched and the driver's queue, then discards
    // unsent output.
    PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR);
    PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
}

void MSerial::close()
{
    // Restored before CloseHandle, since a closed handle is refused.
    SetCommTimeouts(handle, &savedTimeouts);
    SetCommState(handle, &savedDcb);
    CloseHandle(handle);
}

void MSerial::trace(const char *format, unsigned char byte, bool input)
{
    if (!traceFile)
        return;
    char text[16];
    std::snprintf(text, sizeof text, format, byte);
    *traceFile << text;
    // A pending line break is taken after an input byte; otherwise every eighth byte ends the
    // line.
    if (input && traceNewLine) {
        *traceFile << "\n";
        traceNewLine = false;
        traceColumn = 0;
    } else if (++traceColumn >= 8) {
        *traceFile << "\n";
        traceColumn = 0;
    }
}
