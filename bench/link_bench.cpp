// The receive path end to end: a device on a pseudo-terminal feeding the real window,
// first as a scale does (a reading every 100 ms, its bytes paced like a 9600-baud line),
// then as a fast board does (a whole reading every millisecond), then as fast as the
// pseudo-terminal takes them, then not at all. The scale's readings are measured in
// turns with a bare receiver's, which shows what the machine charges for the wake-ups
// alone.

#include "bench/bench_probe.h"
#include "tests/support/form_controls.h"
#include "tests/support/own_port_list.h"
#include "tests/support/process_probe.h"
#include "tools/pseudo_terminal.h"
#include "window/event_log_view.h"
#include "window/main_window.h"
#include "window/port_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QByteArray kReading("Weight: 123.4 g\r\n");

// The device: writes from a thread of its own and notes when each reading's last byte
// went out, and the CPU time its thread used, which is no part of the terminal's.
class Device {
public:
    explicit Device(PseudoTerminal& line)
        : m_line(line) {}
    ~Device() { stop(); }

    // A scale at 9600 baud: a reading every 100 ms, its bytes a byte time apart.
    void startPaced(int readings) {
        start(readings, std::chrono::milliseconds(100), std::chrono::microseconds(1040));
    }

    // A board on native USB, where no baud rate holds it back: a whole reading at a
    // time, every period.
    void startFast(int readings, std::chrono::microseconds period) { start(readings, period, {}); }

    void startFlood() {
        m_thread = std::thread([this] {
            const double cpuStart = threadCpuMs();
            const QByteArray block = kReading.repeated(4096);
            qsizetype at = 0;
            while (!m_stop) {
                const qsizetype put = m_line.write(block.mid(at));
                m_written += put;
                at = (at + put) % block.size();
                pollfd ready{m_line.masterFd(), POLLOUT, 0};
                ::poll(&ready, 1, 10);
            }
            m_cpuMs = threadCpuMs() - cpuStart;
        });
    }

    bool done() const { return !m_running; }

    // Serves events until the last reading has been written, waking for nothing else: a
    // loop that looked now and then would add wake-ups of its own to what is measured.
    void serveUntilDone() {
        QEventLoop loop;
        m_waiting = &loop;
        if (!done())
            loop.exec();
        m_waiting = nullptr;
    }

    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_stop = false;
    }

    std::vector<double> lastByteTimes() {
        const std::lock_guard lock(m_mutex);
        return m_lastByteMs;
    }
    qint64 written() const { return m_written; }
    // The CPU time of the last run, once it has ended.
    double cpuMs() const { return m_cpuMs; }

private:
    // Writes a reading every period, byte by byte byteGap apart when byteGap is set; the
    // times are kept from the start, so that the time a write takes never slows the line.
    void start(int readings, std::chrono::microseconds period, std::chrono::microseconds byteGap) {
        m_running = true;
        {
            const std::lock_guard lock(m_mutex);
            m_lastByteMs.clear();
        }
        m_thread = std::thread([this, readings, period, byteGap] {
            const double cpuStart = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < readings && !m_stop; ++i) {
                const auto due = start + i * period;
                std::this_thread::sleep_until(due);
                if (byteGap.count() == 0) {
                    m_line.writeAll(kReading);
                } else {
                    for (qsizetype b = 0; b < kReading.size(); ++b) {
                        std::this_thread::sleep_until(due + b * byteGap);
                        m_line.writeAll(kReading.mid(b, 1));
                    }
                }
                m_written += kReading.size();
                const std::lock_guard lock(m_mutex);
                m_lastByteMs.push_back(nowMs());
            }
            m_cpuMs = threadCpuMs() - cpuStart;
            m_running = false;
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    if (m_waiting)
                        m_waiting->quit();
                },
                Qt::QueuedConnection);
        });
    }

    PseudoTerminal& m_line;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<double> m_cpuMs{0};
    std::atomic<qint64> m_written{0};
    std::mutex m_mutex;
    std::vector<double> m_lastByteMs;
    // Touched on the user-interface thread only.
    QEventLoop* m_waiting = nullptr;
};

