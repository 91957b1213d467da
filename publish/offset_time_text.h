#pragma once

#include "log/local_time_text.h"

#include <QByteArray>

// Writes times as local ISO 8601 with milliseconds and the offset from UTC
// (2027-01-02T20:15:03.123+01:00), so that a reader far away knows the moment: the local
// text as the log's saves write it, and the offset worked out once a minute with it.
class OffsetTimeText {
public:
    // Appends the time given in milliseconds since the epoch.
    void append(qint64 msSinceEpoch, QByteArray& out);

private:
    LocalTimeText m_local;
    qint64 m_minute = 0;
    bool m_known = false;
    // "+01:00"; "+00:00" for UTC itself.
    QByteArray m_offsetText;
};
