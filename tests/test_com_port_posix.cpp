// What the serial component does on POSIX systems: which devices it refuses and how, and
// how it holds and releases a terminal.

#include "com_error.h"
#include "com_port.h"
#include "process_probe.h"
#include "pseudo_terminal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Setup { None, HeldByPort, HeldByProcess, NoQueue, OddBaud, EvenParity, ReadWaits };

} // namespace
Q_DECLARE_METATYPE(Setup)

class TestComPortPosix : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    PseudoTerminal m_heldByPort;
    PseudoTerminal m_heldByProcess;
    TBComPort m_holder;
    pid_t m_lockingChild = -1;

private slots:
    void initTestCase() {
        QVERIFY(m_scratch.isValid());
        QFile regular(m_scratch.filePath(QStringLiteral("regular")));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        QVERIFY(::mkfifo(QFile::encodeName(m_scratch.filePath(QStringLiteral("fifo"))), 0600) == 0);

        m_holder.SetPort(m_heldByPort.slavePath());
        QVERIFY(m_holder.Open());

        // Another program that holds the port with flock(), as other terminals do.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const QByteArray path = QFile::encodeName(m_heldByProcess.slavePath());
        m_lockingChild = ::fork();
        if (m_lockingChild == 0) {
            const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            [[maybe_unused]] const auto written = ::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = 0;
        QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
        QCOMPARE(ok, char(1));
        ::close(ready[0]);
        ::close(ready[1]);
    }

    void cleanupTestCase() {
        if (m_lockingChild > 0) {
            ::kill(m_lockingChild, SIGKILL);
            ::waitpid(m_lockingChild, nullptr, 0);
        }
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
        QTest::newRow("held by another process")
            << m_heldByProcess.slavePath() << Setup::HeldByProcess << ComText::portBusy;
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
        try {
            link.Open();
            QFAIL("Open succeeded");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), text);
            QVERIFY2(!e.reason().isEmpty(), "the system's reason is kept");
        }
        QVERIFY(!link.Connected());
        QCOMPARE(openDescriptorCount(), descriptors);
        if (port.isNull()) {
            // Nothing half-open: the same device opens at once with the usual settings.
            TBComPort plain;
            plain.SetPort(device.slavePath());
            QVERIFY(plain.Open());
        }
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
