#include "platform/com_port.h"

#include "platform/com_error.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// A byte takes 1.04 ms at 9600 baud, and USB-serial bridges hand bytes over in bursts
// up to 16 ms apart. 20 ms of quiet therefore means the device has finished what it was
// saying, while it is far shorter than the pause between two readings of a scale.
constexpr qint64 kQuietMs = 20;

// A device that never pauses is still reported this soon after the first byte of a
// batch, so the log keeps up with a continuous stream.
constexpr qint64 kLongestWaitMs = 50;

// A line that takes longer to arrive than the wait above (a prompt of more than about
// 48 characters at 9600 baud) is waited for until it ends, but no longer than this
// after the first byte of its batch: 480 characters at 9600 baud, far more than a board
// prints on a line, while a device that never ends a line is still reported twice a
// second.
constexpr qint64 kLongestLineMs = 500;

// A batch this large is reported at once, before the system's queue can fill: the part
// of the requested receive queue at which a serial driver warns that it is nearly full.
constexpr int kNearlyFullPercent = 80;

// While bytes trickle in, the line is looked at once a quiet time rather than at every
// byte, which at 9600 baud would wake the thread a thousand times a second. Bytes found at
// a look count as just arrived, so the quiet time is never cut short; looking more often
// would hand a batch over at most this much sooner and cost a wake-up each time. Two
// pieces less than the quiet time and this apart may make one batch.
constexpr qint64 kTrickleLookMs = kQuietMs;

// The most one wake-up reads, so that a flood is taken in steps the event loop can
// interleave with painting.
constexpr qsizetype kReadChunk = 64 * 1024;

} // namespace

TBComPort::TBComPort()
    : m_arrival(std::make_unique<ArrivalNotifier>([this] { takeArrivedBytes(false); },
                                                  [this](const QString& why) {
                                                      stopReceiving(why);
                                                      notify(std::nullopt);
                                                  }))
    , m_batchDue(std::make_unique<QTimer>()) {
    m_batchDue->setSingleShot(true);
    m_batchDue->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_batchDue.get(), &QTimer::timeout, m_batchDue.get(),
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
    m_batch.clear();
    m_receiveError.clear();
    m_receiving = true;
    m_dtr = false;
    m_arrival->watch(m_device);
    return true;
}

