/*
 * Opens a pseudo-terminal as the device's end of a serial line and moves bytes over it without
 * blocking. The constructor opens the master and a raw hold on the slave; write, writeAll and
 * readAvailable then use the master, where -1 means unplugged, while fillLine writes through the
 * hold. The destructor, move assignment and a failed slave set-up all close the descriptors
 * through unplug.
 */
#include "tools/pseudo_terminal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    // O_NONBLOCK lets write and readAvailable return at once instead of waiting for the slave
    // side.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0)
        fail("posix_openpt");
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        fail("pseudo-terminal set-up");
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slaveHold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (m_slaveHold < 0 || ::tcgetattr(m_slaveHold, &raw) != 0) {
        // No destructor runs for a constructor that throws, so the descriptors are closed here.
        unplug();
        fail("pseudo-terminal slave");
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slaveHold, TCSANOW, &raw);
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : m_master(std::exchange(other.m_master, -1))
    , m_slaveHold(std::exchange(other.m_slaveHold, -1))
    , m_slavePath(std::move(other.m_slavePath)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
    if (this != &other) {
        unplug();
        m_master = std::exchange(other.m_master, -1);
        m_slaveHold = std::exchange(other.m_slaveHold, -1);
        m_slavePath = std::move(other.m_slavePath);
    }
    return *this;
}

PseudoTerminal::~PseudoTerminal() {
    unplug();
}

void PseudoTerminal::unplug() {
    // Leaving -1 behind makes a second call harmless, such as the destructor's after an explicit
    // unplug.
    if (m_slaveHold >= 0)
        ::close(std::exchange(m_slaveHold, -1));
    if (m_master >= 0)
        ::close(std::exchange(m_master, -1));
}

qsizetype PseudoTerminal::write(const QByteArray& bytes) {
    if (m_master < 0 || bytes.isEmpty())
        return 0;
    const ssize_t put = ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size()));
    // A full line (EAGAIN) and a real error both come back as 0 bytes taken.
    return put > 0 ? put : 0;
}

bool PseudoTerminal::writeAll(const QByteArray& bytes, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    qsizetype done = 0;
    // Each pass offers only the unsent tail. The 10 ms cap on the poll brings the deadline check
    // round even if no room appears; with a limit of 0 nothing is tried.
    while (m_master >= 0 && done < bytes.size() && Clock::now() < deadline) {
        done += write(bytes.mid(done));
        if (done < bytes.size()) {
            pollfd ready{m_master, POLLOUT, 0};
            ::poll(&ready, 1, 10);
        }
    }
    return done == bytes.size();
}

QByteArray PseudoTerminal::readAvailable() {
    QByteArray all;
    char buffer[4096];
    ssize_t got;
    while (m_master >= 0 && (got = ::read(m_master, buffer, sizeof buffer)) > 0)
        all.append(buffer, got);
    return all;
}

qsizetype PseudoTerminal::fillLine() {
    // The hold is normally blocking, so without O_NONBLOCK the write that finds the line full
    // would never return.
    const int flags = ::fcntl(m_slaveHold, F_GETFL);
    ::fcntl(m_slaveHold, F_SETFL, flags | O_NONBLOCK);
    const QByteArray filler(4096, 'x');
    qsizetype taken = 0;
    // Ends after a round that took nothing: rounds of 8000, 95 and 0 bytes give 8095. The starting
    // -1 only lets the loop begin and is never added.
    for (qsizetype round = -1; round != 0; taken += round) {
        round = 0;
        // Large writes, then the last bytes one at a time.
        for (const size_t size : {size_t(filler.size()), size_t(1)}) {
            ssize_t put;
            while ((put = ::write(m_slaveHold, filler.constData(), size)) > 0)
                round += put;
        }
        // The system moves what was written on towards the device a moment later, which
        // makes room again.
        ::poll(nullptr, 0, 20);
    }
    ::fcntl(m_slaveHold, F_SETFL, flags);
    return taken;
}
