// The log at scale: memory per entry, the cost of an append early and late in a long
// log, and a type-ahead search that finds nothing, Latin or Cyrillic, each beside a
// QListWidget with one item per entry; then how long Copy All keeps the window from its
// events, and how fast the whole log is saved as a log file and as CSV.

#include "bench/bench_probe.h"
#include "log/log_file_save.h"
#include "tests/support/form_controls.h"
#include "tests/support/window_fixture.h"
#include "window/event_log_view.h"
#include "window/log_menu.h"
#include "window/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

const QString kReading = QStringLiteral("Weight: 123.4 g\r\n");
constexpr qsizetype kEntries = 10'000'000;
constexpr qsizetype kWindow = 100'000;

// QListWidget lays out every item again on each scroll to the bottom, so an append costs
// in proportion to the log: its append is timed over a short log, its memory over a
// long one filled without scrolling.
constexpr qsizetype kBaselineEntries = 1'000'000;
constexpr qsizetype kBaselineScrolledEntries = 2'000;
constexpr qsizetype kBaselineWindow = 1'000;

struct Growth {
    double bytesPerEntry;
    double firstNs;
    double lastNs;
};

// Appends count readings through add, timing the first and the last window of them.
template <class Add> Growth grow(qsizetype count, qsizetype window, Add add) {
    QApplication::processEvents();
    const double before = residentBytes();
    double firstMs = 0;
    double lastMs = 0;
    for (qsizetype i = 0; i < count; i += window) {
        const double start = nowMs();
        for (qsizetype j = 0; j < window; ++j)
            add();
        const double took = nowMs() - start;
        if (i == 0)
            firstMs = took;
        lastMs = took;
        // Let the window paint now and then, as the event loop would.
        QApplication::processEvents();
    }
    const double bytes =
        (residentBytes() - before) / double(count) - double(kReading.toUtf8().size());
    return {bytes, firstMs * 1e6 / double(window), lastMs * 1e6 / double(window)};
}

struct SaveRate {
    double seconds;
    double megabytesPerSecond;
};

// Saves the entries to a file that is gone again afterwards, as the window's command does.
SaveRate saveRate(const EventLogEntries& entries, LogFileFormat format) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log"));
    std::atomic<qsizetype> done{0};
    const std::atomic<bool> cancelled{false};
    const double start = nowMs();
    const LogFileSaved saved = saveLogFile(path, entries, format, done, cancelled);
    const double seconds = (nowMs() - start) / 1000;
    if (saved.outcome != LogFileSaved::Saved)
        return {-1, 0};
    return {seconds, double(QFileInfo(path).size()) / 1e6 / seconds};
}

// A key typed into the list: a Latin letter, or the Cyrillic one on the same key of a
// Russian keyboard.
double searchMs(QWidget* list, const QString& letter) {
    list->setFocus();
    // Each search starts afresh, after the list's pause between keys.
    QTest::qWait(600);
    const double start = nowMs();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
    QApplication::sendEvent(list, &press);
    return nowMs() - start;
}

// The longest time the window goes without serving its events while work runs: the
// longest gap between the ticks of a 10 ms timer.
template <class Work> double longestFreezeMs(Work work) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    double last = nowMs();
    double longest = 0;
    tick.callOnTimeout([&] {
        longest = std::max(longest, nowMs() - last);
        last = nowMs();
    });
    tick.start(10);
    last = nowMs();
    work();
    return std::max(longest, nowMs() - last);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    QTemporaryDir noPorts;
    TForm1 form({noPorts.path()});
    form.show();
    const Growth ours = grow(kEntries, kWindow, [&] { receive(form, kReading); });
    const double oursSearch = searchMs(ui(form).lbEvents, QStringLiteral("x"));
    const double oursCyrillicSearch = searchMs(ui(form).lbEvents, QStringLiteral("ч"));
    double copySeconds = 0;
    const double copyFreeze = longestFreezeMs([&] {
        const double start = nowMs();
        form.logMenu().copyAll();
        copySeconds = (nowMs() - start) / 1000;
    });
    QGuiApplication::clipboard()->clear();
    const SaveRate logFile = saveRate(form.eventLog().snapshot(), LogFileFormat::Text);
    const SaveRate csv = saveRate(form.eventLog().snapshot(), LogFileFormat::Csv);

    // The obvious design, measured after ours: memory it frees is not given back.
    Growth baseline;
    double baselineSearch;
    double baselineCyrillicSearch;
    {
        QListWidget list;
        list.resize(305, 306);
        list.show();
        baseline = grow(kBaselineScrolledEntries, kBaselineWindow, [&] {
            list.addItem(kReading);
            list.scrollToBottom();
        });
    }
    {
        QListWidget list;
        list.resize(305, 306);
        list.show();
        baseline.bytesPerEntry =
            grow(kBaselineEntries, kWindow, [&] { list.addItem(kReading); }).bytesPerEntry;
        list.scrollToBottom();
        baselineSearch = searchMs(&list, QStringLiteral("x"));
        baselineCyrillicSearch = searchMs(&list, QStringLiteral("ч"));
    }

    row("memory: bytes per entry beyond its UTF-8", number(ours.bytesPerEntry, 1),
        number(baseline.bytesPerEntry, 1), "<= 16");
    row("append: ns per entry, first window", number(ours.firstNs, 0), number(baseline.firstNs, 0),
        "<= 1000");
    row("append: ns per entry, last window", number(ours.lastNs, 0), number(baseline.lastNs, 0),
        "<= 1000");
    row("append: last / first", number(ours.lastNs / ours.firstNs, 2),
        number(baseline.lastNs / baseline.firstNs, 2), "<= 1.2");
    row("search: ms for a key that finds nothing", number(oursSearch, 1), number(baselineSearch, 1),
        "<= 50");
    row("search: ms for a Cyrillic key, finding nothing", number(oursCyrillicSearch, 1),
        number(baselineCyrillicSearch, 1), "<= 50");
    row("copy all: longest freeze of the window, ms", number(copyFreeze, 0), "", "<= 50");
    row("copy all: s for all entries", number(copySeconds, 2), "", "");
    const auto rate = [](SaveRate r) {
        return number(r.seconds, 2) + " s, " + number(double(kEntries) / r.seconds / 1e6, 1) +
               " M/s";
    };
    const auto throughput = [](SaveRate r) {
        return number(r.megabytesPerSecond, 0);
    };
    row("save log file: all entries, entries per s", rate(logFile), "", "<= 3 s");
    row("save log file: MB per s written", throughput(logFile), "", "");
    row("save CSV: all entries, entries per s", rate(csv), "", "<= 3 s");
    row("save CSV: MB per s written", throughput(csv), "", "");
    std::printf("(ours: %lld entries, windows of %lld; QListWidget: memory over %lld entries, "
                "append over %lld in windows of %lld, search over %lld)\n",
                (long long)kEntries, (long long)kWindow, (long long)kBaselineEntries,
                (long long)kBaselineScrolledEntries, (long long)kBaselineWindow,
                (long long)kBaselineEntries);
    return 0;
}
