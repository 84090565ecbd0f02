#ifndef COMMAPI_H
#define COMMAPI_H

// The few serial communication calls the port class needs, in their
// classic form, implemented on POSIX termios. Nothing else in the tool
// touches termios.

#include <termios.h>

#include "commtypes.h"

typedef int BOOL;

constexpr HANDLE INVALID_HANDLE_VALUE = -1;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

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
