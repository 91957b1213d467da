#include "log/local_time_parser.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kMsPerMinute = 60'000;
constexpr qint64 kMsPerHour = 3'600'000;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;
// The epoch's day as a Julian day.
constexpr qint64 kEpochJulianDay = 2'440'588;
// Far enough either side of a local time for every offset from UTC there is (-12 to +14
// hours), so that the offsets before and after a change of the clock near it are seen.
constexpr qint64 kOffsetReachMs = 15 * kMsPerHour;

// The number written with count digits at text[at]; -1 when they are not all digits.
int digitsAt(QByteArrayView text, qsizetype at, int count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The local clock's offset from UTC at an instant, in milliseconds.
qint64 offsetMsAt(qint64 instant) {
    return qint64(QDateTime::fromMSecsSinceEpoch(instant).offsetFromUtc()) * kMsPerSecond;
}

} // namespace

std::optional<LocalTimeParser::Instants> LocalTimeParser::instantsOf(QByteArrayView text) {
    if (text.size() != kLength || text[19] != '.')
        return std::nullopt;
    const int seconds = digitsAt(text, 17, 2);
    const int milliseconds = digitsAt(text, 20, 3);
    if (seconds < 0 || seconds > 59 || milliseconds < 0)
        return std::nullopt;
    const QByteArrayView minute = text.first(kMinuteLength);
    if (minute != m_minuteText) {
        const std::optional<Instants> instants = minuteInstants(minute);
        if (!instants)
            return std::nullopt;
        m_minute = *instants;
        m_minuteText = minute.toByteArray();
    }
    Instants instants = m_minute;
    instants.earliest += seconds * kMsPerSecond + milliseconds;
    return instants;
}

std::optional<LocalTimeParser::Instants>
LocalTimeParser::minuteInstants(QByteArrayView text) const {
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const QDate date(year, digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    if (year < 0 || !date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    // The local time read as if it were UTC: an instant whose offset is o shows it when
    // it lies o before this. The offsets to try are those in force either side of it.
    const qint64 asUtc = (date.toJulianDay() - kEpochJulianDay) * kMsPerDay + hour * kMsPerHour +
                         minute * kMsPerMinute;
    const qint64 offsetBefore = offsetMsAt(asUtc - kOffsetReachMs);
    const qint64 offsetAfter = offsetMsAt(asUtc + kOffsetReachMs);
    std::vector<qint64> instants;
    for (const qint64 offset : {offsetBefore, offsetAfter})
        if (offsetMsAt(asUtc - offset) == offset &&
            (instants.empty() || instants.front() != asUtc - offset))
            instants.push_back(asUtc - offset);
    std::sort(instants.begin(), instants.end());
    if (instants.empty())
        return Instants{};
    return Instants{int(instants.size()), instants.front(), instants.back() - instants.front()};
}
