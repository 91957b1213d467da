#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal that stands in for a serial device: the master side is the device,
// the slave side is the port a terminal opens.
//
// On Windows, run under Wine, the test runner makes the pseudo-terminals: pairs of them
// joined like a null-modem cable, one end mapped as the port a terminal opens and the
// other as the device end that this class opens (see tests/wine). The pairs are named
// in HX711_NULL_MODEMS as PORT:DEVICE,... and taken in turn.
//
// The slave is held open in raw mode from the start, so that the master never sees a
// hang-up between two connections and nothing typed is echoed back before a terminal
// sets its own line format. Move-only; throws std::runtime_error when the system gives
// no pseudo-terminal.
class PseudoTerminal {
public:
    PseudoTerminal();
    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

#ifdef _WIN32
    bool isPlugged() const {
        return m_device != nullptr;
    }
#else
    int masterFd() const {
        return m_master;
    }
    bool isPlugged() const {
        return m_master >= 0;
    }
#endif
    const QString& slavePath() const {
        return m_slavePath;
    }

    // Writes what the master side takes now without waiting; returns the count taken.
    qsizetype write(const QByteArray& bytes);
    // Writes every byte, waiting while the slave side is slow to read, for at most
    // timeoutMs in all; false when the bytes did not all go out.
    bool writeAll(const QByteArray& bytes, int timeoutMs = 10000);
    // What the terminal has sent so far, without waiting.
    QByteArray readAvailable();
#ifndef _WIN32
    // Fills the line towards the device from the terminal's side, as a device that has
    // stopped reading leaves it: a write that comes next finds no room. The device reads
    // the filler ('x') first. Returns how many bytes it took.
    qsizetype fillLine();
#endif

    // The cable is pulled: both sides close and the terminal's line hangs up.
    void unplug();

private:
#ifdef _WIN32
    bool setWriteLimit(int timeoutMs);
    void* m_device = nullptr;
#else
    int m_master = -1;
    int m_slaveHold = -1;
#endif
    QString m_slavePath;
};
