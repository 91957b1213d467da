/*
 * Tests a simulated weighing scale from the far end of its pseudo-terminal, by reading the text it
 * prints and sending it commands. Most tests build a simulator in this process and open a Terminal
 * on its slave path; one runs the simulator as a separate program and steers it through standard
 * input. Terminal gathers what arrives into one growing text, and weightsIn turns that text into
 * numbers. As the text is never cleared, a test that wants only later readings counts those
 * already there and skips them.
 */
#include "tools/scale_simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's side of the simulator's line, opened raw as a terminal would.
class Terminal {
public:
    // Non-blocking, so that a read with nothing waiting returns at once and the time limits of the
    // reads hold; O_NOCTTY keeps the line from becoming this process's controlling terminal.
    explicit Terminal(const QString& path)
        : m_fd(::open(QFile::encodeName(path), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        // Raw mode stops the line from echoing readings back to the simulator as input and from
        // translating "\r" and "\n", which the tests compare byte for byte. The flush then drops
        // what was queued in either direction before the mode changed.
        termios raw{};
        ::tcgetattr(m_fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_fd, TCSANOW, &raw);
        ::tcflush(m_fd, TCIOFLUSH);
    }
    ~Terminal() { ::close(m_fd); }

    bool isOpen() const { return m_fd >= 0; }
    void send(const QByteArray& bytes) {
        QCOMPARE(::write(m_fd, bytes.constData(), bytes.size()), bytes.size());
    }
    // Reads until the text holds what is wanted or the time runs out.
    QByteArray readUntil(const QByteArray& wanted, int timeoutMs = 3000) {
        return readWhileNot([&] { return m_text.contains(wanted); }, timeoutMs);
    }
    // Reads until the text holds the end of a line that begins with start: the line comes
    // a byte at a time, as from a board.
    QByteArray readLineStarting(const QByteArray& start) {
        // The start alone isn't enough: with "Weight: 255" in but ".3 g\r\n" still to come,
        // weightsIn would leave that reading out.
        return readWhileNot([&] {
            const qsizetype at = m_text.indexOf(start);
            return at >= 0 && m_text.indexOf("\r\n", at) >= 0;
        });
    }
    // Reads for a while.
    QByteArray readFor(int ms) { return readUntil(QByteArray(1, '\0'), ms); }

private:
    // Returns the whole text whether done was met or the time ran out, so callers must check the
    // result themselves. A condition that already holds returns without reading.
    template <typename Done> QByteArray readWhileNot(Done done, int timeoutMs = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs) {
            // Runs this thread's event loop between reads, so that timers and notifiers living in
            // it are served while the test waits.
            QTest::qWait(5);
            char buffer[4096];
            // With nothing to read this gives -1, which counts as "not yet" and leaves the loop to
            // its time limit.
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got > 0)
                m_text.append(buffer, got);
        }
        return m_text;
    }

    int m_fd;
    QByteArray m_text;
};

// The weights of the readings in text, in order.
QList<double> weightsIn(const QByteArray& text) {
    QList<double> weights;
    // The closing " g" keeps out a reading cut short: "Weight: 12.5 g\r\nWeight: 13" gives just
    // 12.5.
    static const QRegularExpression reading(QStringLiteral("Weight: (-?[0-9.]+) g"));
    for (const auto& match : reading.globalMatch(QString::fromLatin1(text)))
        weights.append(match.captured(1).toDouble());
    return weights;
}

} // namespace

class TestScaleSimulator : public QObject {
    Q_OBJECT

private slots:
    void printsReadingsPacedLikeTheLine() {
        ScaleSimulator scale({});
        Terminal terminal(scale.slavePath());
        QVERIFY(terminal.isOpen());
        // The wanted text spans the end of one reading and the start of the next, so a match shows
        // two in a row.
        const QByteArray text = terminal.readUntil("g\r\nWeight: ");
        QVERIFY2(text.contains(" g\r\nWeight: "), text.constData());
        QVERIFY(text.startsWith("Weight: ") || text.contains("\nWeight: "));
    }

    void greetingOnOpen_data() {
        QTest::addColumn<bool>("greetOnOpen");
        QTest::newRow("a board that restarts on open") << true;
        QTest::newRow("a board that doesn't") << false;
    }

    // A board that restarts on open greets every open first, and drops what it was saying;
    // one that doesn't just goes on.
    void greetingOnOpen() {
        QFETCH(bool, greetOnOpen);
        ScaleSimulator scale({100, false, greetOnOpen});
        // The terminal closes at the end of each pass, so the second pass is a real reopening of
        // the same simulator.
        for (int open = 0; open < 2; ++open) {
            Terminal terminal(scale.slavePath());
            // The greeting ends in "y\r\n", so this wait runs past it to the end of the first
            // reading.
            const QByteArray text = terminal.readUntil("g\r\n");
            QCOMPARE(text.startsWith("HX711 scale ready\r\nWeight: "), greetOnOpen);
            QCOMPARE(text.contains("ready"), greetOnOpen);
        }
    }

