#pragma once

#include <QString>

// The calls of the serial device that tests watch or fake, in one table; the device makes
// its other calls directly, on the pseudo-terminals tests stand it on. Those have no modem
// lines to look at, and whether a device was opened at all, and how soon after its open
// its stale input went, shows only in these calls.
struct PosixSerialApi {
    // open(2) of the device; never creates one, so it takes no mode.
    int (*open)(const char* path, int flags) = systemOpen;
    // Raises or lowers the modem-control lines (TIOCM_DTR, TIOCM_RTS); returns 0, or -1
    // with errno set.
    int (*setModemLines)(int fd, bool raise, int lines) = systemSetModemLines;
    // tcflush(3): discards what waits in the queues named (TCIFLUSH, TCOFLUSH, TCIOFLUSH).
    int (*discard)(int fd, int queues) = systemDiscard;

    static int systemOpen(const char* path, int flags);
    static int systemSetModemLines(int fd, bool raise, int lines);
    static int systemDiscard(int fd, int queues);
};

// The table in use; tests replace entries and put the system's back afterwards.
PosixSerialApi& posixSerial();

// The path a port name stands for: a name without a slash names a device under /dev,
// a name with one is a path. The name is used exactly as given.
QString devicePath(const QString& portName);

// The user's text for an errno from opening a device.
QString openErrorText(int error);
