#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <optional>

// How the serial component cuts what it receives into batches, apart from the line, its
// timer and its notifier: the rules run on the moments they are given, so that they run the
// same while a write holds the user-interface thread, and in a test, on a clock of its own.
//
// Bytes come in with the moment they were read, in milliseconds of the component's
// monotonic clock, and the wall-clock time then. A look at a moment applies the rules (see
// the constants in the source): a batch is due once the line has been quiet for a while,
// once a look finds it one whole line, once it is large, or once its first byte has waited
// long enough, with what has come since. One cut short by size or time ends at its last
// line end, and what follows starts the next batch; one that holds no line end yet waits
// longer for one, so that a line that takes long to come stays whole. A batch due that
// holds a NUL is cut after the line that holds it, since only what comes before a NUL is
// kept of a piece: a stray NUL costs the rest of its own line and nothing after it. Batches
// due wait, in order, until they are taken, each with the wall-clock time of the read that
// brought its last byte.
class ReceiveBatcher {
public:
    // What to wait for until the next look.
    struct Next {
        // The moment of a look that is due then; none when only bytes are waited for.
        std::optional<qint64> lookAt;
        // Whether arriving bytes are looked at as they come, or only at lookAt.
        bool onArrival = true;
    };
    struct Batch {
        QByteArray bytes;
        // When its last byte was read, in milliseconds since the epoch.
        qint64 receivedAt = 0;
    };

    // Forgets everything, for a line whose receive queue holds that many bytes; the size
    // at which a batch goes at once follows from it.
    void start(int receiveQueueSize);
    // Forgets the bytes it holds, due or not.
    void clear();

    // Bytes read at now, a moment of the component's clock, at wallMs on the wall clock.
    void take(QByteArrayView bytes, qint64 now, qint64 wallMs);
    // Looks at the batch at now: when bytes have arrived (atLook false), or at the moment
    // the last look asked for. The batches that are due go to those waiting to be taken.
    Next look(qint64 now, bool atLook);
    // Everything held goes to the batches due: the line brings no more.
    void finish();

    // The bytes it holds, due or not.
    qsizetype size() const { return m_bytes.size(); }
    bool hasDue() const { return !m_due.empty(); }
    // The oldest batch due, no longer held; only while hasDue().
    Batch takeDue();

private:
    // Where a batch due or read ends: a count of bytes since the line opened.
    struct Mark {
        qint64 end;
        qint64 wallMs;
    };

    // The bytes of the batch being gathered.
    QByteArrayView gathering() const;
    // The first count bytes of the batch being gathered are due, cut after every line
    // that holds a NUL.
    void makeDue(qsizetype count);
    // After a cut, what is left is a batch of its own, as if it had arrived at now.
    Next gatherRest(qint64 now);

    qsizetype m_sizeLimit = 1;
    // Everything taken and not yet taken out again: the batches due, then the one being
    // gathered; m_base counts the bytes before them since the line opened.
    QByteArray m_bytes;
    qint64 m_base = 0;
    qint64 m_gatheringFrom = 0;
    std::deque<Mark> m_due;
    // The reads whose last byte is still held, for the receive times.
    std::deque<Mark> m_reads;
    qint64 m_batchStartMs = 0;
    qint64 m_lastByteMs = 0;
};
