// Opening a recording of ten million readings, made here in a temporary folder: the time
// from "Open Recording…" to the first frame of the whole history, how long the window
// waits meanwhile, and the memory a reading costs once it is drawn and at most while it is
// read. Beside it, the obvious design: the file read whole and cut into lines on the
// user-interface thread, which does no more than that. The two are measured in turns;
// memory on each one's first. The readings are a scale's (bench/scale_readings.h).

#include "app/recording_open_command.h"
#include "bench/bench_probe.h"
#include "bench/scale_readings.h"
#include "log/local_time_text.h"
#include "plot/plot_readings.h"
#include "plot/plot_view.h"
#include "plot/plot_window.h"
#include "tests/support/own_port_list.h"
#include "window/main_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qsizetype kReadings = 10'000'000;
constexpr qint64 kInterval = 100;
// 2026-12-22 11:46:17.042 UTC.
constexpr qint64 kSomeTime = 1'797'939'977'042;
constexpr int kTurns = 2;

// A recording as the recorder writes it: its connect, then a reading every 100 ms.
bool writeRecording(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    LocalTimeText times;
    QByteArray out;
    times.append(kSomeTime, out);
    out += "\tConnected to com port COM3\n";
    for (qsizetype i = 1; i <= kReadings; ++i) {
        times.append(kSomeTime + kInterval * i, out);
        out += '\t' + scaleReading(i).toUtf8() + '\n';
        if (out.size() > (1 << 20) || i == kReadings) {
            if (file.write(out) != out.size())
                return false;
            out.resize(0);
        }
    }
    return true;
}

struct Opened {
    double ms = 0;
    double longestWaitMs = 0;
    double bytesPerReading = 0;
    double peakBytesPerReading = 0;
    qsizetype plotted = 0;
};

// Ours: the command's read, then the plot's, until a frame of the whole history is drawn.
Opened openOurs(TForm1& window, const QString& path) {
    QApplication::processEvents();
    const double before = residentBytes();
    resetPeakResident();
    Lateness lateness;
    lateness.start();
    const double start = nowMs();
    PlotWindow* plot = openRecordings(window, &window, {path});
    if (!plot || !QTest::qWaitFor([plot] { return plot->readings() != nullptr; }, 60'000))
        return {};
    plot->view()->repaint();
    Opened opened;
    opened.ms = nowMs() - start;
    lateness.stop();
    opened.longestWaitMs = lateness.percentile(1);
    opened.bytesPerReading = (residentBytes() - before) / double(kReadings);
    opened.peakBytesPerReading = (peakResidentBytes() - before) / double(kReadings);
    opened.plotted = plot->readings()->series().size();
    delete plot;
    QApplication::processEvents();
    return opened;
}

// The obvious design: the file read whole and cut into lines where the window waits.
Opened openBaseline(const QString& path) {
    const double before = residentBytes();
    resetPeakResident();
    const double start = nowMs();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    Opened opened;
    opened.ms = nowMs() - start;
    opened.longestWaitMs = opened.ms;
    opened.bytesPerReading = (residentBytes() - before) / double(kReadings);
    opened.peakBytesPerReading = (peakResidentBytes() - before) / double(kReadings);
    opened.plotted = lines.size();
    return opened;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("2026-12-22T12-46-17_COM3.log"));
    if (!writeRecording(path))
        return 1;

    QTemporaryDir noPorts;
    TForm1 window({ownPortList(noPorts)});
    window.show();
    std::vector<Opened> ours;
    std::vector<Opened> baseline;
    for (int turn = 0; turn < kTurns; ++turn) {
        ours.push_back(openOurs(window, path));
        baseline.push_back(openBaseline(path));
    }
    const auto best = [](const std::vector<Opened>& turns, double Opened::*measure) {
        double least = turns.front().*measure;
        for (const Opened& opened : turns)
            least = std::min(least, opened.*measure);
        return least;
    };
    const auto worst = [](const std::vector<Opened>& turns, double Opened::*measure) {
        double most = turns.front().*measure;
        for (const Opened& opened : turns)
            most = std::max(most, opened.*measure);
        return most;
    };

    row("recording open: ms to 10 M readings drawn", number(best(ours, &Opened::ms), 0),
        number(best(baseline, &Opened::ms), 0), "<= 2000");
    row("recording open: longest wait, ms", number(worst(ours, &Opened::longestWaitMs), 1),
        number(worst(baseline, &Opened::longestWaitMs), 0), "<= 50");
    row("recording memory: bytes a reading", number(ours.front().bytesPerReading, 1),
        number(baseline.front().bytesPerReading, 1), "<= 30");
    row("recording memory: most bytes a reading", number(ours.front().peakBytesPerReading, 1),
        number(baseline.front().peakBytesPerReading, 1), "");
    std::printf("(a recording of %.0f MB, %lld readings plotted, best of %d turns in each; "
                "baseline: the file read whole and cut into %lld lines on the window's "
                "thread)\n",
                double(QFileInfo(path).size()) / 1e6, (long long)ours.front().plotted, kTurns,
                (long long)baseline.front().plotted);
    return 0;
}
