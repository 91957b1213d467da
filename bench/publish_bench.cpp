// The publisher against a local broker: the CPU it adds to a terminal that takes a reading
// every 100 ms, and how fast the log takes a flood from a device on a pseudo-terminal with
// publishing on, each beside the same with publishing off, measured in alternating turns;
// and the time from a reading entering the log to a subscriber on this machine receiving
// it.

#include "bench/bench_probe.h"
#include "bench/line_device.h"
#include "publish/reading_publisher.h"
#include "tests/support/form_controls.h"
#include "tests/support/process_probe.h"
#include "tests/support/test_broker.h"
#include "tests/support/test_station.h"
#include "tests/support/test_subscriber.h"
#include "tests/support/window_fixture.h"
#include "window/main_window.h"
#include "window/port_box.h"

#include <QApplication>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

const QString kReading = QStringLiteral("Weight: 123.4 g\r\n");
constexpr int kPacedTurns = 4;
constexpr int kPacedTurnMs = 10'000;
constexpr int kFloodTurns = 4;
constexpr int kFloodTurnMs = 5'000;

// Readings through the window's receive handler, at a steady pace, with the time each went
// in.
struct PacedReadings {
    explicit PacedReadings(TForm1& window) {
        timer.setTimerType(Qt::PreciseTimer);
        timer.callOnTimeout([this, &window] {
            sentMs.push_back(nowMs());
            receive(window, kReading);
        });
    }
    QTimer timer;
    std::vector<double> sentMs;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TestBroker broker;
    if (!broker.start()) {
        row("MQTT: a local broker", "NONE", "", "mosquitto");
        return 1;
    }
    TestWindow test;
    TForm1& window = test.window;
    ReadingPublisher publisher(&window.eventLog(), &window.link());
    const PublishSettings settings = testStation(broker.port(), QStringLiteral("bench/station"),
                                                 QStringLiteral("bench-station"));
    const auto publishing = [&](bool on) {
        if (on) {
            publisher.start(settings, {}, {});
            while (publisher.state().phase != PublisherState::Phase::Publishing)
                serveEventsFor(10);
        } else {
            publisher.stop();
        }
        serveEventsFor(200);
    };

    // A reading every 100 ms, in turns with publishing off and on; no subscriber in this
    // process, whose CPU is measured.
    PacedReadings paced(window);
    CoreShare off;
    CoreShare on;
    for (int turn = 0; turn < 2 * kPacedTurns; ++turn) {
        const bool publishingOn = turn % 2 == 1;
        publishing(publishingOn);
        const double cpuStart = processCpuMs();
        const double wallStart = nowMs();
        paced.timer.start(100);
        serveEventsFor(kPacedTurnMs);
        paced.timer.stop();
        CoreShare& share = publishingOn ? on : off;
        share.cpuMs += processCpuMs() - cpuStart;
        share.wallMs += nowMs() - wallStart;
    }

    // Then the arrival times at a subscriber of this machine, on the library's own thread.
    std::vector<double> delays;
    {
        TestSubscriber subscriber(broker.port(), "bench/station/reading");
        while (!subscriber.isSubscribed())
            serveEventsFor(10);
        std::mutex arrivalsMutex;
        std::vector<double> arrivalMs;
        subscriber.onMessage = [&] {
            const std::lock_guard lock(arrivalsMutex);
            arrivalMs.push_back(nowMs());
        };
        publishing(true);
        paced.sentMs.clear();
        paced.timer.start(100);
        serveEventsFor(kPacedTurnMs);
        paced.timer.stop();
        serveEventsFor(200);
        subscriber.onMessage = {};
        for (std::size_t i = 0; i < std::min(arrivalMs.size(), paced.sentMs.size()); ++i)
            delays.push_back(arrivalMs[i] - paced.sentMs[i]);
        std::sort(delays.begin(), delays.end());
    }

    // A flood: a device on a pseudo-terminal writes as fast as the line takes it, into
    // the window, as in the receive path's benchmark.
    PseudoTerminal line;
    ui(window).cbPort->setEditText(line.slavePath());
    window.btnConnectClick();
    double loggedBytes = 0;
    QObject::connect(&window.eventLog(), &EventLog::appended, &window, [&](qsizetype row) {
        QByteArray scratch;
        loggedBytes += double(window.eventLog().utf8(row, scratch).size());
    });
    Device device(line);
    double floodBytes[2] = {};
    double floodMs[2] = {};
    double longestWait[2] = {};
    Lateness lateness;
    for (int turn = 0; turn < 2 * kFloodTurns; ++turn) {
        const int publishingOn = turn % 2;
        publishing(publishingOn == 1);
        window.btnClearClick();
        loggedBytes = 0;
        lateness.start();
        const double start = nowMs();
        device.startFlood();
        serveEventsFor(kFloodTurnMs);
        device.stop();
        floodMs[publishingOn] += nowMs() - start;
        floodBytes[publishingOn] += loggedBytes;
        lateness.stop();
        longestWait[publishingOn] = std::max(longestWait[publishingOn], lateness.percentile(1.0));
        // What the line still holds goes into the log before the next turn.
        serveEventsFor(300);
    }
    const double offMBs = floodBytes[0] / floodMs[0] / 1000;
    const double onMBs = floodBytes[1] / floodMs[1] / 1000;
    const qint64 notSent = publisher.dropped();
    publisher.stop();

    row("MQTT 10 readings/s: CPU added, % of a core", number(on.percent() - off.percent(), 3),
        QStringLiteral("off %1, on %2").arg(number(off.percent(), 3), number(on.percent(), 3)),
        "<= 0.1");
    row("MQTT: ms from log to subscriber, median",
        number(delays.empty() ? 0 : delays[delays.size() / 2], 2),
        QStringLiteral("%1 readings").arg(delays.size()), "<= 5");
    row("MQTT: ms from log to subscriber, worst", number(delays.empty() ? 0 : delays.back(), 2), "",
        "<= 50");
    row("MQTT flood: log MB/s, publishing on", number(onMBs, 1),
        QStringLiteral("off %1 (%2 %)").arg(number(offMBs, 1), number(onMBs / offMBs * 100, 0)),
        ">= 90 % of off");
    row("MQTT flood: window's longest wait, ms", number(longestWait[1], 1),
        QStringLiteral("off %1").arg(number(longestWait[0], 1)), "<= 50");
    row("MQTT flood: readings not sent", QString::number(notSent), "", "counted");
    return 0;
}
