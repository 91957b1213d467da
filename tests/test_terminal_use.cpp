#include "platform/private/terminal_use_linux.h"
#include "tests/support/another_user.h"
#include "tests/support/holding_process.h"
#include "tools/pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct stat nodeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// The device number as a process's status writes it in its tty_nr field.
unsigned long ttyNumber(dev_t device) {
    const unsigned long minorNumber = minor(device);
    return (major(device) << 8) | (minorNumber & 0xff) | ((minorNumber & ~0xffUL) << 12);
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A session at a pseudo-terminal of another devpts instance, as in a container or a build
// root: a child process in mount and user namespaces of its own mounts a new instance in
// folder, opens its pseudo-terminals until one has the number wanted and makes that its
// controlling terminal. Not ready when the system gives no namespaces.
class SessionInAnotherInstance {
public:
    SessionInAnotherInstance(const QString& folder, unsigned number) {
        // Made before the fork: the child makes system calls only.
        const QByteArray mountPoint = QFile::encodeName(folder);
        const QByteArray multiplexer = mountPoint + "/ptmx";
        const QByteArray terminal = mountPoint + '/' + QByteArray::number(number);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Nothing of the test's own: a process elsewhere has none of its descriptors.
            ::close_range(3, ready[1] - 1, 0);
            ::close_range(ready[1] + 1, ~0U, 0);
            const char ok = holdInChild(mountPoint, multiplexer, terminal, number) ? 1 : 0;
            [[maybe_unused]] const auto written = ::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        char ok = 0;
        m_ready = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    SessionInAnotherInstance(const SessionInAnotherInstance&) = delete;
    SessionInAnotherInstance& operator=(const SessionInAnotherInstance&) = delete;
    ~SessionInAnotherInstance() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool isReady() const { return m_ready; }
    pid_t pid() const { return m_pid; }

private:
    static bool holdInChild(const QByteArray& mountPoint, const QByteArray& multiplexer,
                            const QByteArray& terminal, unsigned number) {
        // Root in a container may make no user namespace, but needs none.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWNS) != 0)
            return false;
        // The new instance stays in this namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("devpts", mountPoint.constData(), "devpts", 0, "newinstance,ptmxmode=0666") !=
                0)
            return false;
        for (unsigned opened = 0; opened <= number; ++opened) {
            const int master = ::open(multiplexer.constData(), O_RDWR | O_NOCTTY);
            int unlock = 0;
            if (master < 0 || ::ioctl(master, TIOCSPTLCK, &unlock) != 0)
                return false;
        }
        const int fd = ::open(terminal.constData(), O_RDWR);
        return fd >= 0 && ::setsid() >= 0 && ::ioctl(fd, TIOCSCTTY, 0) == 0;
    }

    pid_t m_pid = -1;
    bool m_ready = false;
};

// The tty_nr field of a process's status.
QByteArray ttyField(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 1).simplified().split(' ').value(4);
}

// A folder that stands in for the system's: an empty one names nothing.
enum class Source { Empty, Fake, System };

// What the descriptor of a faked process is open on.
enum class Descriptor { None, Terminal, OtherTerminal, OtherFile };

} // namespace
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Descriptor)

class TestTerminalUse : public QObject {
    Q_OBJECT

private slots:
    void terminalInUse_data() {
        QTest::addColumn<Source>("processes");
        QTest::addColumn<QByteArray>("processStatus");
        QTest::addColumn<Descriptor>("descriptor");
        QTest::addColumn<bool>("ownSession");
        QTest::addColumn<QByteArray>("activeConsoles");
        QTest::addColumn<bool>("consoleNode");
        QTest::addColumn<bool>("inUse");
        const QByteArray none;
        const QByteArray shell("4242 (sh) S 1 4242 4242 %TTY% 4242 0 0");
        QTest::newRow("no one works at it") << Source::System << none << Descriptor::None << false
                                            << QByteArray("tty0") << false << false;
        QTest::newRow("another session's controlling terminal")
            << Source::System << none << Descriptor::None << true << none << false << true;
        QTest::newRow("a status whose command holds blanks and parentheses")
            << Source::Fake << QByteArray("4242 (a) b (c) S 1 4242 4242 %TTY% 4242 0 0")
            << Descriptor::Terminal << false << none << false << true;
        QTest::newRow("a status naming no terminal")
            << Source::Fake << QByteArray("4242 (sh) S 1 4242 4242 0 -1 0 0")
            << Descriptor::Terminal << false << none << false << false;
        QTest::newRow("its number, but no descriptor open on it")
            << Source::Fake << shell << Descriptor::None << false << none << false << false;
        QTest::newRow("its number, but descriptors on other files")
            << Source::Fake << shell << Descriptor::OtherFile << false << none << false << false;
        QTest::newRow("its number, but descriptors on another terminal of its file system")
            << Source::Fake << shell << Descriptor::OtherTerminal << false << none << false
            << false;
        QTest::newRow("the active console, named among others")
            << Source::Empty << none << Descriptor::None << false << QByteArray("tty0 %NAME%\n")
            << false << true;
        QTest::newRow("a console other than this terminal")
            << Source::Empty << none << Descriptor::None << false << QByteArray("tty0\n") << false
            << false;
        QTest::newRow("a console node")
            << Source::Empty << none << Descriptor::None << false << none << true << true;
    }

