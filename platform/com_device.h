#pragma once

#include "platform/com_settings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What a write serves while it waits for a line that is slow to take its bytes: the
// receiving, so that what arrives meanwhile is taken in as it comes, when it comes.
struct WhileWriting {
    // How the next wait watches the line besides the write: how long it may last at most,
    // so that a look comes when it is due (none: as long as the write may), and whether
    // arriving bytes end it.
    struct Watch {
        std::optional<std::chrono::milliseconds> lookIn;
        bool onArrival = false;
    };
    std::function<Watch()> watch;
    // Runs after each wait that leaves the write unfinished, told whether bytes arrived.
    std::function<void(bool arrived)> serve;
};

// An open, locked and configured serial device: the one owner of its system handle.
//
// Opening is all-or-nothing: open() either returns a device that is exclusively ours,
// set to the requested line format with DTR and RTS low, or throws EComPort and leaves
// nothing behind (no handle, no lock). A device that another program holds, or that
// is someone's terminal or the console, is refused before anything about it changes.
// Closing lowers DTR and RTS, puts back the settings the device had when it was opened,
// clears the exclusive flag this open set, and releases the locks it took.
// Move-only; a moved-from or closed device is invalid and all its operations but
// isOpen() and close() are the caller's bug.
class ComDevice {
public:
    // The system's handle of the device: a file descriptor on POSIX, a HANDLE opened for
    // overlapped I/O on Windows. Wide enough for either; -1 is a closed descriptor and
    // INVALID_HANDLE_VALUE alike, so it stands for no device on both.
    using NativeHandle = std::intptr_t;
    static constexpr NativeHandle kNoHandle = -1;

    ComDevice();
    ComDevice(ComDevice&& other) noexcept;
    ComDevice& operator=(ComDevice&& other) noexcept;
    ComDevice(const ComDevice&) = delete;
    ComDevice& operator=(const ComDevice&) = delete;
    ~ComDevice();

    // Opens the device that portName names (see devicePath in the system's serial API
    // header) with the given settings.
    static ComDevice open(const QString& portName, const ComSettings& settings);

    bool isOpen() const { return m_handle != kNoHandle; }
    NativeHandle nativeHandle() const { return m_handle; }

    // Raises or lowers DTR. A device without modem-control lines has nothing to set.
    void setDtr(bool on);

    // Appends up to maxBytes of what has already arrived to out, never waiting.
    // Returns false once the line has hung up or failed; reason then says why.
    bool readAvailable(QByteArray& out, qsizetype maxBytes, QString& reason);

    // Writes bytes, waiting at most limit for the line to take them, and serving meanwhile
    // while it waits. Returns how many went out; the rest is given up when the time runs
    // out. Throws EComPort when the system reports the write as failed.
    int write(const QByteArray& bytes, std::chrono::milliseconds limit,
              const WhileWriting& meanwhile);

    // Discards what is waiting in both directions. Throws EComPort when the system
    // refuses; a line that has hung up has nothing left to discard.
    void purge();

    // Discards what is still queued for output, so that nothing of a write that failed
    // reaches the device later and runs into the next one. What has already gone out
    // can't be called back. Only tried: the write's failure is told all the same.
    void discardOutput() noexcept;

    void close() noexcept;

private:
    // What close puts back of the device as this open found it; each system's source
    // defines it.
    struct SavedState;

    NativeHandle m_handle = kNoHandle;
    std::unique_ptr<SavedState> m_saved;
};