    void answersCommands_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("tare") << QByteArray("t\r") << QByteArray("Tare done\r\n");
        QTest::newRow("calibrate") << QByteArray("c\r") << QByteArray("Calibration: ");
        QTest::newRow("work") << QByteArray("s\r") << QByteArray("Weighing\r\n");
        // Begins with the "t" of tare, yet is refused: the whole line has to match, not its first
        // letter.
        QTest::newRow("anything else")
            << QByteArray("tare 5\r") << QByteArray("Unknown command: tare 5\r\n");
    }

    void answersCommands() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        ScaleSimulator scale({});
        QList<QByteArray> commands;
        connect(&scale, &ScaleSimulator::commandReceived, this,
                [&](const QByteArray& c) { commands.append(c); });
        Terminal terminal(scale.slavePath());
        terminal.send(command);
        QVERIFY(terminal.readUntil(answer).contains(answer));
        // The signal comes once and without the closing "\r", while received() keeps the raw
        // bytes: "t\r" is told as "t" and kept as "t\r".
        QCOMPARE(commands, QList<QByteArray>{command.chopped(1)});
        QCOMPARE(scale.received(), command);
    }

    void calibrationTakesTheKnownMass() {
        ScaleSimulator scale({});
        Terminal terminal(scale.slavePath());
        terminal.send("c\r");
        QVERIFY(terminal.readUntil("Calibration: ").contains("Calibration: "));
        terminal.send("500\r");
        // The prompt is still in the text, but "Calibration: " can't satisfy a wait for
        // "Calibration factor: ".
        QVERIFY(terminal.readUntil("Calibration factor: ").contains("Calibration factor: "));
    }

    // The reading settles on the load, creeps by the drift, and scatters with the noise.
    void weighsItsLoad() {
        ScaleSimulator::Options options;
        options.loadGrams = 100;
        // Without noise the readings can be matched to the exact decimal and checked for order.
        options.noiseGrams = 0;
        ScaleSimulator scale(options);
        Terminal terminal(scale.slavePath());
        QVERIFY(terminal.readUntil("Weight: 100.0 g").contains("Weight: 100.0 g"));
        // Counts the readings before the load changes, so that mid() below leaves them out.
        const qsizetype before = weightsIn(terminal.readUntil("")).size();
        scale.setLoad(250);
        const QList<double> settling = weightsIn(terminal.readUntil("Weight: 250.0 g")).mid(before);
        QVERIFY2(settling.size() >= 3 && settling.contains(250.0),
                 qPrintable(QString::number(settling.size())));
        // Not a jump: on its way there, each reading a little further.
        QVERIFY(settling.front() < 250);
        QVERIFY(std::is_sorted(settling.begin(), settling.end()));

        scale.setDrift(600);
        const qsizetype settled = weightsIn(terminal.readUntil("")).size();
        // The drift has to carry the reading from 250 to 255 within the default 3000 ms, in steps
        // small enough to land on 255.x rather than pass over it.
        const QList<double> creeping =
            weightsIn(terminal.readLineStarting("Weight: 255")).mid(settled);
        QVERIFY(creeping.size() >= 3);
        QVERIFY(std::is_sorted(creeping.begin(), creeping.end()));
        QVERIFY(creeping.back() >= 255);

        scale.setDrift(0);
        scale.setNoise(5);
        const qsizetype still = weightsIn(terminal.readUntil("")).size();
        const QList<double> noisy = weightsIn(terminal.readFor(1000)).mid(still);
        // Too few readings could come out in order by chance, which would defeat the check for
        // scatter below.
        QVERIFY(noisy.size() >= 5);
        QVERIFY(!std::is_sorted(noisy.begin(), noisy.end()));
    }

    // "load G", "noise G" and "drift G" on the standard input, as the options of those
    // names; a line of anything else is refused.
    void linesOnStandardInput() {
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("ttySCALE"));
        QProcess simulator;
        simulator.start(QStringLiteral(SCALE_SIMULATOR),
                        {QStringLiteral("--link"), link, QStringLiteral("--load"),
                         QStringLiteral("100"), QStringLiteral("--noise"), QStringLiteral("0")});
        // The first line of output is taken as the sign that the link can be opened.
        QTRY_VERIFY(simulator.canReadLine());
        const QByteArray greeting = simulator.readLine();
        QVERIFY2(greeting.startsWith("Scale simulator on "), greeting.constData());
        Terminal terminal(link);
        QVERIFY(terminal.readUntil("Weight: 100.0 g").contains("Weight: 100.0 g"));
        // Both lines go in one write, so the refused one must not keep the good one from taking
        // effect.
        simulator.write("load 250\nnoise x\n");
        QVERIFY(terminal.readUntil("Weight: 250.0 g").contains("Weight: 250.0 g"));
        // What each channel has said so far.
        QByteArray said;
        QByteArray complained;
        // Output may come in pieces and each try takes what is there, so the pieces are added up.
        // The accepted line is answered on standard output, the refused one on standard error.
        QTRY_VERIFY((said += simulator.readAllStandardOutput()).contains("load: 250 g"));
        QTRY_VERIFY((complained += simulator.readAllStandardError()).contains("noise x"));
        simulator.terminate();
        QVERIFY(simulator.waitForFinished(5000));
    }

    void floodFillsTheLine() {
        ScaleSimulator scale({100, true});
        Terminal terminal(scale.slavePath());
        // The run of "x" is there never to match, so the read lasts its full 300 ms. At up to 4096
        // bytes every 5 ms that leaves room for about 240 KB, while 1000 lines like "Weight: 100.0
        // g\r\n" take 17 KB.
        const QByteArray text = terminal.readUntil(QByteArray(64 * 1024, 'x'), 300);
        QVERIFY2(text.count("Weight: ") > 1000,
                 qPrintable(QString::number(text.count("Weight: "))));
    }
};

QTEST_GUILESS_MAIN(TestScaleSimulator)
#include "test_scale_simulator.moc"
