#include "platform/receive_batcher.h"

#include <algorithm>
#include <utility>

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

// Where a batch cut short by its time or size limit ends: after its last line end (its
// last LF, or its last CR when it holds no LF), so that a line is never split; none when it
// holds neither, and then the batch goes whole. An LF ends a line whether a CR stands
// before it or not; a CR ends one where the device ends its lines with CR alone. A CR that
// stands last may yet be followed by its LF, so it ends no line yet: lines ended by CR LF
// are cut only after the LF.
std::optional<qsizetype> afterLastLineEnd(QByteArrayView batch) {
    qsizetype lastEnd = batch.lastIndexOf('\n');
    if (lastEnd < 0 && batch.size() > 1)
        lastEnd = batch.lastIndexOf('\r', batch.size() - 2);
    if (lastEnd < 0)
        return std::nullopt;
    return lastEnd + 1;
}

// Where the line that holds the byte at `at` ends, by the same rule: after the first LF
// from there, or after the first CR when no LF follows; none when neither follows.
std::optional<qsizetype> afterLineEndFrom(QByteArrayView batch, qsizetype at) {
    qsizetype end = batch.indexOf('\n', at);
    if (end < 0)
        end = batch.indexOf('\r', at);
    if (end < 0)
        return std::nullopt;
    return end + 1;
}

// Whether the batch is one line, ended by LF or CR LF, and nothing more.
bool isOneWholeLine(QByteArrayView batch) {
    const qsizetype lf = batch.indexOf('\n');
    return lf == batch.size() - 1 && !batch.first(std::max<qsizetype>(0, lf - 1)).contains('\r');
}

} // namespace

void ReceiveBatcher::start(int receiveQueueSize) {
    m_sizeLimit = std::max(1, receiveQueueSize * kNearlyFullPercent / 100);
    clear();
}

void ReceiveBatcher::clear() {
    m_base = m_gatheringFrom = m_base + m_bytes.size();
    m_bytes.clear();
    m_due.clear();
    m_reads.clear();
}

void ReceiveBatcher::take(QByteArrayView bytes, qint64 now, qint64 wallMs) {
    if (bytes.isEmpty())
        return;
    if (gathering().isEmpty())
        m_batchStartMs = now;
    // The bytes came at some moment since the last read; taking the latest one can only
    // make the quiet time longer than measured, never shorter.
    m_lastByteMs = now;
    m_bytes.append(bytes);
    m_reads.push_back({m_base + m_bytes.size(), wallMs});
}

ReceiveBatcher::Next ReceiveBatcher::look(qint64 now, bool atLook) {
    const QByteArrayView batch = gathering();
    if (batch.isEmpty())
        return {};
    const qint64 quietFrom = m_lastByteMs + kQuietMs;
    if (now >= quietFrom) {
        makeDue(batch.size());
        return {};
    }
    // A batch that a look finds to be one whole line is a reading, and goes at once:
    // waiting for the quiet after it would show it later and wake the thread once more.
    // At the arrival that begins a batch it is not yet known whether more lines follow
    // at once, as they do from a board that prints back to back.
    if (atLook && isOneWholeLine(batch)) {
        makeDue(batch.size());
        return {};
    }
    // A batch is cut at its last line end; one that holds none waits for the end of the
    // line it has begun, longer.
    const std::optional<qsizetype> lineEnd = afterLastLineEnd(batch);
    const qint64 cutFrom = m_batchStartMs + (lineEnd ? kLongestWaitMs : kLongestLineMs);
    if (batch.size() >= m_sizeLimit || now >= cutFrom) {
        makeDue(lineEnd.value_or(batch.size()));
        return gatherRest(now);
    }
    // A trickle: look again shortly instead of waking at every byte. Whole lines that
    // keep coming go at the time limit, so they are looked at again only then, unless at
    // their pace they would reach the size limit first; lines that stop coming meanwhile
    // go then too, a little later than their quiet would have been seen.
    qint64 nextLook = std::min({kTrickleLookMs, quietFrom - now, cutFrom - now});
    if (atLook && lineEnd) {
        const qint64 sizeAtCut =
            batch.size() * (cutFrom - m_batchStartMs) / std::max<qint64>(1, now - m_batchStartMs);
        if (sizeAtCut < m_sizeLimit)
            nextLook = cutFrom - now;
    }
    return {now + nextLook, false};
}

void ReceiveBatcher::finish() {
    makeDue(gathering().size());
}

ReceiveBatcher::Batch ReceiveBatcher::takeDue() {
    const Mark due = m_due.front();
    m_due.pop_front();
    const qsizetype size = due.end - m_base;
    m_base = due.end;
    if (size == m_bytes.size())
        return {std::exchange(m_bytes, {}), due.wallMs};
    Batch batch{m_bytes.first(size), due.wallMs};
    m_bytes.remove(0, size);
    return batch;
}

QByteArrayView ReceiveBatcher::gathering() const {
    return QByteArrayView(m_bytes).sliced(m_gatheringFrom - m_base);
}

void ReceiveBatcher::makeDue(qsizetype count) {
    while (count > 0) {
        const QByteArrayView batch = gathering().first(count);
        const qsizetype nul = batch.indexOf('\0');
        const qsizetype size = nul < 0 ? count : afterLineEndFrom(batch, nul).value_or(count);
        m_gatheringFrom += size;
        count -= size;
        // The reads that ended before this batch's last byte are of no later batch.
        while (m_reads.front().end < m_gatheringFrom)
            m_reads.pop_front();
        m_due.push_back({m_gatheringFrom, m_reads.front().wallMs});
    }
}

ReceiveBatcher::Next ReceiveBatcher::gatherRest(qint64 now) {
    if (gathering().isEmpty())
        return {};
    m_batchStartMs = m_lastByteMs = now;
    // The arrivals go on being looked at as they come, so that a flood is read as fast as
    // it comes.
    return {now + kTrickleLookMs, true};
}
