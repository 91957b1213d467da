#include "com_error.h"
#include "com_port.h"
#include "holding_process.h"
#include "process_probe.h"
#include "pseudo_terminal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every notification a port hands over: its Count and the bytes the handler took.
struct Received {
    QList<int> counts;
    QList<QByteArray> pieces;
    QList<qint64> atMs;
    QElapsedTimer clock;

    void attach(TBComPort& port) {
        clock.start();
        port.OnRxChar = [this](TBComPort& sender, int count) {
            QByteArray bytes;
            QCOMPARE(sender.ReadStr(bytes, count), count);
            counts.append(count);
            pieces.append(bytes);
            atMs.append(clock.elapsed());
        };
    }
    QByteArray all() const { return pieces.join(); }
};

// Writes bytes to the device side from a thread of its own, a group at a time, so that
// the event loop under test sees them arrive as a real line delivers them.
void writePaced(PseudoTerminal& device, const QByteArray& bytes, int groupSize,
                std::chrono::milliseconds gap) {
    for (qsizetype i = 0; i < bytes.size(); i += groupSize) {
        QVERIFY(device.writeAll(bytes.mid(i, groupSize)));
        std::this_thread::sleep_for(gap);
    }
}

// A port open on a pseudo-terminal of its own, its notifications gathered.
struct OpenLink {
    OpenLink() {
        received.attach(link);
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
    }
    PseudoTerminal device;
    TBComPort link;
    Received received;
};

QByteArray everyByteValue() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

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

} // namespace
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Hold)

class TestComPort : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    PseudoTerminal m_heldByPort;
    TBComPort m_holder;

