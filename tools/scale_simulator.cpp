/*
 * Plays a scale on a pseudo-terminal, driven wholly by the Qt event loop. A timer makes readings,
 * which say queues in m_outbox and pace sends out at line speed; in flood mode the write notifier
 * refills and drains the same outbox instead. Input is cut into commands by takeInput and answered
 * by obey, which also switches the calibration state that holds back timed readings. An optional
 * inotify watch on the slave path triggers restart.
 */
#include "tools/scale_simulator.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <random>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// 9600 baud with a start and a stop bit around each of 8 data bits.
constexpr double kBytesPerMs = 9600.0 / 10 / 1000;

// How quickly the cell follows a change of its load: it moves this close to the load by
// e^-1 each time constant.
constexpr double kSettleMs = 300;
constexpr double kMsPerMinute = 60'000;

// One flood write: enough readings to keep the pseudo-terminal full.
constexpr int kFloodReadings = 256;

} // namespace

// m_pty is declared before the notifiers, so its descriptor exists when they are built and
// outlives them on destruction.
ScaleSimulator::ScaleSimulator(Options options)
    : m_options(options)
    , m_readingDue(std::make_unique<QTimer>())
    , m_byteClock(std::make_unique<QTimer>())
    , m_input(std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Read))
    , m_writable(std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Write)) {
    connect(m_input.get(), &QSocketNotifier::activated, this, &ScaleSimulator::takeInput);

    // A line with room is writable all the time, so outside flood mode this notifier would fire
    // without pause.
    m_writable->setEnabled(m_options.flood);
    connect(m_writable.get(), &QSocketNotifier::activated, this, &ScaleSimulator::flood);

    m_readingDue->setTimerType(Qt::PreciseTimer);
    connect(m_readingDue.get(), &QTimer::timeout, this, &ScaleSimulator::printReading);
    if (!m_options.flood)
        m_readingDue->start(std::chrono::milliseconds(m_options.intervalMs));

    m_byteClock->setTimerType(Qt::PreciseTimer);
    m_byteClock->setInterval(1);
    connect(m_byteClock.get(), &QTimer::timeout, this, &ScaleSimulator::pace);

    if (m_options.greetOnOpen) {
        // The pseudo-terminal's own hold on the port was opened before the watch began.
        m_openWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const QByteArray port = QFile::encodeName(slavePath());
        // Without a watch the simulator still runs, only with no greeting; a descriptor already
        // made is left for the destructor to close.
        if (m_openWatch < 0 || ::inotify_add_watch(m_openWatch, port.constData(), IN_OPEN) < 0) {
            qWarning("scale simulator: can't watch %s for opens", port.constData());
            return;
        }
        m_opened = std::make_unique<QSocketNotifier>(m_openWatch, QSocketNotifier::Read);
        connect(m_opened.get(), &QSocketNotifier::activated, this, &ScaleSimulator::restart);
    }
}

ScaleSimulator::~ScaleSimulator() {
    // The notifier has to go before the descriptor it watches is closed; as a member it would
    // otherwise outlive this body.
    m_opened.reset();
    if (m_openWatch >= 0)
        ::close(m_openWatch);
}

void ScaleSimulator::unplug() {
    m_readingDue->stop();
    m_byteClock->stop();
    // The notifiers are switched off before m_pty closes the descriptor they watch.
    m_input->setEnabled(false);
    m_writable->setEnabled(false);
    m_outbox.clear();
    m_pty.unplug();
}

QByteArray ScaleSimulator::nextReading() {
    // The first reading has no time behind it, so it starts from an empty scale.
    const double sinceMs = m_sinceReading.isValid() ? double(m_sinceReading.restart()) : 0;
    if (!m_sinceReading.isValid())
        m_sinceReading.start();
    // Using the time really passed makes the settling independent of the interval. With 12.3 g on
    // the scale and 100 ms between readings, the cell goes from 0 to about 3.5 g, then 6.0 g.
    m_grams += (m_options.loadGrams - m_grams) * (1 - std::exp(-sinceMs / kSettleMs));
    m_creep += m_options.driftGramsPerMinute * sinceMs / kMsPerMinute;
    // A load cell never reads quite the same twice.
    const double noise = m_options.noiseGrams > 0
                             ? std::normal_distribution<double>(0, m_options.noiseGrams)(m_random)
                             : 0;
    // Noise is added only to the printed value, so it never builds up in m_grams or m_creep.
    return "Weight: " + QByteArray::number(m_grams + m_creep + noise - m_tare, 'f', 1) + " g";
}

