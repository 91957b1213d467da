#pragma once

#include "publish/message_queue.h"
#include "publish/offset_time_text.h"
#include "publish/reading_stability.h"

#include <QByteArray>

#include <optional>

// The log's readings as the publisher sends them: every line of an entry the device sent
// that holds the weight marker, read by the one parser the CSV and the plot use, at its
// entry's receive time, with whether the plot's sign shows stable then. Entries come in
// the log's order, on the publisher's thread.
class ReadingMessages {
public:
    void setChosenTolerance(std::optional<double> tolerance) {
        m_stability.setChosenTolerance(tolerance);
    }
    // Takes an entry the device sent, its UTF-8 as utf8, and queues its readings for topic.
    void addReceived(const QByteArray& utf8, qint64 receivedAt, const QByteArray& topic,
                     MessageQueue& queue);
    // Any other entry: it only takes its time, as the plot's times do.
    void addOther(qint64 receivedAt) { m_stability.entryTime(receivedAt); }
    // The log was cleared: the plot's sign starts again with it.
    void restart() { m_stability = ReadingStability(); }

    // The JSON message of a queued reading.
    QByteArray payload(const MessageQueue::Reading& reading);

private:
    ReadingStability m_stability;
    OffsetTimeText m_timeText;
    QByteArray m_time;
};
