// The terminal under abuse: pulled cables, thousands of reconnects, hostile port names
// and hostile bytes.

#include "link/line_text.h"
#include "link/serial_link.h"
#include "platform/com_error.h"
#include "tests/support/button_states.h"
#include "tests/support/expected_readout.h"
#include "tests/support/form_controls.h"
#include "tests/support/process_probe.h"
#include "tests/support/window_fixture.h"
#include "tools/pseudo_terminal.h"
#include "tools/scale_simulator.h"
#include "window/error_report.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    return status.readAll().split(' ').value(1).toDouble() * 4096 / 1e6;
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The terminal as a program of its own, connected to a simulated scale in full flood.
struct FloodedTerminal {
    explicit FloodedTerminal(const QString& mode) {
        scale.start(QStringLiteral(SCALE_SIMULATOR),
                    {QStringLiteral("--flood"), QStringLiteral("--link"), port});
        QVERIFY(scale.waitForReadyRead(5000));
        terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        terminal.start(QStringLiteral(TERMINAL_ON_PORT), {port, mode});
    }
    ~FloodedTerminal() {
        scale.terminate();
        scale.waitForFinished(5000);
    }
    void says(const QByteArray& line) {
        QTRY_VERIFY_WITH_TIMEOUT((terminal.waitForReadyRead(100), terminal.canReadLine()), 10'000);
        QCOMPARE(terminal.readLine(), line + '\n');
    }
    // The program ends within a second, cleanly, and its log took nothing once closing
    // had begun.
    void endsCleanly() {
        QElapsedTimer clock;
        clock.start();
        // It may have ended already, and then there is nothing to wait for.
        QVERIFY(terminal.state() == QProcess::NotRunning || terminal.waitForFinished(5000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(terminal.exitStatus(), QProcess::NormalExit);
        QCOMPARE(terminal.exitCode(), 0);
        const QList<QByteArray> counts = terminal.readAll().trimmed().split(' ');
        QCOMPARE(counts.size(), 3);
        QVERIFY(counts[1].toLongLong() > 1);
        QCOMPARE(counts[2], counts[1]);
    }

    QTemporaryDir scratch;
    const QString port = scratch.filePath(QStringLiteral("ttySCALE"));
    QProcess scale;
    QProcess terminal;
};

// The signals that ask the terminal to end, as rows of a test.
void addEndSignals() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

} // namespace

class TestReliability : public QObject {
    Q_OBJECT

private slots:
    // The terminals started here record their connections, and keep their settings, in
    // folders of this test's own.
    void initTestCase() {
        QVERIFY(m_userFolders.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_userFolders.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME",
                QFile::encodeName(m_userFolders.filePath(QStringLiteral("config"))));
    }

    // The cable is pulled in the middle of a burst, a hundred times: the window stays
    // Connected, falls silent without an error and without burning CPU, disconnects, and
    // connects to the next device; no descriptor is left behind.
    void unplugInTheMiddleOfABurst() {
        ErrorBoxes boxes;
        TestWindow test;
        TForm1& form = test.window;
        const int descriptors = openDescriptorCount();
        int stops = 0;
        connect(&form.link(), &ScaleLink::stopped, this, [&] { ++stops; });
        for (int round = 0; round < 100; ++round) {
            auto scale = std::make_unique<ScaleSimulator>(ScaleSimulator::Options{100, true});
            ui(form).cbPort->setEditText(scale->slavePath());
            click(ui(form).btnConnect);
            QTRY_VERIFY(form.eventLog().size() > 1);
            const int stopsBefore = stops;
            scale->unplug();
            // The stop is told once what came before the unplug has been logged.
            QTRY_COMPARE(stops, stopsBefore + 1);
            const qsizetype afterUnplug = form.eventLog().size();
            const double cpuBefore = processCpuMs();
            serveEventsFor(round == 0 ? 5000 : 50);
            QCOMPARE(form.eventLog().size(), afterUnplug);
            if (round == 0)
                QVERIFY2(processCpuMs() - cpuBefore < 50,
                         qPrintable(QStringLiteral("%1 ms of CPU in the 5 s after the unplug")
                                        .arg(processCpuMs() - cpuBefore)));
            QVERIFY(buttonStates(form) == kConnected);
            click(ui(form).btnDisconnect);
            QVERIFY(!form.link().port().isOpen());
            form.btnClearClick();
            scale.reset();
            QCOMPARE(openDescriptorCount(), descriptors);
        }
        QVERIFY(boxes.seen.isEmpty());
    }

    // Ten thousand connects and disconnects and a thousand resets leave the descriptors
    // as they were and the memory flat.
    void reconnectsLeakNothing() {
        PseudoTerminal device;
        TestWindow test({kSystemPortList, std::chrono::milliseconds(0)});
        TForm1& form = test.window;
        ui(form).cbPort->setEditText(device.slavePath());
        const auto cycle = [&](int count) {
            for (int i = 0; i < count; ++i) {
                form.btnConnectClick();
                form.btnDisconnectClick();
                if (i % 1000 == 999)
                    form.btnClearClick();
            }
        };
        cycle(1000);
        const int descriptors = openDescriptorCount();
        [[maybe_unused]] const double memory = residentMegabytes();
        cycle(9000);
        for (int i = 0; i < 1000; ++i)
            form.btnRecetClick();
        form.btnDisconnectClick();
        form.btnClearClick();
        QCOMPARE(openDescriptorCount(), descriptors);
#if !defined(__SANITIZE_ADDRESS__)
        // The address sanitizer holds freed memory back on purpose; its leak check stands in.
        QVERIFY2(residentMegabytes() - memory < 2,
                 qPrintable(QStringLiteral("%1 MB more").arg(residentMegabytes() - memory)));
#endif
    }

    void hostilePortNames_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("text");
        static QTemporaryDir scratch;
        const QString dir = scratch.path();
        QFile(dir + "/file").open(QIODevice::WriteOnly);
        ::mkfifo(QFile::encodeName(dir + "/fifo"), 0600);
        QFile::link(dir + "/loop-a", dir + "/loop-b");
        QFile::link(dir + "/loop-b", dir + "/loop-a");
        const QString noSuchPort = withFullStop(ComText::noSuchPort);
        QTest::newRow("empty") << "" << noSuchPort;
        QTest::newRow("blanks") << "   " << noSuchPort;
        QTest::newRow("4,096 characters") << QString(4096, u'x') << noSuchPort;
        QTest::newRow("../../etc/passwd") << "../../etc/passwd" << noSuchPort;
        QTest::newRow("/etc/passwd") << "/etc/passwd" << noSuchPort;
        QTest::newRow("a directory") << dir << noSuchPort;
        QTest::newRow("a regular file") << dir + "/file" << noSuchPort;
        QTest::newRow("a FIFO") << dir + "/fifo" << noSuchPort;
        QTest::newRow("/dev/null") << "/dev/null" << noSuchPort;
        QTest::newRow("null under /dev") << "null" << noSuchPort;
        QTest::newRow("a symlink loop") << dir + "/loop-a" << noSuchPort;
        QTest::newRow("a newline") << "ttyUSB0\n" << noSuchPort;
    }

    // Each name is refused with the right text, and the window stays as it was.
    void hostilePortNames() {
        QFETCH(QString, port);
        QFETCH(QString, text);
        ErrorBoxes boxes;
        TestWindow test;
        TForm1& form = test.window;
        ui(form).cbPort->setEditText(port);
        const int descriptors = openDescriptorCount();
        click(ui(form).btnConnect);
        QCOMPARE(boxes.texts(), QStringList{text});
        QCOMPARE(openDescriptorCount(), descriptors);
        QVERIFY(buttonStates(form) == kStart);
        QCOMPARE(ui(form).cbPort->currentText(), port);
        QCOMPARE(form.eventLog().size(), 0);
    }

    // A board that restarts as its port opens and talks at once: its first line reaches
    // the log whole, after Connect and after every Reset Arduiono.
    void aBoardThatTalksAsItsPortOpens() {
        QTemporaryDir scratch;
        const QString port = scratch.filePath(QStringLiteral("ttySCALE"));
        QProcess scale;
        scale.start(QStringLiteral(SCALE_SIMULATOR),
                    {QStringLiteral("--greet"), QStringLiteral("--link"), port});
        QVERIFY(scale.waitForReadyRead(5000));
        ErrorBoxes boxes;
        TestWindow test;
        TForm1& form = test.window;
        ui(form).cbPort->setEditText(port);
        const QString connected = QStringLiteral("Connected to com port ") + port;
        for (int round = 0; round < 5; ++round) {
            const qsizetype before = form.eventLog().size();
            click(round == 0 ? ui(form).btnConnect : ui(form).btnRecet);
            // A last entry of the old link may come before the new link's.
            qsizetype at = before;
            while (at < form.eventLog().size() && form.eventLog().at(at) != connected)
                ++at;
            QVERIFY(at < form.eventLog().size());
            QTRY_VERIFY(form.eventLog().size() > at + 1);
            QVERIFY2(form.eventLog().at(at + 1).startsWith(QStringLiteral("HX711 scale ready\r\n")),
                     qPrintable(form.eventLog().at(at + 1)));
        }
        QVERIFY(boxes.seen.isEmpty());
        scale.terminate();
        QVERIFY(scale.waitForFinished(5000));
    }

    // Closing the window in a flood: the program ends within a second, cleanly, and the
    // log takes nothing once closing has begun.
    void closingInAFlood() {
        FloodedTerminal flooded(QStringLiteral("close"));
        flooded.says("closing");
        flooded.endsCleanly();
    }

    void askedToEnd_data() {
        addEndSignals();
    }

    // Asked to end by a signal, the terminal closes its window as the user would: it
    // ends cleanly and releases the port, so the next start finds it free.
    void askedToEnd() {
        QFETCH(int, signal);
        FloodedTerminal flooded(QStringLiteral("wait"));
        flooded.says("connected");
        const int observer = ::open(QFile::encodeName(flooded.port).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(observer >= 0);
        int exclusive = -1;
        QVERIFY(::ioctl(observer, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 1);
        QTest::qWait(200);

        QVERIFY(::kill(static_cast<pid_t>(flooded.terminal.processId()), signal) == 0);
        flooded.endsCleanly();
        QVERIFY(::ioctl(observer, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 0);
        ::close(observer);
    }

    void askedToEndWhileACommandWaits_data() {
        addEndSignals();
    }

    // Asked to end while a long command waits for a device that has stopped reading (it
    // would wait 55 minutes): the command ends as a failed write and the terminal closes
    // as it does when idle, within a second, releasing the port.
    void askedToEndWhileACommandWaits() {
        QFETCH(int, signal);
        PseudoTerminal device;
        QProcess terminal;
        terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        terminal.start(QStringLiteral(TERMINAL_ON_PORT),
                       {device.slavePath(), QStringLiteral("send")});
        QVERIFY(terminal.waitForReadyRead(10'000));
        QCOMPARE(terminal.readLine(), QByteArray("connected\n"));
        QVERIFY(device.fillLine() > 0);
        terminal.write("send\n");
        QTRY_VERIFY_WITH_TIMEOUT((terminal.waitForReadyRead(100), terminal.canReadLine()), 10'000);
        QCOMPARE(terminal.readLine(), QByteArray("sending\n"));
        QTest::qWait(300);
        QCOMPARE(terminal.state(), QProcess::Running);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(static_cast<pid_t>(terminal.processId()), signal) == 0);
        QVERIFY(terminal.waitForFinished(5000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(terminal.exitStatus(), QProcess::NormalExit);
        QCOMPARE(terminal.exitCode(), 0);
        const int observer =
            ::open(QFile::encodeName(device.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(observer >= 0);
        int exclusive = -1;
        QVERIFY(::ioctl(observer, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 0);
        ::close(observer);
    }

    void askedToEndWhileASaveRuns_data() {
        addEndSignals();
        QTest::newRow("the close button") << 0;
    }

    // Asked to end, or its window's close button pressed, while a save runs behind its
    // progress dialog: the save stops, leaving no file, and the terminal ends.
    void askedToEndWhileASaveRuns() {
        QFETCH(int, signal);
        PseudoTerminal device;
        QTemporaryDir folder;
        QProcess terminal;
        terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        terminal.start(QStringLiteral(TERMINAL_ON_PORT),
                       {device.slavePath(), QStringLiteral("save"),
                        folder.filePath(QStringLiteral("log.txt"))});
        QTRY_VERIFY_WITH_TIMEOUT((terminal.waitForReadyRead(100), terminal.canReadLine()), 10'000);
        QCOMPARE(terminal.readLine(), QByteArray("saving\n"));
        if (signal)
            QVERIFY(::kill(static_cast<pid_t>(terminal.processId()), signal) == 0);
        else
            terminal.write("close\n");
        QVERIFY(terminal.waitForFinished(10'000));
        QCOMPARE(terminal.exitStatus(), QProcess::NormalExit);
        QCOMPARE(terminal.exitCode(), 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    void killedWhileRecording_data() {
        QTest::addColumn<bool>("flood");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("a reading every 100 ms, early") << false << 150;
        QTest::newRow("a reading every 100 ms, later") << false << 1130;
        QTest::newRow("in a flood, early") << true << 120;
        QTest::newRow("in a flood, later") << true << 890;
    }

    // Killed at any moment (SIGKILL, as a machine that fails), the terminal leaves a
    // recording that holds every entry that had entered its log 100 ms before, as "Save
    // Log As…" writes it, in whole lines but for a torn last one.
    void killedWhileRecording() {
        QFETCH(bool, flood);
        QFETCH(int, afterMs);
        QTemporaryDir scratch;
        const QString port = scratch.filePath(QStringLiteral("ttySCALE"));
        QProcess scale;
        QStringList options{QStringLiteral("--link"), port};
        if (flood)
            options.prepend(QStringLiteral("--flood"));
        scale.start(QStringLiteral(SCALE_SIMULATOR), options);
        QVERIFY(scale.waitForReadyRead(5000));
        QProcess terminal;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           scratch.filePath(QStringLiteral("data")));
        terminal.setProcessEnvironment(environment);
        terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each entry as it entered the terminal's log, and how much of it had been seen
        // here when: never before it entered.
        QByteArray echoed;
        std::vector<std::pair<qint64, qsizetype>> seen;
        QElapsedTimer clock;
        clock.start();
        connect(&terminal, &QProcess::readyReadStandardOutput, &terminal, [&] {
            echoed += terminal.readAllStandardOutput();
            seen.emplace_back(clock.elapsed(), echoed.size());
        });
        terminal.start(QStringLiteral(TERMINAL_ON_PORT), {port, QStringLiteral("echo")});
        // The connect and a reading.
        QTRY_VERIFY_WITH_TIMEOUT(echoed.count('\n') >= 2, 10'000);
        QTest::qWait(afterMs);
        const qint64 killedAt = clock.elapsed();
        QVERIFY(::kill(static_cast<pid_t>(terminal.processId()), SIGKILL) == 0);
        QVERIFY(terminal.waitForFinished(5000));
        echoed += terminal.readAllStandardOutput();
        qsizetype entered = 0;
        for (const auto& [at, size] : seen)
            if (at <= killedAt - 100)
                entered = size;

        const QDir recordings(scratch.filePath(QStringLiteral("data/hx711-terminal/recordings")));
        const QStringList files = recordings.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(recordings.filePath(files[0]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recorded = file.readAll();
        QVERIFY2(recorded.size() >= entered, qPrintable(QStringLiteral("%1 bytes of %2 seen 100 ms "
                                                                       "before the kill")
                                                            .arg(recorded.size())
                                                            .arg(entered)));
        QVERIFY(recorded.left(recorded.indexOf('\n'))
                    .endsWith("\tConnected to com port " + QFile::encodeName(port)));
        // The entry written as the kill came may not have been echoed yet.
        const qsizetype both = std::min(recorded.size(), echoed.size());
        QVERIFY(recorded.left(both) == echoed.left(both));
        qInfo("%lld bytes recorded, %lld seen by 100 ms before the kill, %lld echoed in all",
              static_cast<long long>(recorded.size()), static_cast<long long>(entered),
              static_cast<long long>(echoed.size()));
        scale.terminate();
        QVERIFY(scale.waitForFinished(5000));
    }

    // 100 MB of random bytes in pieces of 1 byte to 64 KiB, NUL, 0xFF and broken UTF-8
    // among them: one entry per notification, the text before the first NUL kept, and the
    // readout changed exactly when a piece holds the marker, to its newest reading.
    void hostileBytes() {
        constexpr qint64 kTotal = 100'000'000;
        TestWindow test;
        TForm1& form = test.window;
        PseudoTerminal device;
        ScaleLink link;
        qint64 received = 0;
        qint64 notifications = 0;
        QString broken;
        link.port().OnRxChar = [&](TBComPort&, const QByteArray& bytes, qint64) {
            received += bytes.size();
            ++notifications;
            const QString text = lineText(bytes);
            const QString before = ui(form).Label1->text();
            const qsizetype entries = form.eventLog().size();
            form.BComPort1RxChar(text, QDateTime::currentMSecsSinceEpoch());
            const QString kept =
                text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
            if (form.eventLog().size() != entries + 1 || form.eventLog().at(entries) != kept)
                broken = QStringLiteral("entry %1").arg(entries);
            if (ui(form).Label1->text() !=
                (text.contains(QStringLiteral("Weight")) ? expectedReadout(text) : before))
                broken = QStringLiteral("readout at entry %1").arg(entries);
            if (form.eventLog().size() > 20'000)
                form.btnClearClick();
        };
        link.connectTo(device.slavePath(), [](const QString&) {});

        std::atomic<bool> done{false};
        std::thread writer([&] {
            QRandomGenerator random(6);
            qint64 written = 0;
            while (written < kTotal) {
                QByteArray piece(qsizetype(random.bounded(1, 65537)), Qt::Uninitialized);
                random.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
                if (random.bounded(4) == 0)
                    piece.insert(random.bounded(int(piece.size())), "Weight: 1 g");
                if (!device.writeAll(piece, 60'000))
                    break;
                written += piece.size();
            }
            done = true;
        });
        while (!done)
            QTest::qWait(20);
        writer.join();
        QTRY_VERIFY_WITH_TIMEOUT(received >= kTotal, 10'000);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        qInfo("%lld bytes in %lld notifications", received, notifications);
        QVERIFY(notifications > 1000);
        QVERIFY(link.port().receiveError().isEmpty());
    }

private:
    QTemporaryDir m_userFolders;
};

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
