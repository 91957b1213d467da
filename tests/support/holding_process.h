#pragma once

// Another program that holds a terminal: a child process that opens it in one of the ways
// other programs do and keeps it so until the holder is destroyed.

#include <QByteArray>
#include <QString>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

enum class Hold {
    Flock,               // flock() alone, as other terminal programs do
    Exclusive,           // TIOCEXCL alone, which root passes
    FlockAndExclusive,   // both
    ControllingTerminal, // an interactive session's terminal, in cooked mode
};

class HoldingProcess {
public:
    HoldingProcess(const QString& path, Hold how) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray name = path.toLocal8Bit();
        m_pid = ::fork();
        if (m_pid == 0) {
            const char ok = holdInChild(name.constData(), how) ? 1 : 0;
            [[maybe_unused]] const auto written = ::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        char ok = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;
    ~HoldingProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool isHolding() const { return m_holding; }

private:
    static bool holdInChild(const char* path, Hold how) {
        if (how == Hold::ControllingTerminal) {
            // A session of its own, whose first terminal opened becomes its controlling one.
            if (::setsid() < 0)
                return false;
            const int fd = ::open(path, O_RDWR);
            termios cooked{};
            if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0 || ::tcgetattr(fd, &cooked) != 0)
                return false;
            cooked.c_lflag |= ICANON | ECHO | ISIG;
            cooked.c_iflag |= ICRNL;
            cooked.c_oflag |= OPOST | ONLCR;
            return ::tcsetattr(fd, TCSANOW, &cooked) == 0;
        }
        const int fd = ::open(path, O_RDWR | O_NOCTTY);
        if (fd < 0)
            return false;
        if (how != Hold::Exclusive && ::flock(fd, LOCK_EX) != 0)
            return false;
        return how == Hold::Flock || ::ioctl(fd, TIOCEXCL) == 0;
    }

    pid_t m_pid = -1;
    bool m_holding = false;
};
