// The plot at scale: opening it over ten million readings, how the window fares
// meanwhile, a frame of the whole history and of a 1 % zoom at 1280 x 400, the memory a
// reading costs beyond the log; and the CPU the plot adds to a terminal that takes a
// reading every 100 ms. Beside each, the obvious design: the readings parsed on the
// user-interface thread into a list of points, and a polyline through every one in view.
// The readings are a scale's: a noise in their last decimal, and a load put on and taken
// off now and then, between two readings.

#include "bench/bench_probe.h"
#include "bench/scale_readings.h"
#include "plot/plot_readings.h"
#include "plot/plot_view.h"
#include "plot/plot_window.h"
#include "tests/support/form_controls.h"
#include "tests/support/own_port_list.h"
#include "tests/support/process_probe.h"
#include "tests/support/window_fixture.h"
#include "window/event_log_view.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qsizetype kReadings = 10'000'000;
constexpr qint64 kInterval = 100;
// 2026-12-22 11:46:17.042 UTC.
constexpr qint64 kSomeTime = 1'797'939'977'042;
// Readings of a weight a double holds but no whole number of its last decimal does: what
// the plot keeps of them, as doubles, is measured for the note.
constexpr qsizetype kWholeReadings = 2'000'000;
constexpr QSize kFrameSize(1280, 400);
constexpr int kFrames = 15;
constexpr int kLiveMs = 20'000;
constexpr int kLiveTurns = 4;

SaveFileChooser noFile() {
    return [](QWidget*, const QString&, const QString&, const QString&) {
        return QString();
    };
}

