#ifndef COMMAPI_H
#define COMMAPI_H

// The few serial communication calls the port class needs, in their
// classic form, implemented on POSIX termios. Nothing else in the tool
// touches termios.

#include <cstdint>
#include <termios.h>

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// A handle names an open port; a closed or unknown handle is refused, never
// reused for a later port.
typedef intptr_t HANDLE;

#define INVALID_HANDLE_VALUE (static_cast<HANDLE>(-1))
#define TRUE 1
#define FALSE 0

// CreateFileA
enum : DWORD {
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    OPEN_EXISTING = 3,
};

// DCB field values
enum : BYTE {
    NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4,
    ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2,
};
enum : DWORD {
    DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2,
    RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
};

// SetCommMask, PurgeComm
enum : DWORD {
    EV_RXCHAR = 0x0001,
    PURGE_TXABORT = 0x0001, PURGE_RXABORT = 0x0002,
    PURGE_TXCLEAR = 0x0004, PURGE_RXCLEAR = 0x0008,
};

struct DCB
{
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;

    // The port's whole termios record as GetCommState read it. Setting a DCB
    // that carries one changes only what its fields say, so a saved state is
    // put back exactly; a DCB without one (all zero) puts the port in raw mode.
    bool hasTermios;
    struct termios tio;
};

struct COMMTIMEOUTS
{
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// The port name follows an optional "\\.\" prefix: "COM1" to "COM256" are
// /dev/ttyS0 to /dev/ttyS255, a name starting with "/" is a path, any other
// name is looked up under /dev/. The port is opened exclusively.
HANDLE CreateFileA(const char *fileName, DWORD access, DWORD shareMode, void *security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);
BOOL GetCommState(HANDLE handle, DCB *dcb);
BOOL SetCommState(HANDLE handle, DCB *dcb);
BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS *timeouts);
BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS *timeouts);
BOOL SetCommMask(HANDLE handle, DWORD mask);
BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue);
BOOL PurgeComm(HANDLE handle, DWORD flags);
// Returns at the wanted count or when the total timeout has run out; when the
// other end has gone it returns at once with what it has.
BOOL ReadFile(HANDLE handle, void *buffer, DWORD count, DWORD *countRead, void *overlapped);
BOOL WriteFile(HANDLE handle, const void *data, DWORD count, DWORD *countWritten, void *overlapped);

// Applies what the DCB's fields say to a termios record (SetCommState's work
// before tcsetattr). False for a rate or byte size termios cannot take.
bool dcbToTermios(const DCB &dcb, struct termios *tio);

#endif
