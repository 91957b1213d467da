/*
 * Turns a device entry into queued readings and later builds each one's message; stability is
 * settled at queueing, as it hangs on the readings before, while the line is parsed again for the
 * message.
 */
#include "publish/reading_messages.h"

#include "publish/message_payloads.h"

void ReadingMessages::addReceived(const QByteArray& utf8, qint64 receivedAt,
                                  const QByteArray& topic, MessageQueue& queue) {
    const qint64 time = m_stability.entryTime(receivedAt);
    forEachReadingLine(utf8, [&](QByteArrayView line) {
        const bool stable = m_stability.add(time, readingIn(line));
        // The line is queued as an offset into utf8, so it must be a view into that same array.
        queue.push({topic, utf8, line.data() - utf8.data(), line.size(), receivedAt, stable});
    });
}

QByteArray ReadingMessages::payload(const MessageQueue::Reading& reading) {
    m_time.clear();
    m_timeText.append(reading.receivedAt, m_time);
    const QByteArrayView line = reading.line();
    return readingPayload(m_time, readingIn(line), reading.stable, line);
}
