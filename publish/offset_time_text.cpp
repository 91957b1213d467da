/*
 * Appends a time through m_local and then its UTC offset, whose text is kept for further times in
 * the same minute.
 */
#include "publish/offset_time_text.h"

#include <QDateTime>

#include <cstdlib>

namespace {

constexpr qint64 kMsPerMinute = 60'000;

// The sign is taken apart first, so -19800 gives 330 minutes and "-05:30".
QByteArray offsetText(int offsetSeconds) {
    const int minutes = std::abs(offsetSeconds) / 60;
    return QByteArray(offsetSeconds < 0 ? "-" : "+") +
           QByteArray::number(minutes / 60).rightJustified(2, '0') + ':' +
           QByteArray::number(minutes % 60).rightJustified(2, '0');
}

} // namespace

void OffsetTimeText::append(qint64 msSinceEpoch, QByteArray& out) {
    // Rounds down also before 1970: -1 ms divides to 0, and its negative remainder makes that
    // minute -1.
    const qint64 minute = msSinceEpoch / kMsPerMinute - (msSinceEpoch % kMsPerMinute < 0 ? 1 : 0);
    if (!m_known || minute != m_minute) {
        // A zone changes its offset only at the turn of a minute.
        m_offsetText =
            offsetText(QDateTime::fromMSecsSinceEpoch(minute * kMsPerMinute).offsetFromUtc());
        m_minute = minute;
        m_known = true;
    }
    m_local.append(msSinceEpoch, out);
    out.append(m_offsetText);
}
