#include "log/local_time_text.h"

#include "log/byte_append.h"

#include <QDateTime>

namespace {

void appendDigits(QByteArray& out, qint64 value, int digits) {
    char text[4];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        text[i] = char('0' + value % 10);
    appendBytes(out, QByteArrayView(text, digits));
}

qint64 floorDiv(qint64 value, qint64 by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

} // namespace

void LocalTimeText::append(qint64 msSinceEpoch, QByteArray& out) {
    const qint64 minute = floorDiv(msSinceEpoch, kMsPerMinute);
    if (!m_known || minute != m_minute) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(minute * kMsPerMinute);
        // An offset from UTC with seconds (some zones' times of long ago) moves the
        // seconds of a local minute off those of the UTC minute: such a time is worked
        // out on its own.
        if (start.offsetFromUtc() % 60 != 0) {
            m_known = false;
            out.append(QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
                           .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                           .toLatin1());
            return;
        }
        m_minuteText = start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:")).toLatin1();
        m_minute = minute;
        m_known = true;
    }
    const qint64 inMinute = msSinceEpoch - minute * kMsPerMinute;
    appendBytes(out, m_minuteText);
    appendDigits(out, inMinute / 1000, 2);
    out.append('.');
    appendDigits(out, inMinute % 1000, 3);
}