void ScaleSimulator::printReading() {
    if (!m_calibrating)
        say(nextReading());
}

void ScaleSimulator::say(const QByteArray& line) {
    if (!m_pty.isPlugged())
        return;
    // An empty outbox means the line was idle, so the clock and the byte count start again
    // together; a line queued behind another keeps the running pace.
    if (m_outbox.isEmpty()) {
        m_lineClock.start();
        m_bytesPaced = 0;
    }
    m_outbox += line + "\r\n";
    if (!m_options.flood)
        m_byteClock->start();
}

void ScaleSimulator::pace() {
    // The total due is worked out from the clock, so a late tick catches up: at 25 ms, 26 * 0.96
    // gives 24 bytes, and with 10 already paced 14 go out.
    const auto due = static_cast<qint64>(double(m_lineClock.elapsed() + 1) * kBytesPerMs);
    const qsizetype count = std::min<qsizetype>(due - m_bytesPaced, m_outbox.size());
    if (count <= 0)
        return;
    // What the line can't take now is lost, as it is when no terminal listens.
    m_pty.write(m_outbox.left(count));
    m_outbox.remove(0, count);
    m_bytesPaced += count;
    if (m_outbox.isEmpty())
        m_byteClock->stop();
}

void ScaleSimulator::flood() {
    if (m_outbox.isEmpty()) {
        for (int i = 0; i < kFloodReadings; ++i)
            m_outbox += nextReading() + "\r\n";
    }
    // Only what was taken is removed, so a reading cut in the middle goes on at the next call.
    m_outbox.remove(0, m_pty.write(m_outbox));
}

void ScaleSimulator::restart() {
    char events[4096];
    // Reading until nothing is left quiets the notifier and turns several opens into one restart;
    // the watch is non-blocking, so the loop ends.
    while (::read(m_openWatch, events, sizeof events) > 0) {
    }
    // Cleared before say, which then starts the pacing afresh. m_grams and m_creep stay, as the
    // load is still on the cell.
    m_outbox.clear();
    m_partialCommand.clear();
    m_tare = 0;
    m_calibrating = false;
    say("HX711 scale ready");
}

void ScaleSimulator::takeInput() {
    const QByteArray bytes = m_pty.readAvailable();
    m_received += bytes;
    for (const char byte : bytes) {
        if (byte != '\r' && byte != '\n') {
            m_partialCommand += byte;
            continue;
        }
        // With CR LF the LF finds nothing collected and is skipped. A command split over two reads
        // waits in m_partialCommand for its end.
        if (!m_partialCommand.isEmpty())
            obey(std::exchange(m_partialCommand, {}));
    }
}

void ScaleSimulator::obey(const QByteArray& command) {
    emit commandReceived(command);
    if (m_calibrating && command == "s") {
        m_calibrating = false;
        say("Weighing");
        return;
    }
    // Every command but "s" is taken as the mass here, so "t" only brings the prompt again.
    if (m_calibrating) {
        bool isNumber = false;
        const double known = command.toDouble(&isNumber);
        // The mass is a divisor below, so zero is refused along with negative numbers and text.
        if (!isNumber || known <= 0) {
            say("Send the known mass in grams, or s to stop");
            return;
        }
        m_calibrating = false;
        // A net 12.3 g against a known 100 gives 51.66. The factor is only reported; nextReading
        // doesn't use it.
        say("Calibration factor: " +
            QByteArray::number((m_grams + m_creep - m_tare) / known * 420.0, 'f', 2));
        return;
    }
    if (command == "t") {
        // The tare leaves out the noise but is taken as the cell stands: tared at 12.3 g on the
        // way to 20 g, it settles at 7.7 g.
        m_tare = m_grams + m_creep;
        say("Tare done");
    } else if (command == "c") {
        m_calibrating = true;
        say("Calibration: put a known weight on the scale and send its mass in grams");
    } else if (command == "s") {
        say("Weighing");
    } else {
        say("Unknown command: " + command);
    }
}
