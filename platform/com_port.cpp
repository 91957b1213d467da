#include "platform/com_port.h"

#include "platform/com_error.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// The most one wake-up reads, so that a flood is taken in steps the event loop can
// interleave with painting.
constexpr qsizetype kReadChunk = 64 * 1024;

// The most a write that waits for the line holds of what arrives meanwhile: five times what
// 9600 baud brings in the 201 s that a command of 2,000 characters may wait. A flood beyond
// it waits in the system's queue, as it would without the write, and counts as arriving
// when it is read.
constexpr qsizetype kMostHeldWhileWriting = 1 << 20;

} // namespace

TBComPort::TBComPort()
    : m_arrival(std::make_unique<ArrivalNotifier>(
          [this] { takeArrivedBytes(false); },
          [this](const QString& why) { endReceiving(why, true); }))
    , m_lookDue(std::make_unique<QTimer>()) {
    m_lookDue->setSingleShot(true);
    m_lookDue->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_lookDue.get(), &QTimer::timeout, m_lookDue.get(),
                     [this] { takeArrivedBytes(true); });
    m_clock.start();
}

TBComPort::~TBComPort() {
    try {
        Close();
    } catch (const EComPort&) {
        // The port is released all the same; there is no one left to tell.
    }
}

void TBComPort::SetPort(const QString& name) {
    if (isOpen())
        throw EComPort(ComText::propertyWhileOpen);
    m_port = name;
}

bool TBComPort::Open() {
    if (isOpen())
        return true;
    m_device = ComDevice::open(m_port, *this);
    ++m_openCount;
    m_batcher.start(InBufSize);
    m_next = {};
    m_receiveError.clear();
    m_receiving = true;
    m_stopUntold = false;
    m_deliveryPosted = false;
    m_dtr = false;
    m_arrival->watch(m_device);
    return true;
}

bool TBComPort::Close() {
    if (!isOpen())
        return true;
    m_receiving = false;
    m_stopUntold = false;
    m_dtr = false;
    m_lookDue->stop();
    m_arrival->stop();
    m_batcher.clear();
    // Close even when the discard fails: a port must never stay held by a link that
    // counts itself closed.
    ComDevice closing = std::move(m_device);
    closing.purge();
    return true;
}

void TBComPort::SetDTR(bool on) {
    if (!isOpen())
        throw EComPort(ComText::escapeCommFunction, QStringLiteral("the link is not open"));
    m_device.setDtr(on);
    m_dtr = on;
}

int TBComPort::WriteStr(const QByteArray& Str) {
    if (!isOpen())
        throw EComPort(ComText::writeFailed, QStringLiteral("the link is not open"));
    const auto limit = std::chrono::milliseconds(
        static_cast<qint64>(timeoutMs(Timeouts.WriteTotalMultiplier)) * Str.size() +
        timeoutMs(Timeouts.WriteTotalConstant));
    // What comes due meanwhile is handed over from the event loop once the write has
    // returned, also when it failed: none is served inside a call of the link.
    struct Writing {
        TBComPort& port;
        explicit Writing(TBComPort& writing)
            : port(writing) {
            port.m_writing = true;
        }
        ~Writing() {
            port.m_writing = false;
            if (port.m_batcher.hasDue())
                port.deliverLater();
        }
    } writing{*this};
    const WhileWriting meanwhile{[this] { return watchWhileWriting(); },
                                 [this](bool arrived) {
                                     serveWhileWriting(arrived);
                                 }};
    int written = 0;
    try {
        written = m_device.write(Str, limit, meanwhile);
    } catch (const EComPort&) {
        m_device.discardOutput();
        throw;
    }
    // A command the device took only part of was not sent: the caller must not take it
    // for done, and its rest must not follow the next one.
    if (written < Str.size()) {
        m_device.discardOutput();
        throw EComPort(ComText::writeFailed,
                       QStringLiteral("the time-out ran out after %1 of %2 bytes")
                           .arg(written)
                           .arg(Str.size()));
    }
    return written;
}