    // The controlling terminal is found the way ps finds it, the console where the system
    // names it; the test's pseudo-terminal stands in for both.
    void terminalInUse() {
        QFETCH(Source, processes);
        QFETCH(QByteArray, processStatus);
        QFETCH(Descriptor, descriptor);
        QFETCH(bool, ownSession);
        QFETCH(QByteArray, activeConsoles);
        QFETCH(bool, consoleNode);
        QFETCH(bool, inUse);

        PseudoTerminal device;
        PseudoTerminal other;
        const struct stat node = nodeOf(device.slavePath());
        const dev_t number = node.st_rdev;
        const QString name = QStringLiteral("fake%1").arg(minor(number));
        QTemporaryDir folder;
        TerminalUseSources sources;
        sources.processes = processes == Source::System ? QStringLiteral("/proc")
                                                        : folder.filePath(QStringLiteral("proc"));
        if (processes == Source::Fake) {
            const QString process = sources.processes + QStringLiteral("/4242");
            writeFile(
                process + QStringLiteral("/stat"),
                QByteArray(processStatus).replace("%TTY%", QByteArray::number(ttyNumber(number))));
            QDir().mkpath(process + QStringLiteral("/fd"));
            const QString openOn = descriptor == Descriptor::Terminal ? device.slavePath()
                                   : descriptor == Descriptor::OtherTerminal
                                       ? other.slavePath()
                                       : QStringLiteral("/dev/null");
            if (descriptor != Descriptor::None)
                QVERIFY(QFile::link(openOn, process + QStringLiteral("/fd/0")));
        }
        sources.ttyClass = folder.filePath(QStringLiteral("tty"));
        writeFile(sources.ttyClass + QStringLiteral("/console/active"),
                  QByteArray(activeConsoles).replace("%NAME%", name.toLatin1()));
        writeFile(sources.ttyClass + QStringLiteral("/tty0/dev"), "4:0\n");
        writeFile(sources.ttyClass + u'/' + name + QStringLiteral("/dev"),
                  QByteArray::number(major(number)) + ':' + QByteArray::number(minor(number)));
        sources.consoles = consoleNode ? QStringList{device.slavePath()} : QStringList{};

        std::optional<HoldingProcess> session;
        if (ownSession) {
            session.emplace(device.slavePath(), Hold::ControllingTerminal);
            QVERIFY(session->isHolding());
        }
        QCOMPARE(isTerminalInUse(node, sources), inUse);
    }

    // A session of another user, whose descriptors this user may not look at, may be
    // working at the terminal: it counts as doing so.
    void sessionOfAnotherUser() {
        PseudoTerminal device;
        HoldingProcess session(device.slavePath(), Hold::ControllingTerminal);
        QVERIFY(session.isHolding());
        const struct stat node = nodeOf(device.slavePath());
        const std::optional<bool> inUse = askAsAnotherUser([&] { return isTerminalInUse(node); });
        if (!inUse)
            QSKIP("only root can run a process of another user");
        QVERIFY(*inUse);
    }

    // A session at a terminal numbered 256 or more, whose number the status writes in two
    // parts, is found as any other.
    void terminalNumberedAbove255() {
        std::vector<PseudoTerminal> lower;
        std::optional<PseudoTerminal> device;
        try {
            while (!device) {
                PseudoTerminal next;
                if (minor(nodeOf(next.slavePath()).st_rdev) >= 256)
                    device.emplace(std::move(next));
                else
                    lower.push_back(std::move(next));
            }
        } catch (const std::runtime_error&) {
            QSKIP("this system gives a test too few pseudo-terminals");
        }
        lower.clear();
        HoldingProcess session(device->slavePath(), Hold::ControllingTerminal);
        QVERIFY(session.isHolding());
        QVERIFY(isTerminalInUse(nodeOf(device->slavePath())));
    }

    // A session elsewhere whose terminal has this terminal's number, in a devpts instance
    // of its own, works at another terminal: this one is free.
    void sameNumberInAnotherInstance() {
        PseudoTerminal device;
        const struct stat node = nodeOf(device.slavePath());
        QTemporaryDir mountPoint;
        SessionInAnotherInstance session(mountPoint.path(), minor(node.st_rdev));
        if (!session.isReady())
            QSKIP("this system gives a test no devpts instance of its own");
        QCOMPARE(ttyField(session.pid()), QByteArray::number(ttyNumber(node.st_rdev)));
        QVERIFY(!isTerminalInUse(node));
    }
};

QTEST_GUILESS_MAIN(TestTerminalUse)
#include "test_terminal_use.moc"
