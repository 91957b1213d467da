// Start-up: from starting the process to its window being shown, for the terminal and for
// a bare Qt program that shows an empty window, each started in turn many times.

#include "bench/bench_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRuns = 21;

double startToShownMs(const QString& program, const QStringList& arguments = {}) {
    QProcess probe;
    const double start = nowMs();
    probe.start(program, arguments);
    if (!probe.waitForReadyRead(10'000))
        return -1;
    const double shown = nowMs();
    probe.waitForFinished(10'000);
    return shown - start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    const QString terminal = here.filePath(QStringLiteral("startup_probe"));
    const QString bare = here.filePath(QStringLiteral("bare_window_probe"));
    const QStringList caption{QStringLiteral("--caption")};
    std::vector<double> terminalMs;
    std::vector<double> bareMs;
    std::vector<double> captionMs;
    // The first start of each fills the system's caches; it is not counted.
    startToShownMs(terminal);
    startToShownMs(bare);
    for (int i = 0; i < kRuns; ++i) {
        terminalMs.push_back(startToShownMs(terminal));
        bareMs.push_back(startToShownMs(bare));
        captionMs.push_back(startToShownMs(bare, caption));
    }
    const double ours = median(terminalMs);
    const double empty = median(bareMs);
    const double withText = median(captionMs);
    row("start-up: ms to the window shown, median", QString::number(ours, 'f', 1),
        QString::number(empty, 'f', 1), "");
    row("start-up: terminal / bare Qt window", QString::number(ours / empty, 'f', 2), "", "<= 1.3");
    row("start-up: ms, bare Qt window with one caption", "", QString::number(withText, 'f', 1), "");
    row("start-up: terminal / bare window with a caption", QString::number(ours / withText, 'f', 2),
        "", "");
    return 0;
}
