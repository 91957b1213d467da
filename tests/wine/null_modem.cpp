// null-modem: pairs of pseudo-terminals joined like a null-modem cable, each end mapped
// as a COM port of a Wine prefix, for the Windows tests to use as port and device.
//
//   null-modem DOSDEVICES PORT:DEVICE...      for instance  null-modem ~/.wine/dosdevices
//   com21:com41
//
// Prints "ready" once every pair is mapped, then carries bytes both ways until it is
// stopped (SIGTERM, SIGINT or a closed standard input), when it puts empty folders back
// where the mappings were, so that Wine maps nothing there. Whatever Wine opens as PORT
// is the port under test; DEVICE is the device end. When the device end closes, the
// cable is pulled: the port end hangs up, and the pair is made afresh for the next test.
//
// Built for the host, not for Windows.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

volatile std::sig_atomic_t g_stop = 0;

void requestStop(int) {
    g_stop = 1;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "null-modem: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// A pseudo-terminal's master and the path of its slave.
struct Terminal {
    int master = -1;
    std::string slave;
};

Terminal openTerminal() {
    Terminal terminal;
    terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (terminal.master < 0 || ::grantpt(terminal.master) != 0 ||
        ::unlockpt(terminal.master) != 0 || ::ptsname_r(terminal.master, name, sizeof name) != 0)
        fail("pseudo-terminal");
    terminal.slave = name;
    return terminal;
}

// Raw from the start, so that nothing is echoed or translated before a program opens it.
int openRawSlave(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (fd < 0 || ::tcgetattr(fd, &raw) != 0)
        fail(path);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

void map(const fs::path& link, const std::string& target) {
    std::error_code ignored;
    fs::remove(link, ignored);
    fs::create_symlink(target, link);
}

void unmap(const fs::path& link) {
    std::error_code ignored;
    fs::remove(link, ignored);
    fs::create_directory(link, ignored);
}

// Bytes on their way from one master to the other, held while the far side is slow.
struct Flow {
    std::string pending;
    static constexpr std::size_t kMost = 64 * 1024;
};

// A pair: the port end's slave is held open by us, so that its master never hangs up
// between two opens of the port; the device end's is not, so that we see it close.
class Pair {
public:
    Pair(fs::path portLink, fs::path deviceLink)
        : m_portLink(std::move(portLink))
        , m_deviceLink(std::move(deviceLink)) {
        make();
    }

    void make() {
        m_port = openTerminal();
        m_portHold = openRawSlave(m_port.slave);
        m_device = openTerminal();
        ::close(openRawSlave(m_device.slave));
        m_deviceOpen = false;
        m_unplugging = false;
        m_deliveredSince.reset();
        m_toDevice.pending.clear();
        m_toPort.pending.clear();
        map(m_portLink, m_port.slave);
        map(m_deviceLink, m_device.slave);
    }

    void pull() {
        ::close(m_port.master);
        ::close(m_portHold);
        ::close(m_device.master);
    }

    void unmapBoth() {
        unmap(m_portLink);
        unmap(m_deviceLink);
    }

    bool deviceOpen() const { return m_deviceOpen; }
    bool needsClock() const { return !m_deviceOpen || m_unplugging; }

    // The device end has closed: once the port has been handed what the device sent
    // before (or after a second, if no one reads the port), the cable is pulled and a new
    // one is laid. Bytes written to a master reach the slave's queue a moment later, so
    // an empty queue counts as read only once it has stayed empty for a while.
    void finishUnplugging() {
        const auto now = Clock::now();
        int queued = 0;
        ::ioctl(m_portHold, FIONREAD, &queued);
        if (!m_toPort.pending.empty() || queued != 0)
            m_deliveredSince.reset();
        else if (!m_deliveredSince)
            m_deliveredSince = now;
        const bool delivered = m_deliveredSince && now - *m_deliveredSince >= 30ms;
        if (!delivered && now - m_unpluggingSince < 1s)
            return;
        pull();
        make();
    }

    // A device end that no one has opened yet hangs up at every look, so it is looked at
    // on a clock instead of being polled. One that was opened, written to and closed again
    // between two looks has left its bytes behind: it counts as open until they are
    // carried over, and then as unplugged.
    void lookAtDeviceEnd() {
        pollfd device{m_device.master, POLLIN, 0};
        ::poll(&device, 1, 0);
        m_deviceOpen = !(device.revents & POLLHUP) || (device.revents & POLLIN);
    }

    void addTo(std::vector<pollfd>& fds) const {
        fds.push_back({m_port.master,
                       short((wantsInput(m_toDevice) ? POLLIN : 0) | wantsOutput(m_toPort)), 0});
        if (m_deviceOpen && !m_unplugging)
            fds.push_back({m_device.master,
                           short((wantsInput(m_toPort) ? POLLIN : 0) | wantsOutput(m_toDevice)),
                           0});
    }

    // Moves what can move; pollfds are this pair's, in the order addTo gave them.
    void serve(const pollfd* fds) {
        carry(fds[0], m_toDevice, m_toPort);
        // Bytes for a device end that is not open go nowhere, as on a cable with no device.
        if (!m_deviceOpen || m_unplugging) {
            m_toDevice.pending.clear();
            return;
        }
        carry(fds[1], m_toPort, m_toDevice);
        if ((fds[1].revents & POLLHUP) && !(fds[1].revents & POLLIN)) {
            m_unplugging = true;
            m_unpluggingSince = Clock::now();
        }
    }

    std::size_t pollCount() const { return m_deviceOpen && !m_unplugging ? 2 : 1; }

private:
    static bool wantsInput(const Flow& flow) { return flow.pending.size() < Flow::kMost; }
    static short wantsOutput(const Flow& flow) { return flow.pending.empty() ? 0 : POLLOUT; }

    // Reads what fd offers into out, and writes what waits in in to fd.
    static void carry(const pollfd& fd, Flow& out, Flow& in) {
        if (fd.revents & POLLIN) {
            char buffer[4096];
            const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
            if (got > 0)
                out.pending.append(buffer, std::size_t(got));
        }
        if (fd.revents & POLLOUT) {
            const ssize_t put = ::write(fd.fd, in.pending.data(), in.pending.size());
            if (put > 0)
                in.pending.erase(0, std::size_t(put));
        }
    }

    fs::path m_portLink;
    fs::path m_deviceLink;
    Terminal m_port;
    int m_portHold = -1;
    Terminal m_device;
    bool m_deviceOpen = false;
    bool m_unplugging = false;
    Clock::time_point m_unpluggingSince;
    std::optional<Clock::time_point> m_deliveredSince;
    Flow m_toDevice;
    Flow m_toPort;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: null-modem DOSDEVICES PORT:DEVICE...\n");
        return 2;
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::signal(SIGPIPE, SIG_IGN);
    const fs::path dosdevices = argv[1];
    std::vector<Pair> pairs;
    pairs.reserve(std::size_t(argc - 2));
    for (int i = 2; i < argc; ++i) {
        const std::string names = argv[i];
        const auto colon = names.find(':');
        if (colon == std::string::npos)
            fail("a pair is PORT:DEVICE: " + names);
        pairs.emplace_back(dosdevices / names.substr(0, colon),
                           dosdevices / names.substr(colon + 1));
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<pollfd> fds;
    while (!g_stop) {
        fds.clear();
        bool onClock = false;
        for (Pair& pair : pairs) {
            if (pair.needsClock() && pair.deviceOpen())
                pair.finishUnplugging();
            if (!pair.deviceOpen())
                pair.lookAtDeviceEnd();
            onClock |= pair.needsClock();
            pair.addTo(fds);
        }
        // Standard input closing stops us too, so that we never outlive the runner.
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), onClock ? 10 : -1) < 0 && errno != EINTR)
            fail("poll");
        if (fds.back().revents & (POLLIN | POLLHUP)) {
            char ignored[64];
            if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0)
                break;
        }
        const pollfd* at = fds.data();
        for (Pair& pair : pairs) {
            const std::size_t count = pair.pollCount();
            pair.serve(at);
            at += count;
        }
    }
    for (Pair& pair : pairs) {
        pair.pull();
        pair.unmapBoth();
    }
    return 0;
}