private slots:
    void initTestCase() {
        QVERIFY(m_scratch.isValid());
        QFile regular(m_scratch.filePath(QStringLiteral("regular")));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        QVERIFY(::mkfifo(QFile::encodeName(m_scratch.filePath(QStringLiteral("fifo"))), 0600) == 0);

        m_holder.SetPort(m_heldByPort.slavePath());
        QVERIFY(m_holder.Open());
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
        try {
            link.Open();
            QFAIL("Open succeeded");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::portBusy);
        }
        QVERIFY(!link.Connected());
        QCOMPARE(openDescriptorCount(), descriptors);
        QVERIFY(TerminalState::of(observer) == before);
        ::close(observer);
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

    void openTwiceAndPortWhileOpen() {
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        const int descriptors = openDescriptorCount();
        QVERIFY(link.Open());
        QCOMPARE(openDescriptorCount(), descriptors);
        try {
            link.SetPort(QStringLiteral("ttyS9"));
            QFAIL("Port changed while open");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::propertyWhileOpen);
        }
        QCOMPARE(link.Port(), device.slavePath());
        QVERIFY(link.Close());
        QVERIFY(link.Close());
        QCOMPARE(openDescriptorCount(), descriptors - 1);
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
    // NUL; on close the device gets back the settings it had, and is not left raw.
    void settingsAsFoundComeBackOnClose() {
        PseudoTerminal device;
        const int observer = openObserver(device);
        QVERIFY(observer >= 0);
        termios cooked{};
        QVERIFY(::tcgetattr(observer, &cooked) == 0);
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_iflag = (cooked.c_iflag | ICRNL | BRKINT) & ~IGNBRK;
        cooked.c_oflag |= OPOST | ONLCR;
        QVERIFY(::tcsetattr(observer, TCSANOW, &cooked) == 0);
        const TerminalState found = TerminalState::of(observer);

        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        const TerminalState open = TerminalState::of(observer);
        QVERIFY(open.settings.c_iflag & IGNBRK);
        QVERIFY(!(open.settings.c_iflag & (BRKINT | INPCK | PARMRK | IGNPAR | ICRNL)));
        QVERIFY(!(open.settings.c_lflag & (ICANON | ECHO | ISIG)));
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
        const ModemLineCall system = replaceModemLineCall([](int, bool raise, int lines) {
            QString call = raise ? QStringLiteral("raise") : QStringLiteral("lower");
            if (lines & TIOCM_DTR)
                call += QStringLiteral(" DTR");
            if (lines & TIOCM_RTS)
                call += QStringLiteral(" RTS");
            seen.append(call);
            return 0;
        });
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
        replaceModemLineCall(system);
        QCOMPARE(seen, calls);
    }

    // Every byte value crosses the line unchanged in both directions: no translation of
    // CR or LF, no flow-control or signal characters taken, NUL and 0xFF kept.
    void everyByteRoundTrips() {
        OpenLink open;
        auto& [device, link, received] = open;

        const QByteArray bytes = everyByteValue().repeated(4);
        QVERIFY(device.writeAll(bytes));
        QTRY_COMPARE(received.all(), bytes);

        QCOMPARE(link.WriteStr(bytes), int(bytes.size()));
        QByteArray echoed;
        QTRY_VERIFY((echoed += device.readAvailable()).size() >= bytes.size());
        QCOMPARE(echoed, bytes);
    }

    // Count is what waits when the notification is served; what a handler leaves comes
    // in the next notification, and Count is never 0.
    void countIsWhatWaits() {
        PseudoTerminal device;
        TBComPort link;
        QList<int> counts;
        QByteArray taken;
        link.OnRxChar = [&](TBComPort& sender, int count) {
            counts.append(count);
            QByteArray bytes;
            QCOMPARE(sender.ReadStr(bytes, 3), std::min(3, count));
            taken += bytes;
        };
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        QVERIFY(device.writeAll("abcdefgh"));
        QTRY_COMPARE(taken, QByteArray("abcdefgh"));
        QCOMPARE(counts, (QList<int>{8, 5, 2}));
    }

    void batching_data() {
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("readingGapMs");
        QTest::addColumn<int>("notifications");
        QTest::newRow("a byte a millisecond, as at 9600 baud") << 1 << 1 << 1 << 0 << 1;
        QTest::newRow("USB bursts 16 ms apart") << 4 << 16 << 1 << 0 << 1;
        QTest::newRow("two readings 100 ms apart") << 1 << 1 << 2 << 100 << 2;
    }

    // A reading that trickles in stays one notification; two readings stay two.
    void batching() {
        QFETCH(int, groupSize);
        QFETCH(int, gapMs);
        QFETCH(int, readings);
        QFETCH(int, readingGapMs);
        QFETCH(int, notifications);
        OpenLink open;
        auto& [device, link, received] = open;

        const QByteArray reading("Weight: 12.3 g\r\n");
        std::thread writer([&] {
            for (int i = 0; i < readings; ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(readingGapMs));
                writePaced(open.device, reading, groupSize, std::chrono::milliseconds(gapMs));
            }
        });
        QTRY_COMPARE(received.all().size(), reading.size() * readings);
        writer.join();
        QTest::qWait(100);
        QCOMPARE(received.pieces.size(), notifications);
        for (const QByteArray& piece : received.pieces)
            QCOMPARE(piece, reading);
    }

    // A device that never pauses is still reported at least every 50 ms.
    void continuousStreamIsReportedOften() {
        OpenLink open;
        auto& [device, link, received] = open;

        const QByteArray stream(400, 'x');
        std::thread writer(
            [&] { writePaced(open.device, stream, 1, std::chrono::milliseconds(1)); });
        QTRY_COMPARE_WITH_TIMEOUT(received.all().size(), stream.size(), 10000);
        writer.join();
        QVERIFY2(received.pieces.size() >= 5, qPrintable(QString::number(received.pieces.size())));
        for (qsizetype i = 1; i < received.atMs.size(); ++i)
            QVERIFY2(
                received.atMs[i] - received.atMs[i - 1] <= 80,
                qPrintable(
                    QStringLiteral("gap of %1 ms").arg(received.atMs[i] - received.atMs[i - 1])));
    }

    void endlessReadingsAreCutAtLineEnds_data() {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<int>("inBufSize");
        // A queue too large to fill leaves the time limit to cut the batches.
        constexpr int kNeverFull = 20'000'000;
        const QByteArray crlf("Weight: 127.7 g\r\n");
        QTest::newRow("CR LF, at the time limit") << crlf << kNeverFull;
        QTest::newRow("LF, at the time limit") << QByteArray("Weight: 127.7 g\n") << kNeverFull;
        QTest::newRow("CR, at the time limit") << QByteArray("Weight: 127.7 g\r") << kNeverFull;
        QTest::newRow("a character of two bytes on every side")
            << QStringLiteral("Вес: 12,5 г\r\n").toUtf8() << kNeverFull;
        QTest::newRow("CR LF, at the size limit") << crlf << 40;
    }

    // A board that prints back to back never lets the line go quiet; the batches cut
    // short by the time or size limit still end at a line end, never inside a reading.
    // The device side writes faster than the port reads, so the line never pauses
    // however the machine schedules the writer.
    void endlessReadingsAreCutAtLineEnds() {
        QFETCH(QByteArray, reading);
        QFETCH(int, inBufSize);
        PseudoTerminal device;
        TBComPort link;
        Received received;
        received.attach(link);
        link.InBufSize = inBufSize;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());

        const QByteArray stream = reading.repeated(10'000);
        std::thread writer([&] { QVERIFY(device.writeAll(stream)); });
        QTRY_COMPARE_WITH_TIMEOUT(received.all().size(), stream.size(), 10000);
        writer.join();
        QVERIFY2(received.pieces.size() >= 2, qPrintable(QString::number(received.pieces.size())));
        for (const QByteArray& piece : received.pieces)
            QVERIFY2(piece.size() % reading.size() == 0 &&
                         piece == reading.repeated(piece.size() / reading.size()),
                     piece.right(40).toPercentEncoding().constData());
    }

    // After a hang-up what had arrived is handed over, then the stop is told once, then
    // nothing more: no error, no busy loop, and the link still closes and a new one opens.
    void hangUpEndsNotifications() {
        auto device = std::make_unique<PseudoTerminal>();
        TBComPort link;
        Received received;
        received.attach(link);
        QList<qsizetype> piecesAtStop;
        link.OnRxStopped = [&](TBComPort&) {
            piecesAtStop.append(received.pieces.size());
        };
        link.SetPort(device->slavePath());
        QVERIFY(link.Open());
        QVERIFY(device->writeAll("Weight: 1"));
        // Let the bytes reach the port before the cable goes: a hang-up discards what
        // the kernel still holds.
        QTest::qWait(5);
        device->unplug();
        QTRY_COMPARE(received.all(), QByteArray("Weight: 1"));

        const double cpuBefore = processCpuMs();
        serveEventsFor(1000);
        QVERIFY2(processCpuMs() - cpuBefore < 100, "the process stays idle after a hang-up");
        QCOMPARE(received.pieces.size(), 1);
        QCOMPARE(piecesAtStop, QList<qsizetype>{1});
        QVERIFY(link.Connected());
        QVERIFY(!link.ReceiveError().isEmpty());
        QVERIFY_THROWS_EXCEPTION(EComPort, link.WriteStr("t\r"));

        const int descriptors = openDescriptorCount();
        QVERIFY(link.Close());
        QCOMPARE(openDescriptorCount(), descriptors - 1);
        PseudoTerminal next;
        link.SetPort(next.slavePath());
        QVERIFY(link.Open());
        QVERIFY(link.ReceiveError().isEmpty());
        QVERIFY(next.writeAll("ok"));
        QTRY_COMPARE(received.pieces.size(), 2);
        QCOMPARE(piecesAtStop.size(), 1);
    }

    // A handler that resets the line and then runs a loop of its own, as an error box
    // does: no notification nests inside it, and what the new link received meanwhile
    // comes once it returns.
    void handlerThatReopensAndWaits() {
        PseudoTerminal device;
        TBComPort link;
        int depth = 0;
        int deepest = 0;
        QList<QByteArray> pieces;
        link.OnRxChar = [&](TBComPort& sender, int count) {
            deepest = std::max(deepest, ++depth);
            QByteArray bytes;
            sender.ReadStr(bytes, count);
            pieces.append(bytes);
            if (pieces.size() == 1) {
                sender.Close();
                QVERIFY(sender.Open());
                QVERIFY(device.writeAll("second"));
                serveEventsFor(200);
            }
            --depth;
        };
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        QVERIFY(device.writeAll("first"));
        QTRY_COMPARE(pieces, (QList<QByteArray>{"first", "second"}));
        QCOMPARE(deepest, 1);
    }

    // A link that stopped receiving and was opened again before the stop could be told
    // is a new link: the old stop is not told about it.
    void stopOfAnOldLinkIsNotTold() {
        auto device = std::make_unique<PseudoTerminal>();
        PseudoTerminal next;
        TBComPort link;
        int stops = 0;
        link.OnRxStopped = [&](TBComPort&) {
            ++stops;
        };
        link.OnRxChar = [&](TBComPort& sender, int) {
            device->unplug();
            QByteArray bytes;
            // The read finds the line hung up; the link is reset at once, in the handler.
            while (sender.ReceiveError().isEmpty() && sender.ReadStr(bytes, 1) > 0) {
            }
            sender.Close();
            sender.SetPort(next.slavePath());
            QVERIFY(sender.Open());
        };
        link.SetPort(device->slavePath());
        QVERIFY(link.Open());
        QVERIFY(device->writeAll("x"));
        QTRY_COMPARE(link.Port(), next.slavePath());
        QTest::qWait(50);
        QCOMPARE(stops, 0);
        QVERIFY(link.ReceiveError().isEmpty());
    }

    // A failure in the handler ends notifications as a read failure does; writes go on.
    void handlerFailureEndsNotifications() {
        PseudoTerminal device;
        TBComPort link;
        int calls = 0;
        link.OnRxChar = [&](TBComPort&, int) {
            ++calls;
            throw EComPort(QStringLiteral("Unable to insert a line"));
        };
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        QVERIFY(device.writeAll("one"));
        QTRY_COMPARE(calls, 1);
        QVERIFY(device.writeAll("two"));
        QTest::qWait(200);
        QCOMPARE(calls, 1);
        QVERIFY(link.ReceiveError().contains(QStringLiteral("Unable to insert a line")));
        QCOMPARE(link.WriteStr("t\r"), 2);
    }

    // A device that has stopped reading: the write gives up after 100 ms a byte plus
    // 1000 ms, and a write that could not put every byte out has failed.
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

        QVERIFY_THROWS_EXCEPTION(EComPort, link.WriteStr(flood));
        link.Timeouts = TComTimeouts{};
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

    void writeAndDtrNeedAnOpenLink() {
        TBComPort link;
        try {
            link.WriteStr("t\r");
            QFAIL("wrote without a link");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::writeFailed);
        }
        try {
            link.SetDTR(true);
            QFAIL("set DTR without a link");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::escapeCommFunction);
        }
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

QTEST_GUILESS_MAIN(TestComPort)
#include "test_com_port.moc"