void TBComPort::takeArrivedBytes(bool atLook) {
    QString reason;
    m_read.resize(0);
    if (!m_device.readAvailable(m_read, kReadChunk, reason)) {
        endReceiving(reason, true);
        return;
    }
    const qint64 now = m_clock.elapsed();
    if (!m_read.isEmpty())
        m_batcher.take(m_read, now, QDateTime::currentMSecsSinceEpoch());
    m_next = m_batcher.look(now, atLook);
    deliver();
}

void TBComPort::stopReceiving(const QString& why) {
    endReceiving(why, false);
}

void TBComPort::endReceiving(const QString& why, bool handOver) {
    if (!m_receiving)
        return;
    m_receiving = false;
    m_receiveError = why;
    m_arrival->setEnabled(false);
    m_lookDue->stop();
    // From the event loop, once the last bytes have been handed over; a link closed or
    // opened again meanwhile has nothing to tell.
    m_stopUntold = true;
    deliverLater();
    if (!handOver) {
        m_batcher.clear();
        return;
    }
    // Hand over what did arrive, then fall silent.
    m_batcher.finish();
    deliver();
}

void TBComPort::deliver() {
    // One at a time: a handler that runs a loop of its own gets no second notification.
    if (m_notifying)
        return;
    if (m_writing || !m_batcher.hasDue()) {
        follow();
        return;
    }
    const ReceiveBatcher::Batch batch = m_batcher.takeDue();
    m_notifying = true;
    // Nothing is read while the handler runs; what comes meanwhile is read once it returns.
    m_arrival->setEnabled(false);
    m_lookDue->stop();
    try {
        if (OnRxChar)
            OnRxChar(*this, batch.bytes, batch.receivedAt);
    } catch (const EComPort& e) {
        stopReceiving(e.text() + QStringLiteral(": ") + e.reason());
    } catch (const std::exception& e) {
        stopReceiving(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        stopReceiving(QStringLiteral("the receive handler failed"));
    }
    m_notifying = false;
    // The handler may have closed the link, or closed and opened it again; then what the
    // new link took in meanwhile, held back while the handler ran, is its next batch.
    if (!isOpen())
        return;
    follow();
    // Each batch due after this one, and then the stop, from the event loop of its own.
    if (m_batcher.hasDue() || m_stopUntold)
        deliverLater();
}

void TBComPort::deliverLater() {
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(
        m_lookDue.get(),
        [this, openCount = m_openCount] {
            if (openCount == m_openCount)
                deliverPosted();
        },
        Qt::QueuedConnection);
}

void TBComPort::deliverPosted() {
    m_deliveryPosted = false;
    if (!isOpen())
        return;
    if (m_batcher.hasDue()) {
        deliver();
        return;
    }
    if (m_stopUntold && !m_notifying) {
        m_stopUntold = false;
        if (onRxStopped)
            onRxStopped(*this);
    }
}

void TBComPort::follow() {
    if (!m_receiving)
        return;
    if (const auto wait = untilLook())
        m_lookDue->start(*wait);
    else
        m_lookDue->stop();
    m_arrival->setEnabled(m_next.onArrival);
}

std::optional<std::chrono::milliseconds> TBComPort::untilLook() const {
    if (!m_next.lookAt)
        return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(0, *m_next.lookAt - m_clock.elapsed()));
}

bool TBComPort::receivesWhileWriting() const {
    // A handler under way holds the receiving back, as the event loop does.
    return m_receiving && !m_notifying && m_batcher.size() < kMostHeldWhileWriting;
}

WhileWriting::Watch TBComPort::watchWhileWriting() const {
    if (!receivesWhileWriting())
        return {};
    WhileWriting::Watch watch;
    watch.onArrival = m_next.onArrival;
    watch.lookIn = untilLook();
    return watch;
}

void TBComPort::serveWhileWriting(bool arrived) {
    if (!receivesWhileWriting())
        return;
    if (m_next.lookAt && m_clock.elapsed() >= *m_next.lookAt)
        takeArrivedBytes(true);
    else if (arrived && m_next.onArrival)
        takeArrivedBytes(false);
}
