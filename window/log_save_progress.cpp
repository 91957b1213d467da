#include "window/log_save_progress.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>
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

// Closes a window, or a window it belongs to (the plot's is the terminal's), when the
// window system asks it to (its close button, the window manager's WM_DELETE_WINDOW,
// Windows' WM_CLOSE) while a modal dialog is over it. Qt drops such a request for the
// windows that a modal dialog blocks, which would leave the user no way to close the
// terminal during a long save, so the request is taken from the window system's events
// before Qt sees them, and the window is closed as the end signals close it.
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
        if (event->type == QWindowSystemInterfacePrivate::Close) {
            const QWindow* asked =
                static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window;
            for (QWidget* window = m_window; window; window = ownerOf(window)) {
                if (window->windowHandle() == asked) {
                    window->close();
                    return true;
                }
            }
        }
        return m_previous ? m_previous->sendEvent(event)
                          : QWindowSystemEventHandler::sendEvent(event);
    }

private:
    static QWidget* ownerOf(const QWidget* window) {
        return window->parentWidget() ? window->parentWidget()->window() : nullptr;
    }

    QWidget* m_window;
    QWindowSystemEventHandler* m_previous;
};

// Keeps a window that goes once it is closed (the plot's) while work runs over it: the
// work's loop runs inside the window's own code, and its dialog is the window's child.
// Closed meanwhile, the window goes once the work is over.
class KeptUntilDone {
public:
    explicit KeptUntilDone(QWidget* window)
        : m_window(window)
        , m_deleteOnClose(window->testAttribute(Qt::WA_DeleteOnClose)) {
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    ~KeptUntilDone() {
        m_window->setAttribute(Qt::WA_DeleteOnClose, m_deleteOnClose);
        if (m_deleteOnClose && m_window->isHidden())
            m_window->deleteLater();
    }
    KeptUntilDone(const KeptUntilDone&) = delete;
    KeptUntilDone& operator=(const KeptUntilDone&) = delete;

private:
    QWidget* m_window;
    bool m_deleteOnClose;
};

} // namespace

bool runWithProgress(QWidget* window, const QString& text, qsizetype entries, const LogWork& work) {
    const KeptUntilDone kept(window);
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
