#pragma once

#include <QByteArray>

// Writes times as local ISO 8601 with milliseconds (2026-12-22T14:05:09.042), fast
// enough for millions of log entries: the local calendar is worked out once a minute
// and the seconds and milliseconds within it by arithmetic.
class LocalTimeText {
public:
    // Appends the time given in milliseconds since the epoch.
    void append(qint64 msSinceEpoch, QByteArray& out);

private:
    static constexpr qint64 kMsPerMinute = 60'000;

    qint64 m_minute = 0;
    bool m_known = false;
    // Up to the minute, with the colon: "2026-12-22T14:05:".
    QByteArray m_minuteText;
};