// The least a paced reading costs any program woken as the terminal is: at the reading's
// first byte, and once more when the terminal would look at the line, 20 ms later. It
// reads the bytes and does nothing with them.
class BareReceiver {
public:
    explicit BareReceiver(const QString& port)
        : m_fd(openOrThrow(port))
        , m_arrival(m_fd, QSocketNotifier::Read) {
        m_look.setSingleShot(true);
        m_look.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_arrival, &QSocketNotifier::activated, &m_arrival, [this] {
            readWhatWaits();
            m_arrival.setEnabled(false);
            m_look.start(std::chrono::milliseconds(20));
        });
        QObject::connect(&m_look, &QTimer::timeout, &m_look, [this] {
            readWhatWaits();
            m_arrival.setEnabled(true);
        });
    }
    BareReceiver(const BareReceiver&) = delete;
    BareReceiver& operator=(const BareReceiver&) = delete;
    ~BareReceiver() {
        m_arrival.setEnabled(false);
        ::close(m_fd);
    }

private:
    static int openOrThrow(const QString& port) {
        const int fd = ::open(QFile::encodeName(port).constData(),
                              O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("the bare receiver cannot open its port");
        return fd;
    }
    void readWhatWaits() {
        char bytes[4096];
        // What was read is of no use: only the cost of reading it counts.
        [[maybe_unused]] const ssize_t taken = ::read(m_fd, bytes, sizeof bytes);
    }

    int m_fd;
    QSocketNotifier m_arrival;
    QTimer m_look;
};

