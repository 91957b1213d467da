#pragma once

#include "com_settings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

#ifndef _WIN32
#include <termios.h>

// The call that raises or lowers modem-control lines (TIOCM_DTR, TIOCM_RTS); returns 0 or
// -1 with errno set. Tests put a recorder in its place, since the pseudo-terminals they
// stand a device on have no such lines to look at. Returns the call it replaced. (On
// Windows every call of the device goes through the table in win32_serial_api.h.)
using ModemLineCall = int (*)(int fd, bool raise, int lines);
ModemLineCall replaceModemLineCall(ModemLineCall call);
#endif

// An open, locked and configured serial device: the one owner of its descriptor (on
// Windows, its handle).
//
// Opening is all-or-nothing: open() either returns a device that is exclusively ours,
// set to the requested line format with DTR and RTS low, or throws EComPort and leaves
// nothing behind (no descriptor, no lock). A device that another program holds, or that
// is someone's terminal or the console, is refused before anything about it changes.
// Closing lowers DTR and RTS, puts back the settings the device had when it was opened,
// clears the exclusive flag this open set, and releases the lock.
// Move-only; a moved-from or closed device is invalid and all its operations but
// isOpen() and close() are the caller's bug.
class ComDevice {
public:
#ifdef _WIN32
    ComDevice();
#else
    ComDevice() = default;
#endif
    ComDevice(ComDevice&& other) noexcept;
    ComDevice& operator=(ComDevice&& other) noexcept;
    ComDevice(const ComDevice&) = delete;
    ComDevice& operator=(const ComDevice&) = delete;
    ~ComDevice();

    // Opens the device that portName names (see devicePath) with the given settings.
    static ComDevice open(const QString& portName, const ComSettings& settings);

#ifdef _WIN32
    bool isOpen() const {
        return m_handle != nullptr;
    }
    // The handle, opened for overlapped I/O.
    void* handle() const {
        return m_handle;
    }
#else
    bool isOpen() const {
        return m_fd >= 0;
    }
    int fd() const {
        return m_fd;
    }
#endif

    // Raises or lowers DTR. A device without modem-control lines has nothing to set.
    void setDtr(bool on);

    // Sets count to the bytes the system holds for reading. Returns false when the
    // system can't tell; reason then says why.
    bool bytesWaiting(int& count, QString& reason) const;

    // Appends up to maxBytes of what has already arrived to out, never waiting.
    // Returns false once the line has hung up or failed; reason then says why.
    bool readAvailable(QByteArray& out, qsizetype maxBytes, QString& reason);

    // Writes bytes, waiting at most limit for the line to take them. Returns how many
    // went out; the rest is given up when the time runs out. Throws EComPort when the
    // system reports the write as failed.
    int write(const QByteArray& bytes, std::chrono::milliseconds limit);

    // Discards what is waiting in both directions. Throws EComPort when the system
    // refuses; a line that has hung up has nothing left to discard.
    void purge();

    void close() noexcept;

private:
#ifdef _WIN32
    struct Saved;
    void* m_handle = nullptr;
    // The line's settings as this device found them, put back when it closes.
    std::unique_ptr<Saved> m_saved;
#else
    explicit ComDevice(int fd)
        : m_fd(fd) {}
    int m_fd = -1;
    // The settings the device had when it was opened; null until they were read.
    std::unique_ptr<termios> m_found;
    // Whether this open set the terminal's exclusive flag.
    bool m_exclusive = false;
#endif
};

#ifdef _WIN32
// The device path a port name stands for: \\.\ and the name, so that COM10 and above
// open as well. The name is used exactly as given.
QString devicePath(const QString& portName);

// The user's text for a Win32 error code from opening a device.
QString openErrorText(unsigned long error);
#else
// The path a port name stands for: a name without a slash names a device under /dev,
// a name with one is a path. The name is used exactly as given.
QString devicePath(const QString& portName);

// The user's text for an errno from opening a device.
QString openErrorText(int error);
#endif
