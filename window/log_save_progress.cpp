#include "log_save_progress.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace {

// A save quicker than this shows no dialog at all.
constexpr int kQuietMs = 400;
constexpr int kProgressTickMs = 50;

} // namespace

LogFileSaved saveWithProgress(QWidget* window, const QString& path, const EventLogEntries& entries,
                              LogFileFormat format, const LogSpan& span) {
    std::atomic<qsizetype> done{0};
    std::atomic<bool> cancelled{false};
    LogFileSaved saved{LogFileSaved::Cancelled, {}};

    QProgressDialog progress(QStringLiteral("Saving %1…").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Cancel"), 0,
                             int(std::min(entries.size(), span.end) - span.first), window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kQuietMs);
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    QEventLoop loop;
    // The dialog is cancelled by its button, Esc or its close button alike.
    QTimer tick;
    tick.callOnTimeout(&progress, [&] {
        progress.setValue(int(done.load()));
        if (progress.wasCanceled())
            cancelled = true;
    });
    tick.start(kProgressTickMs);

    std::thread worker([&] {
        saved = saveLogFile(path, entries, format, done, cancelled, span);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the program quits; the save must not outlive the window.
    cancelled = true;
    worker.join();
    return saved;
}

void throwIfFailed(const LogFileSaved& saved, const QString& path) {
    if (saved.outcome == LogFileSaved::Failed)
        throw std::runtime_error(QStringLiteral("Could not save %1: %2")
                                     .arg(QDir::toNativeSeparators(path), saved.reason)
                                     .toStdString());
}
