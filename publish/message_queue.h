#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <utility>

// The readings the broker has not taken yet, in order: those waiting to go out, and those
// handed to the client library until the broker acknowledges them (at QoS 1) or they are
// written out (at QoS 0). A connection that is lost gives its unacknowledged ones back, to
// go out again first, on the next connection, with their own times.
//
// A reading is kept as its line in the entry's bytes, which the entry's lines share, with
// its time and stable sign; its message is made only when it goes out, so that a flood
// the broker can't take costs little more than its copy. The queue holds up to a bound of
// memory; beyond it the oldest waiting are dropped and counted.
class MessageQueue {
public:
    struct Reading {
        QByteArray topic;
        QByteArray entry;
        qsizetype lineStart = 0;
        qsizetype lineSize = 0;
        qint64 receivedAt = 0;
        bool stable = false;

        QByteArrayView line() const { return QByteArrayView(entry).sliced(lineStart, lineSize); }
    };

    // Over 500,000 readings like "Weight: 12.5 g": 14 hours of them at 10 a second.
    static constexpr qsizetype kDefaultBound = 64 << 20;

    explicit MessageQueue(qsizetype bound = kDefaultBound)
        : m_bound(bound) {}

    // Adds a reading at the end, dropping the oldest waiting while the queue is over its
    // bound.
    void push(Reading reading);
    bool hasWaiting() const { return !m_waiting.empty(); }
    // The oldest waiting reading.
    const Reading& next() const { return m_waiting.front(); }
    // The oldest waiting reading moves to those handed out, under the library's id mid.
    void handOut(int mid);
    // The reading handed out under mid has gone; another mid is none of the queue's.
    void acknowledge(int mid);
    // The connection was lost: what it held goes out again, first.
    void takeBackHandedOut();

    qsizetype handedOut() const { return qsizetype(m_handedOut.size()); }
    // All the readings not yet taken by the broker.
    qsizetype unsent() const { return qsizetype(m_waiting.size() + m_handedOut.size()); }
    qint64 dropped() const { return m_dropped; }
    // What the readings kept cost, as counted against the bound.
    qsizetype bytes() const { return m_bytes; }

private:
    static qsizetype sizeOf(const Reading& reading);

    qsizetype m_bound;
    qsizetype m_bytes = 0;
    qint64 m_dropped = 0;
    std::deque<Reading> m_waiting;
    std::deque<std::pair<int, Reading>> m_handedOut;
};
