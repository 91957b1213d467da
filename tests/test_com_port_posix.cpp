// What the serial component does on POSIX systems: which devices it refuses and how, how
// it holds and releases a terminal, and the modem lines it sets.

#include "platform/com_error.h"
#include "platform/com_port.h"
#include "platform/end_request.h"
#include "platform/private/posix_serial_api.h"
#include "platform/private/uucp_lock_posix.h"
#include "tests/support/another_user.h"
#include "tests/support/holding_process.h"
#include "tests/support/open_link.h"
#include "tests/support/process_probe.h"
#include "tools/pseudo_terminal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class Setup { None, HeldByPort, NoQueue, OddBaud, EvenParity, ReadWaits };

// What another program can see of a terminal: its settings and its exclusive flag, read
// through a descriptor of the test's own that was opened before anyone held it.
struct TerminalState {
    termios settings{};
    int exclusive = -1;

    static TerminalState of(int fd) {
        TerminalState state;
        ::tcgetattr(fd, &state.settings);
        ::ioctl(fd, TIOCGEXCL, &state.exclusive);
        return state;
    }
    bool operator==(const TerminalState& other) const {
        const termios &a = settings, &b = other.settings;
        return exclusive == other.exclusive && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
               a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
               cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
    }
};

int openObserver(const PseudoTerminal& device) {
    return ::open(QFile::encodeName(device.slavePath()).constData(), O_RDWR | O_NOCTTY);
}

// A process that has ended: its PID names no one.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes content over whatever the file held.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// What may lie under a lock's name.
enum class Planted { Nothing, Text, Fifo, LinkToATerminal, DanglingLink, Folder };

// The lock that other programs take for the test's pseudo-terminal /dev/pts/N.
QString lockFileOf(const PseudoTerminal& device) {
    return UucpLock::folder() + QStringLiteral("/LCK..pts_") +
           QFileInfo(device.slavePath()).fileName();
}

// Dates a file (a link itself, not what it leads to) age seconds back; a negative age is
// ahead of the clock.
bool setAge(const QString& path, int age) {
    timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

// What lies at path itself, a link not followed.
struct stat nodeOf(const QString& path) {
    struct stat node {};
    ::lstat(QFile::encodeName(path).constData(), &node);
    return node;
}

// What a terminal's line holds for its reader, taken without waiting.
QByteArray pendingInput(const PseudoTerminal& device) {
    const int fd = ::open(QFile::encodeName(device.slavePath()).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char bytes[64];
    const ssize_t got = fd >= 0 ? ::read(fd, bytes, sizeof bytes) : -1;
    if (fd >= 0)
        ::close(fd);
    return QByteArray(bytes, got > 0 ? got : 0);
}

} // namespace
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Hold)
Q_DECLARE_METATYPE(Planted)

class TestComPortPosix : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    PseudoTerminal m_heldByPort;
    TBComPort m_holder;

    QString locks() const { return m_scratch.filePath(QStringLiteral("locks")); }

