// The receive path end to end: a device on a pseudo-terminal feeding the real window,
// first as a scale does (a reading every 100 ms, its bytes paced like a 9600-baud line),
// then as a fast board does (a whole reading every millisecond), then as fast as the
// pseudo-terminal takes them, then not at all. The scale's readings are measured in
// turns with a bare receiver's, which shows what the machine charges for the wake-ups
// alone.

#include "bench/bench_probe.h"
#include "bench/line_device.h"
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

const QByteArray kReading = kDeviceReading;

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