// Runs the device's paced readings and adds their CPU time, less the device's own, to
// share.
void addPacedShare(Device& device, int readings, CoreShare& share) {
    const double cpuStart = processCpuMs();
    const double wallStart = nowMs();
    device.startPaced(readings);
    device.serveUntilDone();
    serveEventsFor(100);
    device.stop();
    share.cpuMs += processCpuMs() - cpuStart - device.cpuMs();
    share.wallMs += nowMs() - wallStart;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir noPorts;
    TForm1 form({ownPortList(noPorts)});
    form.show();
    PseudoTerminal line;
    ui(form).cbPort->setEditText(line.slavePath());
    form.btnConnectClick();

    std::vector<double> entryMs;
    std::vector<QString> entries;
    qint64 loggedBytes = 0;
    QObject::connect(&form.eventLog(), &EventLog::appended, ui(form).lbEvents, [&](qsizetype row) {
        entryMs.push_back(nowMs());
        const QString entry = form.eventLog().at(row);
        loggedBytes += entry.toUtf8().size();
        if (entries.size() < 1000)
            entries.push_back(entry);
    });
    Lateness lateness;
    Device device(line);

    // A scale: a reading every 100 ms for 30 s, in turns with as many readings to the
    // bare receiver, so that a machine that grows busier or quieter meanwhile weighs on
    // both alike. No lateness timer runs here: its own wake-ups would be most of what is
    // measured.
    constexpr int kReadings = 300;
    constexpr int kPacedTurns = 5;
    PseudoTerminal bareLine;
    BareReceiver bare(bareLine.slavePath());
    Device bareDevice(bareLine);
    CoreShare paced;
    CoreShare bareLoop;
    std::vector<double> sent;
    entryMs.clear();
    entries.clear();
    for (int turn = 0; turn < kPacedTurns; ++turn) {
        addPacedShare(device, kReadings / kPacedTurns, paced);
        const std::vector<double> turnSent = device.lastByteTimes();
        sent.insert(sent.end(), turnSent.begin(), turnSent.end());
        addPacedShare(bareDevice, kReadings / kPacedTurns, bareLoop);
    }
    const size_t pacedEntries = entries.size();
    const bool everyReadingWhole =
        entries.size() == sent.size() &&
        std::all_of(entries.begin(), entries.end(),
                    [](const QString& e) { return e == QString::fromLatin1(kReading); });
    double worstDelay = 0;
    std::vector<double> delays;
    for (size_t i = 0; i < std::min(sent.size(), entryMs.size()); ++i)
        delays.push_back(entryMs[i] - sent[i]);
    std::sort(delays.begin(), delays.end());
    if (!delays.empty())
        worstDelay = delays.back();

    // A fast board: a reading every millisecond for 10 s.
    constexpr int kFastReadings = 10'000;
    loggedBytes = 0;
    qint64 writtenBefore = device.written();
    double cpuStart = processCpuMs();
    double wallStart = nowMs();
    device.startFast(kFastReadings, std::chrono::milliseconds(1));
    device.serveUntilDone();
    serveEventsFor(100);
    device.stop();
    const double fastWall = nowMs() - wallStart;
    const double fastCpu = (processCpuMs() - cpuStart - device.cpuMs()) / fastWall * 100;
    const double fastLines = double(kFastReadings) / (fastWall - 100) * 1000;
    const bool fastAllLogged = loggedBytes == device.written() - writtenBefore;

    // A flood: as fast as the pseudo-terminal takes the bytes.
    constexpr int kFloodMs = 10'000;
    entryMs.clear();
    loggedBytes = 0;
    writtenBefore = device.written();
    lateness.start();
    cpuStart = processCpuMs();
    wallStart = nowMs();
    device.startFlood();
    serveEventsFor(kFloodMs / 2);
    const qint64 backlogHalfway = device.written() - writtenBefore - loggedBytes;
    serveEventsFor(kFloodMs / 2);
    const qint64 backlogEnd = device.written() - writtenBefore - loggedBytes;
    const double floodWall = nowMs() - wallStart;
    const double floodEntries = double(entryMs.size()) / floodWall * 1000;
    const double floodMBs = double(loggedBytes) / floodWall * 1000 / 1e6;
    lateness.stop();
    device.stop();
    const double floodCpu = (processCpuMs() - cpuStart - device.cpuMs()) / floodWall * 100;
    serveEventsFor(200);

    // Connected to a device that says nothing.
    cpuStart = processCpuMs();
    serveEventsFor(10'000);
    const double idleCpu = processCpuMs() - cpuStart;

    row("paced: every reading its own entry", everyReadingWhole ? "yes" : "NO",
        QStringLiteral("%1 entries, %2 readings").arg(pacedEntries).arg(sent.size()), "yes");
    row("paced: ms from last byte to entry, median",
        number(delays.empty() ? 0 : delays[delays.size() / 2], 1), "", "");
    row("paced: ms from last byte to entry, worst", number(worstDelay, 1), "", "<= 40");
    row("paced: process CPU, % of one core", number(paced.percent(), 2),
        QStringLiteral("bare loop %1").arg(number(bareLoop.percent(), 2)), "<= 0.5");
    row("1000 lines/s: every byte in the log", fastAllLogged ? "yes" : "NO",
        QStringLiteral("%1 lines/s").arg(number(fastLines, 0)), "yes");
    row("1000 lines/s: process CPU, % of one core", number(fastCpu, 2), "", "<= 2");
    row("flood: entries per second", number(floodEntries, 0), "", "");
    row("flood: MB per second into the log", number(floodMBs, 1), "", ">= 10");
    row("flood: unread bytes halfway / at the end",
        QStringLiteral("%1 / %2").arg(backlogHalfway).arg(backlogEnd), "", "not growing");
    row("flood: process CPU, % of one core", number(floodCpu, 0), "", "");
    row("flood: timer lateness median, ms", number(lateness.percentile(0.5), 1), "", "");
    row("flood: timer lateness p99, ms", number(lateness.percentile(0.99), 1), "", "< 50");
    row("idle: process CPU ms in 10 s, connected", number(idleCpu, 2), "", "< 5");
    return 0;
}