bool TBComPort::Close() {
    if (!isOpen())
        return true;
    m_receiving = false;
    m_dtr = false;
    m_batchDue->stop();
    m_arrival->stop();
    m_batch.clear();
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
    int written = 0;
    try {
        written = m_device.write(Str, limit);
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
    const int nearlyFull = std::max(1, InBufSize * kNearlyFullPercent / 100);
    const qsizetype before = m_batch.size();
    QString reason;
    if (!m_device.readAvailable(m_batch, kReadChunk, reason)) {
        // Hand over what did arrive, then fall silent.
        stopReceiving(reason);
        notify(std::nullopt);
        return;
    }
    const qint64 now = m_clock.elapsed();
    if (m_batch.size() > before) {
        if (before == 0)
            m_batchStartMs = now;
        // The bytes came at some moment since the last look; taking the latest one can
        // only make the quiet time longer than measured, never shorter.
        m_lastByteMs = now;
    }
    if (m_batch.isEmpty()) {
        listen();
        return;
    }
    const qint64 quietFrom = m_lastByteMs + kQuietMs;
    if (now >= quietFrom) {
        notify(std::nullopt);
        return;
    }
    // A batch that a look finds to be one whole line is a reading, and goes at once:
    // waiting for the quiet after it would show it later and wake the thread once more.
    // At the arrival that begins a batch it is not yet known whether more lines follow
    // at once, as they do from a board that prints back to back.
    if (atLook && isOneWholeLine()) {
        notify(m_batch.size());
        return;
    }
    // A batch is cut at its last line end; one that holds none waits for the end of the
    // line it has begun, longer.
    const std::optional<qsizetype> lineEnd = afterLastLineEnd();
    const qint64 cutFrom = m_batchStartMs + (lineEnd ? kLongestWaitMs : kLongestLineMs);
    if (m_batch.size() >= nearlyFull || now >= cutFrom) {
        notify(lineEnd);
        return;
    }
    // A trickle: look again shortly instead of waking at every byte. Whole lines that
    // keep coming go at the time limit, so they are looked at again only then, unless at
    // their pace they would reach the size limit first; lines that stop coming meanwhile
    // go then too, a little later than their quiet would have been seen.
    qint64 nextLook = std::min({kTrickleLookMs, quietFrom - now, cutFrom - now});
    if (atLook && lineEnd) {
        const qint64 sizeAtCut =
            m_batch.size() * (cutFrom - m_batchStartMs) / std::max<qint64>(1, now - m_batchStartMs);
        if (sizeAtCut < nearlyFull)
            nextLook = cutFrom - now;
    }
    m_arrival->setEnabled(false);
    m_batchDue->start(std::chrono::milliseconds(nextLook));
}

void TBComPort::listen() {
    if (!m_receiving)
        return;
    m_arrival->setEnabled(true);
    // Bytes a handler left are a new batch of their own.
    if (!m_batch.isEmpty()) {
        m_batchStartMs = m_lastByteMs = m_clock.elapsed();
        m_batchDue->start(std::chrono::milliseconds(kTrickleLookMs));
    }
}

std::optional<qsizetype> TBComPort::afterLastLineEnd() const {
    // An LF ends a line whether a CR stands before it or not; a CR ends one where the
    // device ends its lines with CR alone. A CR that stands last may yet be followed by
    // its LF, so it ends no line yet: lines ended by CR LF are cut only after the LF.
    qsizetype lastEnd = m_batch.lastIndexOf('\n');
    if (lastEnd < 0 && m_batch.size() > 1)
        lastEnd = m_batch.lastIndexOf('\r', m_batch.size() - 2);
    if (lastEnd < 0)
        return std::nullopt;
    return lastEnd + 1;
}

bool TBComPort::isOneWholeLine() const {
    const qsizetype lf = m_batch.indexOf('\n');
    return lf == m_batch.size() - 1 &&
           !m_batch.first(std::max<qsizetype>(0, lf - 1)).contains('\r');
}

void TBComPort::notify(std::optional<qsizetype> cut) {
    m_batchDue->stop();
    // One at a time: a handler that runs a loop of its own gets no second notification.
    if (m_notifying || !isOpen())
        return;
    // Bytes that came after the batch was taken belong to it only when all of it goes;
    // after a cut they follow the rest of the batch, even when the cut is at its end.
    int waiting = 0;
    QString reason;
    if (!cut && m_receiving &&
        !(m_device.bytesWaiting(waiting, reason) &&
          (waiting == 0 || m_device.readAvailable(m_batch, waiting, reason))))
        stopReceiving(reason);
    const qsizetype count = cut ? *cut : m_batch.size();
    if (count == 0 || !OnRxChar) {
        m_batch.clear();
        listen();
        return;
    }
    const QByteArray batch = m_batch.first(count);
    m_batch.remove(0, count);

    m_notifying = true;
    m_arrival->setEnabled(false);
    try {
        OnRxChar(*this, batch);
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
    if (isOpen())
        listen();
}

void TBComPort::stopReceiving(const QString& why) {
    if (!m_receiving)
        return;
    m_receiving = false;
    m_receiveError = why;
    m_arrival->setEnabled(false);
    m_batchDue->stop();
    // From the event loop, so that the last bytes are handed over first; a link closed or
    // opened again meanwhile has nothing to tell.
    QMetaObject::invokeMethod(
        m_batchDue.get(),
        [this, openCount = m_openCount] {
            if (openCount == m_openCount && isOpen() && onRxStopped)
                onRxStopped(*this);
        },
        Qt::QueuedConnection);
}
