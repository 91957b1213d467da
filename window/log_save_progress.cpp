#include "window/log_save_progress.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

// Work quicker than this shows no dialog at all.
constexpr int kQuietMs = 400;
constexpr int kProgressTickMs = 50;

// Tells when a window begins to close.
class CloseWatch : public QObject {
public:
    CloseWatch(QWidget* window, std::function<void()> onClose)
        : m_onClose(std::move(onClose)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            m_onClose();
        return false;
    }

private:
    std::function<void()> m_onClose;
};

// Closes a window when the window system asks it to (its close button, the window
// manager's WM_DELETE_WINDOW, Windows' WM_CLOSE) while a modal dialog is over it. Qt
// drops such a request for a window that a modal dialog blocks, which would leave the
// user no way to close the terminal during a long save, so the request is taken from
// the window system's events before Qt sees them, and the window is closed as the end
// signals close it.
class CloseRequests : public QWindowSystemEventHandler {
public:
    explicit CloseRequests(QWidget* window)
        : m_window(window)
        , m_previous(QWindowSystemInterfacePrivate::eventHandler) {
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this);
    }
    ~CloseRequests() override {
        QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this);
        if (m_previous)
            QWindowSystemInterfacePrivate::installWindowSystemEventHandler(m_previous);
    }
    CloseRequests(const CloseRequests&) = delete;
    CloseRequests& operator=(const CloseRequests&) = delete;

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
        if (event->type == QWindowSystemInterfacePrivate::Close &&
            static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window ==
                m_window->windowHandle()) {
            m_window->close();
            return true;
        }
        return m_previous ? m_previous->sendEvent(event)
                          : QWindowSystemEventHandler::sendEvent(event);
    }

private:
    QWidget* m_window;
    QWindowSystemEventHandler* m_previous;
};

} // namespace

bool runWithProgress(QWidget* window, const QString& text, qsizetype entries, const LogWork& work) {
    std::atomic<qsizetype> done{0};
    std::atomic<bool> cancelled{false};

    QProgressDialog progress(text, QStringLiteral("Cancel"), 0, int(entries), window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kQuietMs);
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    QEventLoop loop;
    // The dialog is cancelled by its button, Esc or its close button alike; its button
    // says so at once.
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] { cancelled = true; });
    QTimer tick;
    tick.callOnTimeout(&progress, [&] {
        progress.setValue(int(done.load()));
        if (progress.wasCanceled())
            cancelled = true;
    });
    tick.start(kProgressTickMs);
    CloseWatch closing(window, [&] { cancelled = true; });
    CloseRequests closeRequests(window);

    bool ended = false;
    // A failure of the work (no memory for a huge copy, say) is the caller's to report.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            ended = work(done, cancelled);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop also ends when the program quits.
    loop.exec();
    cancelled = true;
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return ended && !progress.wasCanceled();
}

LogFileSaved saveWithProgress(QWidget* window, const QString& path, const EventLogEntries& entries,
                              LogFileFormat format, const LogSpan& span) {
    LogFileSaved saved{LogFileSaved::Cancelled, {}};
    runWithProgress(window, QStringLiteral("Saving %1…").arg(QFileInfo(path).fileName()),
                    std::min(entries.size(), span.end) - span.first,
                    [&](std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled) {
                        saved = saveLogFile(path, entries, format, done, cancelled, span);
                        return saved.outcome != LogFileSaved::Cancelled;
                    });
    return saved;
}

void throwIfFailed(const LogFileSaved& saved, const QString& path) {
    if (saved.outcome == LogFileSaved::Failed)
        throw std::runtime_error(QStringLiteral("Could not save %1: %2")
                                     .arg(QDir::toNativeSeparators(path), saved.reason)
                                     .toStdString());
}