// The median time of a frame drawn by draw into an image of the frame's size.
template <class Draw> double frameMs(Draw draw) {
    QImage image(kFrameSize, QImage::Format_RGB32);
    std::vector<double> took;
    for (int i = 0; i < kFrames; ++i) {
        QPainter painter(&image);
        const double start = nowMs();
        draw(painter);
        took.push_back(nowMs() - start);
    }
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

// The process's CPU time and wall time, added up over the spans it is measured in.
// Measures for ms after a second to settle.
void addLiveShare(CoreShare& share, int ms) {
    serveEventsFor(1000);
    const double cpuStart = processCpuMs();
    const double wallStart = nowMs();
    serveEventsFor(ms);
    share.cpuMs += processCpuMs() - cpuStart;
    share.wallMs += nowMs() - wallStart;
}

// The bytes a reading costs in a series of readings that no whole number holds.
double bytesPerWholeReading() {
    const double before = residentBytes();
    ReadingSeries series;
    for (qsizetype i = 0; i < kWholeReadings; ++i)
        series.append(kSomeTime + kInterval * i, 123.4 + double(i % 7) / 3);
    return (residentBytes() - before) / double(kWholeReadings);
}

// The obvious design: every reading a point, parsed on the user-interface thread.
std::vector<QPointF> pointsOf(const EventLogEntries& entries) {
    std::vector<QPointF> points;
    QByteArray scratch;
    for (qsizetype i = 0; i < entries.size(); ++i)
        forEachReadingLine(entries.utf8(i, scratch), [&](QByteArrayView line) {
            const Reading reading = readingIn(line);
            if (reading.hasWeight())
                points.emplace_back(double(entries.receivedAt(i)), reading.value());
        });
    return points;
}

double polylineMs(const std::vector<QPointF>& points, qsizetype first, qsizetype end) {
    return frameMs([&](QPainter& painter) {
        painter.fillRect(QRect(QPoint(), kFrameSize), Qt::white);
        const double from = points[first].x();
        const double span = points[end - 1].x() - from;
        QTransform toPixels;
        toPixels.scale(kFrameSize.width() / span, -kFrameSize.height() / 2.0);
        toPixels.translate(-from, -200);
        painter.setTransform(toPixels);
        painter.setPen(QPen(Qt::darkGreen, 0));
        painter.drawPolyline(points.data() + first, int(end - first));
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    // Live: the terminal's own CPU while it takes a reading every 100 ms, and with the plot
    // open, in turns, so that a machine that grows busier or quieter meanwhile weighs on
    // both alike.
    CoreShare closed;
    CoreShare open;
    {
        QTemporaryDir noPorts;
        TForm1 form({ownPortList(noPorts)});
        form.show();
        QTimer reading;
        reading.setTimerType(Qt::PreciseTimer);
        reading.callOnTimeout(&form,
                              [&form] { receive(form, QStringLiteral("Weight: 12.3 g\r\n")); });
        reading.start(int(kInterval));
        for (int turn = 0; turn < kLiveTurns; ++turn) {
            addLiveShare(closed, kLiveMs / kLiveTurns);
            PlotWindow plot(&form.eventLog(), noFile(), &form);
            plot.show();
            addLiveShare(open, kLiveMs / kLiveTurns);
        }
    }
    const double liveClosed = closed.percent();
    const double liveOpen = open.percent();

    QWidget owner;
    auto* log = new EventLog(EventLog::kMostEntries, &owner);
    for (qsizetype i = 0; i < kReadings; ++i)
        log->append(scaleReading(i) + QStringLiteral("\r\n"), kSomeTime + kInterval * i);
    QApplication::processEvents();

    // Opening: until the readings are read and the plot is drawn with them all.
    const double before = residentBytes();
    Lateness lateness;
    lateness.start();
    const double openStart = nowMs();
    auto* plot = new PlotWindow(log, noFile(), &owner);
    plot->show();
    if (!QTest::qWaitFor([plot] { return plot->readings() != nullptr; }, 60'000))
        return 1;
    plot->view()->repaint();
    const double openMs = nowMs() - openStart;
    lateness.stop();
    const double bytesPerReading = (residentBytes() - before) / double(kReadings);
    const double longestStall = lateness.percentile(1);

    PlotView* view = plot->view();
    plot->spanButton(4)->click();
    const double wholeMs =
        frameMs([&](QPainter& painter) { view->paintOn(painter, kFrameSize, 1); });
    view->setSpan(kReadings * kInterval / 100);
    QTest::keyClick(view, Qt::Key_Home);
    const double zoomMs =
        frameMs([&](QPainter& painter) { view->paintOn(painter, kFrameSize, 1); });
    const qsizetype plotted = plot->readings()->series().size();
    delete plot;

    // The obvious design, measured after ours: memory it frees is not given back.
    const double baselineBefore = residentBytes();
    const double baselineStart = nowMs();
    const std::vector<QPointF> points = pointsOf(log->snapshot());
    const double baselineOpenMs = nowMs() - baselineStart;
    const double baselineBytes = (residentBytes() - baselineBefore) / double(kReadings);
    const double baselineWholeMs = polylineMs(points, 0, qsizetype(points.size()));
    const double baselineZoomMs = polylineMs(points, 0, qsizetype(points.size()) / 100);
    const double wholeBytes = bytesPerWholeReading();

    row("plot open: ms until 10 M readings are drawn", number(openMs, 0), number(baselineOpenMs, 0),
        "<= 1000");
    row("plot open: longest wait of the window, ms", number(longestStall, 1),
        number(baselineOpenMs, 0), "<= 50");
    row("plot frame: ms, whole history, 1280x400", number(wholeMs, 2), number(baselineWholeMs, 1),
        "<= 5");
    row("plot frame: ms, a 1 % zoom, 1280x400", number(zoomMs, 2), number(baselineZoomMs, 1),
        "<= 5");
    row("plot memory: bytes a reading beyond the log", number(bytesPerReading, 1),
        number(baselineBytes, 1), "<= 12");
    row("plot live: % of a core added, 10 readings/s", number(liveOpen - liveClosed, 3), "",
        "<= 0.3");
    std::printf(
        "(%lld readings plotted; live: %.3f %% of a core without the plot, %.3f %% with "
        "it, over %d s each in %d turns; baseline: a point a reading, parsed on the window's "
        "thread, drawn as one polyline; memory of readings with more digits than a whole "
        "number of their last decimal holds, kept as doubles: %.1f bytes a reading)\n",
        (long long)plotted, liveClosed, liveOpen, kLiveMs / 1000, kLiveTurns, wholeBytes);
    return 0;
}
