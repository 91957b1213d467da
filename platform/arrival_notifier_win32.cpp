#include "platform/arrival_notifier.h"

#include "platform/com_device.h"
#include "platform/private/win32_serial_api.h"

#include <QMetaObject>
#include <QWinEventNotifier>

#include <windows.h>

// A port tells of arrivals only as they happen: a WaitCommEvent for EV_RXCHAR stays
// pending until a byte comes, and a notifier on its event wakes the event loop then.
// Bytes that were already waiting when the wait began are not told of, so enabling also
// looks at the queue.
struct ArrivalNotifier::Watch {
    std::function<void()> onArrival;
    std::function<void(const QString&)> onFailure;
    QWinEventNotifier signalled;
    // The receiver of the call made when bytes already wait; it goes with the watch.
    QObject context;
    HANDLE port = nullptr;
    HANDLE event = nullptr;
    // Why there is no event, from the call that failed to make it.
    DWORD noEventError = ERROR_SUCCESS;
    OVERLAPPED overlapped{};
    DWORD mask = 0;
    bool pending = false;
    bool enabled = false;
    bool lookQueued = false;
    // Counts the watches, so that a call queued for one never reaches the next.
    unsigned generation = 0;

    ~Watch() {
        cancel();
        if (event)
            win32Serial().closeHandle(event);
    }

    // Told from the event loop, never from inside the call that enabled the watch.
    void fail(DWORD error) {
        enabled = false;
        signalled.setEnabled(false);
        QMetaObject::invokeMethod(
            &context,
            [this, reason = qt_error_string(static_cast<int>(error)), of = generation] {
                if (of == generation && port)
                    onFailure(reason);
            },
            Qt::QueuedConnection);
    }

    // Starts the wait unless one is pending; false once the port can't wait.
    bool arm() {
        if (pending)
            return true;
        const Win32SerialApi& api = win32Serial();
        api.resetEvent(event);
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        if (api.waitCommEvent(port, &mask, &overlapped)) {
            // Done at once: the event is set and the notifier takes it from there.
            api.setEvent(event);
            pending = true;
            return true;
        }
        if (GetLastError() != ERROR_IO_PENDING) {
            fail(GetLastError());
            return false;
        }
        pending = true;
        return true;
    }

    void completed() {
        const Win32SerialApi& api = win32Serial();
        DWORD unused = 0;
        const BOOL done = api.getOverlappedResult(port, &overlapped, &unused, FALSE);
        // Taken at once: resetting the event below may leave a code of its own.
        const DWORD error = done ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return;
        pending = false;
        api.resetEvent(event);
        if (!done) {
            fail(error);
            return;
        }
        onArrival();
        // The next arrival needs a wait of its own, unless the reader has paused or
        // closed the watch meanwhile.
        if (enabled && port)
            arm();
    }

    // Bytes that came before the wait began get a call of their own, from the event loop
    // as any other arrival.
    void lookAtQueue() {
        DWORD errors = 0;
        COMSTAT status{};
        if (lookQueued || !win32Serial().clearCommError(port, &errors, &status) ||
            status.cbInQue == 0)
            return;
        lookQueued = true;
        QMetaObject::invokeMethod(
            &context,
            [this, of = generation] {
                lookQueued = false;
                if (of == generation && enabled)
                    onArrival();
            },
            Qt::QueuedConnection);
    }

    // A pending wait ends when the mask is cleared; it must have ended before the port
    // closes or the overlapped structure goes.
    void cancel() {
        signalled.setEnabled(false);
        enabled = false;
        if (pending) {
            const Win32SerialApi& api = win32Serial();
            api.setCommMask(port, 0);
            api.cancelIoEx(port, &overlapped);
            DWORD unused = 0;
            api.getOverlappedResult(port, &overlapped, &unused, TRUE);
            pending = false;
        }
        port = nullptr;
        ++generation;
    }
};

ArrivalNotifier::ArrivalNotifier(std::function<void()> onArrival,
                                 std::function<void(const QString&)> onFailure)
    : m_watch(std::make_unique<Watch>()) {
    m_watch->onArrival = std::move(onArrival);
    m_watch->onFailure = std::move(onFailure);
    m_watch->event = win32Serial().createEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_watch->event)
        m_watch->noEventError = GetLastError();
    QObject::connect(&m_watch->signalled, &QWinEventNotifier::activated, &m_watch->context,
                     [this] { m_watch->completed(); });
}

ArrivalNotifier::~ArrivalNotifier() = default;

void ArrivalNotifier::watch(const ComDevice& device) {
    m_watch->port = reinterpret_cast<HANDLE>(device.nativeHandle());
    if (!m_watch->event) {
        m_watch->fail(m_watch->noEventError);
        return;
    }
    m_watch->signalled.setHandle(m_watch->event);
    setEnabled(true);
}

void ArrivalNotifier::setEnabled(bool enabled) {
    Watch& watch = *m_watch;
    if (!watch.port || enabled == watch.enabled)
        return;
    watch.enabled = enabled;
    if (enabled && !watch.arm())
        return;
    watch.signalled.setEnabled(enabled);
    if (enabled)
        watch.lookAtQueue();
}

void ArrivalNotifier::stop() {
    m_watch->cancel();
}