private slots:
    void initTestCase() {
        QVERIFY(m_scratch.isValid());
        // The machine's own locks are never touched.
        QVERIFY(QDir().mkpath(locks()));
        UucpLock::folder() = locks();
        QFile regular(m_scratch.filePath(QStringLiteral("regular")));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        QVERIFY(::mkfifo(QFile::encodeName(m_scratch.filePath(QStringLiteral("fifo"))), 0600) == 0);

        m_holder.SetPort(m_heldByPort.slavePath());
        QVERIFY(m_holder.Open());
    }

    // The system's calls and the test's lock folder come back after a test that replaced
    // them.
    void cleanup() {
        posixSerial() = PosixSerialApi{};
        endRequestDescriptor() = -1;
        UucpLock::folder() = locks();
    }

    void openRefusals_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("text");
        const PseudoTerminal& free = m_heldByPort; // only its path matters for the set-up rows
        const QString sim = m_scratch.path();
        QTest::newRow("missing") << sim + "/nothing-here" << Setup::None << ComText::noSuchPort;
        QTest::newRow("missing under /dev") << "ttyNOSUCH9" << Setup::None << ComText::noSuchPort;
        QTest::newRow("empty name is /dev itself") << "" << Setup::None << ComText::noSuchPort;
        QTest::newRow("directory") << sim << Setup::None << ComText::noSuchPort;
        QTest::newRow("regular file") << sim + "/regular" << Setup::None << ComText::noSuchPort;
        QTest::newRow("fifo") << sim + "/fifo" << Setup::None << ComText::noSuchPort;
        QTest::newRow("/dev/null") << "/dev/null" << Setup::None << ComText::noSuchPort;
        QTest::newRow("name cut by a NUL")
            << QStringLiteral("/dev/null%1x").arg(QChar(0)) << Setup::None << ComText::noSuchPort;
        QTest::newRow("held by another port")
            << free.slavePath() << Setup::HeldByPort << ComText::portBusy;
        QTest::newRow("no receive queue") << QString() << Setup::NoQueue << ComText::setupComm;
        QTest::newRow("baud rate no line has")
            << QString() << Setup::OddBaud << ComText::setCommState;
        QTest::newRow("parity a pseudo-terminal can't keep")
            << QString() << Setup::EvenParity << ComText::setCommState;
        QTest::newRow("reads that would wait")
            << QString() << Setup::ReadWaits << ComText::setCommTimeouts;
    }

    // Each refusal has its own text, and leaves no descriptor and no lock behind.
    void openRefusals() {
        QFETCH(QString, port);
        QFETCH(Setup, setup);
        QFETCH(QString, text);
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(port.isNull() ? device.slavePath() : port);
        switch (setup) {
        case Setup::NoQueue:
            link.InBufSize = 0;
            break;
        case Setup::OddBaud:
            link.BaudRate = 12345;
            break;
        case Setup::EvenParity:
            link.Parity = TParity::paEven;
            break;
        case Setup::ReadWaits:
            link.Timeouts.ReadInterval = 10;
            break;
        default:
            break;
        }
        const int descriptors = openDescriptorCount();
        expectOpenRefused(link, text);
        QCOMPARE(openDescriptorCount(), descriptors);
        if (port.isNull()) {
            // Nothing half-open: the same device opens at once with the usual settings.
            TBComPort plain;
            plain.SetPort(device.slavePath());
            QVERIFY(plain.Open());
        }
    }

    void heldElsewhereIsLeftAsFound_data() {
        QTest::addColumn<Hold>("how");
        QTest::newRow("flock, as other terminals hold a port") << Hold::Flock;
        QTest::newRow("TIOCEXCL alone, which root passes") << Hold::Exclusive;
        QTest::newRow("flock and TIOCEXCL") << Hold::FlockAndExclusive;
        QTest::newRow("another session's controlling terminal") << Hold::ControllingTerminal;
    }

    // A port that another program holds is refused as busy, and the holder finds it as it
    // left it: its exclusive flag still set, its settings untouched.
    void heldElsewhereIsLeftAsFound() {
        QFETCH(Hold, how);
        PseudoTerminal device;
        const int observer = openObserver(device);
        QVERIFY(observer >= 0);
        HoldingProcess holder(device.slavePath(), how);
        QVERIFY(holder.isHolding());
        const TerminalState before = TerminalState::of(observer);

        TBComPort link;
        link.SetPort(device.slavePath());
        const int descriptors = openDescriptorCount();
        expectOpenRefused(link, ComText::portBusy);
        QCOMPARE(openDescriptorCount(), descriptors);
        QVERIFY(TerminalState::of(observer) == before);
        ::close(observer);
    }

    void uucpLocks_data() {
        QTest::addColumn<Planted>("planted");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("throughALink");
        QTest::addColumn<bool>("opens");
        const QByteArray running = QByteArray::number(::getppid());
        const QByteArray ended = QByteArray::number(endedProcess());
        const int binary = ::getppid();
        const QByteArray none;
        QTest::newRow("no lock") << Planted::Nothing << none << 0 << false << true;
        QTest::newRow("a running program's, as minicom writes it")
            << Planted::Text << running.rightJustified(10, ' ') + '\n'
            << 0 << false << false;
        QTest::newRow("a running program's, as Qt writes it")
            << Planted::Text << running + "\nsomeprogram\nsomehost\n"
            << 0 << false << false;
        QTest::newRow("a running program's, in binary")
            << Planted::Text << QByteArray(reinterpret_cast<const char*>(&binary), sizeof binary)
            << 0 << false << false;
        QTest::newRow("a running program's, the port named through a link")
            << Planted::Text << running.rightJustified(10, ' ') + '\n'
            << 0 << true << false;
        QTest::newRow("an ended program's") << Planted::Text << ended.rightJustified(10, ' ') + '\n'
                                            << 0 << false << true;
        QTest::newRow("one that names no program")
            << Planted::Text << QByteArray("\n") << 60 << false << true;
        QTest::newRow("an empty one just made, its PID still to come")
            << Planted::Text << QByteArray("") << 0 << false << false;
        QTest::newRow("an empty one from a minute ago")
            << Planted::Text << QByteArray("") << 60 << false << true;
        QTest::newRow("an empty one dated an hour ahead")
            << Planted::Text << QByteArray("") << -3600 << false << true;
        QTest::newRow("an ended program's, in a file larger than any lock")
            << Planted::Text << ended + '\n' + QByteArray(4096, ' ') << 60 << false << false;
        QTest::newRow("a FIFO") << Planted::Fifo << none << 0 << false << false;
        QTest::newRow("a link to another terminal")
            << Planted::LinkToATerminal << none << 0 << false << false;
        QTest::newRow("a link to nothing") << Planted::DanglingLink << none << 0 << false << false;
        QTest::newRow("a folder") << Planted::Folder << none << 0 << false << false;
    }

    // A UUCP lock of a running program makes the port busy and stays as it was; one left
    // by a program that ended goes, as does an empty one once it is too old to be one
    // being written. Anything under the lock's name that is not a lock file is someone
    // unknown's, and is neither opened nor followed: a FIFO would hold the open for good,
    // a link would read another device's input. While the port is open its lock names
    // this process, and it goes with the close.
    void uucpLocks() {
        QFETCH(Planted, planted);
        QFETCH(QByteArray, text);
        QFETCH(int, age);
        QFETCH(bool, throughALink);
        QFETCH(bool, opens);
        PseudoTerminal device;
        PseudoTerminal other;
        const QString lock = lockFileOf(device);
        const QByteArray lockName = QFile::encodeName(lock);
        switch (planted) {
        case Planted::Nothing:
            break;
        case Planted::Text:
            QVERIFY(writeFile(lock, text));
            QVERIFY(setAge(lock, age));
            break;
        case Planted::Fifo:
            QVERIFY(::mkfifo(lockName, 0666) == 0);
            break;
        case Planted::LinkToATerminal:
            QVERIFY(QFile::link(other.slavePath(), lock));
            QCOMPARE(other.write("typed"), 5);
            break;
        case Planted::DanglingLink:
            QVERIFY(QFile::link(m_scratch.filePath(QStringLiteral("nothing-here")), lock));
            break;
        case Planted::Folder:
            QVERIFY(QDir().mkdir(lock));
            break;
        }
        const struct stat found = nodeOf(lock);
        const QString link = m_scratch.filePath(QStringLiteral("ttyLINKED"));
        QFile::remove(link);
        QVERIFY(QFile::link(device.slavePath(), link));
        TBComPort port;
        port.SetPort(throughALink ? link : device.slavePath());
        if (!opens) {
            expectOpenRefused(port, ComText::portBusy);
            const struct stat left = nodeOf(lock);
            QCOMPARE(left.st_ino, found.st_ino);
            QCOMPARE(left.st_mode, found.st_mode);
            if (planted == Planted::Text)
                QCOMPARE(fileContent(lock), text);
            if (planted == Planted::LinkToATerminal)
                QCOMPARE(pendingInput(other), QByteArray("typed"));
            QVERIFY(planted == Planted::Folder ? QDir().rmdir(lock) : ::unlink(lockName) == 0);
            return;
        }
        QStringList others = QDir(UucpLock::folder()).entryList(QDir::Files);
        others.removeAll(QFileInfo(lock).fileName());
        QVERIFY(port.Open());
        QCOMPARE(fileContent(lock), QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n');
        QVERIFY(QFileInfo(lock).permissions() & QFile::ReadOther);
        QVERIFY(port.Close());
        // Nothing else is left behind either.
        QCOMPARE(QDir(UucpLock::folder()).entryList(QDir::Files), others);
    }

    // A running program of another user, whom kill() may not signal and so answers EPERM,
    // holds its lock all the same; the folder would let the lock be removed.
    void lockOfAnotherUsersProgram() {
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("locks"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(scratch.path()), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder), 0777) == 0);
        UucpLock::folder() = folder;
        PseudoTerminal device;
        const QString lock = lockFileOf(device);
        const QByteArray text = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
        QVERIFY(writeFile(lock, text));
        const std::optional<bool> refused = askAsAnotherUser([&] {
            try {
                UucpLock::take(device.slavePath());
                return false;
            } catch (const EComPort& e) {
                return e.text() == ComText::portBusy;
            }
        });
        if (!refused)
            QSKIP("only root can run a process of another user");
        QVERIFY(*refused);
        QCOMPARE(fileContent(lock), text);
    }

    void lockPutInOurPlaceStays_data() {
        QTest::addColumn<QByteArray>("owner");
        QTest::addColumn<bool>("writtenOver");
        QTest::newRow("another program's, moved in") << QByteArray::number(::getppid()) << false;
        QTest::newRow("another program's, written over this one")
            << QByteArray::number(::getppid()) << true;
        // A process of a container that shares the lock folder has numbers of its own.
        QTest::newRow("one naming this process's number, from another PID namespace")
            << QByteArray::number(::getpid()) << false;
    }

    // The lock goes with the close only while it is the one this open made: one that
    // another program put in its place, having taken this one for stale, stays theirs.
    void lockPutInOurPlaceStays() {
        QFETCH(QByteArray, owner);
        QFETCH(bool, writtenOver);
        PseudoTerminal device;
        TBComPort port;
        port.SetPort(device.slavePath());
        QVERIFY(port.Open());
        const QString lock = lockFileOf(device);
        const QString theirs = writtenOver ? lock : UucpLock::folder() + QStringLiteral("/theirs");
        const QByteArray text = owner.rightJustified(10, ' ') + '\n';
        QVERIFY(writeFile(theirs, text));
        if (!writtenOver)
            QVERIFY(::rename(QFile::encodeName(theirs), QFile::encodeName(lock)) == 0);
        QVERIFY(port.Close());
        QCOMPARE(fileContent(lock), text);
        QVERIFY(QFile::remove(lock));
    }

    void sameNumberInAnotherInstanceLocksApart_data() {
        QTest::addColumn<bool>("overDevPts");
        QTest::newRow("mounted elsewhere") << false;
        QTest::newRow("a container's /dev/pts") << true;
    }

    // A pseudo-terminal of another devpts instance (a container's) has the device numbers
    // of one of /dev/pts, but is another device, and the two lock apart. The instance is
    // mounted in a mount namespace that only a thread of the test's own is in, and its
    // terminal named through that thread's root in /proc, as a container's are.
    void sameNumberInAnotherInstanceLocksApart() {
        QFETCH(bool, overDevPts);
        PseudoTerminal device;
        const QString number = QFileInfo(device.slavePath()).fileName();
        QTemporaryDir mountPoint;
        const QByteArray where =
            overDevPts ? QByteArray("/dev/pts") : QFile::encodeName(mountPoint.path());
        std::binary_semaphore ready(0);
        std::binary_semaphore done(0);
        bool mounted = false;
        pid_t inside = 0;
        std::thread elsewhere([&] {
            inside = ::gettid();
            mounted = ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                      ::mount("devpts", where, "devpts", 0, "newinstance,ptmxmode=0666") == 0;
            std::vector<int> masters;
            for (unsigned opened = 0; mounted && opened <= number.toUInt(); ++opened) {
                int unlock = 0;
                masters.push_back(::open(where + "/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC));
                mounted = masters.back() >= 0 && ::ioctl(masters.back(), TIOCSPTLCK, &unlock) == 0;
            }
            ready.release();
            done.acquire();
            for (const int master : masters)
                ::close(master);
        });
        ready.acquire();
        const QStringList before = QDir(UucpLock::folder()).entryList(QDir::Files);
        bool apart = false;
        QStringList locksHeld;
        if (mounted) {
            const QString theirs = QStringLiteral("/proc/%1/task/%2/root%3/%4")
                                       .arg(::getpid())
                                       .arg(inside)
                                       .arg(QFile::decodeName(where), number);
            try {
                const UucpLock ourLock = UucpLock::take(device.slavePath());
                const UucpLock theirLock = UucpLock::take(theirs);
                locksHeld = QDir(UucpLock::folder()).entryList(QDir::Files);
                for (const QString& lock : before)
                    locksHeld.removeOne(lock);
                apart = true;
            } catch (const EComPort&) {
            }
        }
        done.release();
        elsewhere.join();
        if (!mounted)
            QSKIP("this system gives a test no devpts instance of its own");
        QVERIFY(apart);
        QCOMPARE(locksHeld.size(), 2);
        QVERIFY(locksHeld.contains(QFileInfo(lockFileOf(device)).fileName()));
        QCOMPARE(QDir(UucpLock::folder()).entryList(QDir::Files), before);
    }

    // Where no lock can be made the port opens all the same.
    void noFolderForLocks() {
        const QString kept =
            std::exchange(UucpLock::folder(), m_scratch.filePath("no-such-folder"));
        PseudoTerminal device;
        TBComPort port;
        port.SetPort(device.slavePath());
        const bool opened = port.Open();
        UucpLock::folder() = kept;
        QVERIFY(opened);
    }

    void openErrorTexts_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOENT") << ENOENT << ComText::noSuchPort;
        QTest::newRow("ENXIO: a USB adapter's node left behind") << ENXIO << ComText::noSuchPort;
        QTest::newRow("ELOOP") << ELOOP << ComText::noSuchPort;
        QTest::newRow("EBUSY") << EBUSY << ComText::portBusy;
        QTest::newRow("EWOULDBLOCK from flock") << EWOULDBLOCK << ComText::portBusy;
        QTest::newRow("EACCES") << EACCES << ComText::noAccess;
        QTest::newRow("EPERM") << EPERM << ComText::noAccess;
        QTest::newRow("EIO") << EIO << ComText::setupComm;
    }

    // Missing rights are told apart from a port in use; root can't provoke them here.
    void openErrorTexts() {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(openErrorText(error), text);
    }

    // Close releases the lock and the exclusive flag, so the next open succeeds at once
    // even while another process keeps the terminal open.
    void closeReleasesThePort() {
        PseudoTerminal device;
        TBComPort first;
        first.SetPort(device.slavePath());
        QVERIFY(first.Open());
        const int observer = ::open(QFile::encodeName(device.slavePath()), O_RDWR | O_NOCTTY);
        QVERIFY(observer >= 0);
        int exclusive = 0;
        QVERIFY(::ioctl(observer, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 1);
        QVERIFY(first.Close());
        QVERIFY(::ioctl(observer, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 0);
        ::close(observer);

        TBComPort second;
        second.SetPort(device.slavePath());
        QVERIFY(second.Open());
    }

    // While open the line is raw and ignores a break, which would otherwise arrive as a
    // NUL, and hangs up on its last close, so that the board sees DTR fall even when the
    // terminal dies without closing; on close the device gets back the settings it had
    // (here no hang-up), and is not left raw.
    void settingsAsFoundComeBackOnClose() {
        PseudoTerminal device;
        const int observer = openObserver(device);
        QVERIFY(observer >= 0);
        termios cooked{};
        QVERIFY(::tcgetattr(observer, &cooked) == 0);
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_iflag = (cooked.c_iflag | ICRNL | BRKINT) & ~IGNBRK;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_cflag &= ~HUPCL;
        QVERIFY(::tcsetattr(observer, TCSANOW, &cooked) == 0);
        const TerminalState found = TerminalState::of(observer);

        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        const TerminalState open = TerminalState::of(observer);
        QVERIFY(open.settings.c_iflag & IGNBRK);
        QVERIFY(!(open.settings.c_iflag & (BRKINT | INPCK | PARMRK | IGNPAR | ICRNL)));
        QVERIFY(!(open.settings.c_lflag & (ICANON | ECHO | ISIG)));
        QVERIFY(open.settings.c_cflag & HUPCL);
        QCOMPARE(open.exclusive, 1);

        QVERIFY(link.Close());
        QVERIFY(TerminalState::of(observer) == found);
        ::close(observer);
    }

    // What waited on the line before the port opened belongs to no one and is dropped.
    void inputFromBeforeOpenIsDiscarded() {
        PseudoTerminal device;
        const int observer = openObserver(device);
        QVERIFY(observer >= 0);
        QVERIFY(device.writeAll("stale"));
        const auto waiting = [observer] {
            int count = -1;
            ::ioctl(observer, FIONREAD, &count);
            return count;
        };
        QTRY_COMPARE(waiting(), 5);
        ::close(observer);
        TBComPort link;
        Received received;
        received.attach(link);
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        QVERIFY(device.writeAll("fresh"));
        QTRY_COMPARE(received.all(), QByteArray("fresh"));
    }

    void modemLines_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("open lowers DTR and RTS")
            << QStringList{"open"} << QStringList{"lower DTR RTS"};
        QTest::newRow("DTR rises when asked, RTS stays low")
            << QStringList{"open", "dtr on"} << QStringList{"lower DTR RTS", "raise DTR"};
        QTest::newRow("DTR falls when asked")
            << QStringList{"open", "dtr on", "dtr off"}
            << QStringList{"lower DTR RTS", "raise DTR", "lower DTR"};
        QTest::newRow("close lowers both, so the board sees its terminal go")
            << QStringList{"open", "dtr on", "close"}
            << QStringList{"lower DTR RTS", "raise DTR", "lower DTR RTS"};
    }

    // DTR and RTS as the line sees them, through the one call that sets them.
    void modemLines() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, calls);
        static QStringList seen;
        seen.clear();
        posixSerial().setModemLines = [](int, bool raise, int lines) {
            QString call = raise ? QStringLiteral("raise") : QStringLiteral("lower");
            if (lines & TIOCM_DTR)
                call += QStringLiteral(" DTR");
            if (lines & TIOCM_RTS)
                call += QStringLiteral(" RTS");
            seen.append(call);
            return 0;
        };
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(device.slavePath());
        for (const QString& step : steps) {
            if (step == QStringLiteral("open"))
                link.Open();
            else if (step == QStringLiteral("close"))
                link.Close();
            else
                link.SetDTR(step == QStringLiteral("dtr on"));
        }
        QCOMPARE(seen, calls);
    }

    // A device that has stopped reading: the write gives up after 100 ms a byte plus
    // 1000 ms, and a write that could not put every byte out has failed. (A pseudo-terminal
    // fills up and stays full; under Wine its writes wait for the line to take a good many
    // bytes and leave a few free, so there a write of two bytes may still go out.)
    void writeToADeviceThatStoppedReading() {
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        link.Timeouts.WriteTotalMultiplier = 0;
        link.Timeouts.WriteTotalConstant = 100;
        const QByteArray flood(1 << 20, 'x');
        QVERIFY_THROWS_EXCEPTION(EComPort, link.WriteStr(flood));
        const QByteArray taken = device.readAvailable();
        QVERIFY2(!taken.isEmpty() && taken.size() < flood.size(),
                 qPrintable(QString::number(taken.size())));

        QVERIFY(device.fillLine() > 0);
        link.Timeouts = ComTimeouts{};
        QElapsedTimer clock;
        clock.start();
        try {
            link.WriteStr("t\r");
            QFAIL("a write that put nothing out succeeded");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::writeFailed);
        }
        QVERIFY2(clock.elapsed() >= 1150 && clock.elapsed() < 2000,
                 qPrintable(QString::number(clock.elapsed())));

        // Once the device reads again, writes go through.
        QTRY_VERIFY(device.readAvailable().isEmpty());
        QCOMPARE(link.WriteStr("t\r"), 2);
    }

    // A name without a slash names a device under /dev, as the port box lists them; never
    // a file of the working folder, even one that is a terminal.
    void bareNameIsUnderDev() {
        if (!QFileInfo::exists(QStringLiteral("/dev/tty")))
            QSKIP("this system has no /dev/tty");
        static QStringList opened;
        opened.clear();
        // Nothing of the machine's is opened: the open is refused as if /dev/tty were gone.
        posixSerial().open = [](const char* path, int) {
            opened.append(QFile::decodeName(path));
            errno = ENOENT;
            return -1;
        };
        PseudoTerminal device;
        const QString workingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_scratch.path()));
        QFile::remove(QStringLiteral("tty"));
        QVERIFY(QFile::link(device.slavePath(), QStringLiteral("tty")));
        TBComPort link;
        link.SetPort(QStringLiteral("tty"));
        expectOpenRefused(link, ComText::noSuchPort);
        QVERIFY(QDir::setCurrent(workingFolder));
        QCOMPARE(opened, QStringList{QStringLiteral("/dev/tty")});
    }

    void nonTerminalsAreNeverOpened_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("/dev/null") << "/dev/null";
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("/dev/urandom") << "/dev/urandom";
        QTest::newRow("null, under /dev") << "null";
    }

    // A character device the system names as no terminal is refused before it is opened:
    // opening some devices (a watchdog, for one) has effects of its own.
    void nonTerminalsAreNeverOpened() {
        QFETCH(QString, port);
        if (!QFileInfo::exists(QStringLiteral("/sys/dev/char")))
            QSKIP("this system names no device classes");
        static int opens;
        opens = 0;
        posixSerial().open = [](const char* path, int flags) {
            ++opens;
            return PosixSerialApi::systemOpen(path, flags);
        };
        TBComPort link;
        link.SetPort(port);
        expectOpenRefused(link, ComText::noSuchPort);
        QCOMPARE(opens, 0);
    }

    void batchAtTheSizeLimit_data() {
        QTest::addColumn<int>("inBufSize");
        QTest::addColumn<bool>("reached");
        QTest::newRow("reached: goes up to its last line end") << 2048 << true;
        QTest::newRow("a queue too large to fill: goes whole once quiet") << 20'000'000 << false;
    }

    // A batch that reaches the size limit (80 % of the receive queue) is handed over at
    // once, up to its last line end, without waiting for the line to go quiet; the rest of
    // a line follows. The system may hand the bytes over in one read or in several, so
    // where the cuts fall is batchRules' to say; here no line is ever split.
    void batchAtTheSizeLimit() {
        QFETCH(int, inBufSize);
        QFETCH(bool, reached);
        OpenLink open(inBufSize);
        auto& [device, link, received] = open;
        const QByteArray lines = QByteArray("Weight: 127.7 g\r\n").repeated(130);
        const QByteArray partLine("Weight: 12");
        QVERIFY(device.writeAll(lines + partLine));
        QTRY_COMPARE(received.all(), lines + partLine);
        if (!reached) {
            QCOMPARE(received.pieces.size(), 1);
            return;
        }
        QVERIFY(received.pieces.size() >= 2);
        for (const QByteArray& piece : received.pieces.first(received.pieces.size() - 1))
            QVERIFY2(piece.endsWith("\r\n"), piece.right(20).toPercentEncoding().constData());
    }

    // Close discards what is still queued for output: the device gets no more than had
    // reached it by then.
    void closeDiscardsQueuedOutput() {
        OpenLink open;
        auto& [device, link, received] = open;
        const QByteArray queued(8192, 'x');
        QCOMPARE(link.WriteStr(queued), int(queued.size()));
        QVERIFY(link.Close());
        QByteArray later;
        for (QByteArray got; QTest::qWait(50), !(got = device.readAvailable()).isEmpty();)
            later += got;
        QVERIFY2(later.size() < queued.size(), qPrintable(QString::number(later.size())));
    }

    // Between the open and the discard of stale input only the fast calls remain, so a
    // board that starts talking as its line opens loses nothing: at 9600 baud its first
    // byte takes a millisecond to come. Whatever takes longer is done before the open.
    void staleInputGoesAtOnceAfterTheOpen() {
        using Clock = std::chrono::steady_clock;
        static std::optional<Clock::time_point> openedAt;
        static QList<double> gapsUs;
        gapsUs.clear();
        posixSerial().open = [](const char* path, int flags) {
            const int fd = PosixSerialApi::systemOpen(path, flags);
            openedAt = Clock::now();
            return fd;
        };
        posixSerial().discard = [](int fd, int queues) {
            if (openedAt)
                gapsUs.append(
                    std::chrono::duration<double, std::micro>(Clock::now() - *openedAt).count());
            openedAt.reset();
            return PosixSerialApi::systemDiscard(fd, queues);
        };
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(device.slavePath());
        for (int i = 0; i < 21; ++i) {
            QVERIFY(link.Open());
            QVERIFY(link.Close());
        }
        QCOMPARE(gapsUs.size(), 21);
        std::sort(gapsUs.begin(), gapsUs.end());
        const double median = gapsUs[gapsUs.size() / 2];
        qInfo("open to discard: %.0f us (median of %lld)", median, gapsUs.size());
        QVERIFY2(median < 1000, qPrintable(QString::number(median)));
    }

    // A program asked to end doesn't wait out a write to a stalled device (here 3 s): the
    // write ends at once as a failed one, what it left queued is discarded, and the request
    // stays for the program's own end.
    void endRequestEndsAWaitingWrite() {
        int request[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) == 0);
        endRequestDescriptor() = request[0];
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        static QList<int> discarded;
        discarded.clear();
        posixSerial().discard = [](int fd, int queues) {
            discarded.append(queues);
            return PosixSerialApi::systemDiscard(fd, queues);
        };
        QVERIFY(device.fillLine() > 0);
        std::thread asker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QCOMPARE(::write(request[1], "x", 1), 1);
        });
        QElapsedTimer clock;
        clock.start();
        try {
            link.WriteStr(QByteArray(20, 't'));
            QFAIL("the write succeeded");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::writeFailed);
        }
        const qint64 waited = clock.elapsed();
        asker.join();
        QVERIFY2(waited < 1000, qPrintable(QString::number(waited)));
        QCOMPARE(discarded, QList<int>{TCOFLUSH});
        char asked = 0;
        QCOMPARE(::recv(request[0], &asked, 1, MSG_DONTWAIT), 1);
        ::close(request[0]);
        ::close(request[1]);
    }

    // A pseudo-terminal has no modem lines: that is nothing to set, not an error.
    void dtrOnADeviceWithoutModemLines() {
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        link.SetDTR(true);
        link.SetDTR(false);
    }
};

QTEST_GUILESS_MAIN(TestComPortPosix)
#include "test_com_port_posix.moc"
