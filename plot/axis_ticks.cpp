#include "plot/axis_ticks.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
// The epoch's day as a Julian day.
constexpr qint64 kEpochJulianDay = 2'440'588;

constexpr std::array kClockSteps{
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
};

// The smallest of 1, 2 and 5 times a power of ten that is at least least.
double roundStep(double least) {
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= least * (1 - 1e-12))
            return factor * power;
    return 10 * power;
}

qint64 offsetMsAt(qint64 time) {
    return qint64(QDateTime::fromMSecsSinceEpoch(time).offsetFromUtc()) * kSecond;
}

qint64 floorDiv(qint64 value, qint64 by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

QString digits(qint64 value, int count) {
    return QString::number(value).rightJustified(count, u'0');
}

} // namespace

WeightTicks weightTicks(double lowest, double highest, double leastStep) {
    WeightTicks ticks;
    ticks.step = roundStep(leastStep);
    ticks.decimals = std::max(0, int(-std::floor(std::log10(ticks.step) + 1e-9)));
    for (double k = std::ceil(lowest / ticks.step); k * ticks.step <= highest; ++k)
        ticks.weights.push_back(k * ticks.step);
    return ticks;
}

LocalClock::LocalClock(qint64 from, qint64 to)
    : m_offsetMs(offsetMsAt(from))
    , m_changes(offsetMsAt(to) != m_offsetMs) {}

const LocalClock& LocalClocks::clockFor(qint64 from, qint64 to) {
    const std::pair minutes(floorDiv(from, kMinute), floorDiv(to, kMinute));
    if (minutes == m_minutes)
        return m_clock;
    m_clock = LocalClock(from, to);
    const bool wholeMinutes = offsetMsAt(minutes.first * kMinute) % kMinute == 0 &&
                              offsetMsAt(minutes.second * kMinute) % kMinute == 0;
    m_minutes = wholeMinutes ? std::optional(minutes) : std::nullopt;
    return m_clock;
}

qint64 LocalClock::localMs(qint64 time) const {
    return time + (m_changes ? offsetMsAt(time) : m_offsetMs);
}

qint64 LocalClock::dayOf(qint64 time) const {
    return floorDiv(localMs(time), kDay);
}

TimeTicks timeTicks(const LocalClock& clock, double from, double to, double leastStepMs) {
    TimeTicks ticks;
    if (leastStepMs < kSecond) {
        ticks.stepMs = std::max<qint64>(1, qint64(roundStep(std::max(leastStepMs, 1.0))));
    } else {
        const auto step = std::find_if(kClockSteps.begin(), kClockSteps.end(),
                                       [&](qint64 s) { return double(s) >= leastStepMs; });
        ticks.stepMs = step != kClockSteps.end()
                           ? *step
                           : kDay * qint64(roundStep(leastStepMs / double(kDay)));
    }
    // Counted on the local clock, each tick at its own offset from UTC, so that a change
    // to or from summer time moves the ticks with the clock.
    const auto first = qint64(std::floor(from));
    qint64 offset = clock.localMs(first) - first;
    for (qint64 local = floorDiv(first + offset, ticks.stepMs) * ticks.stepMs;;
         local += ticks.stepMs) {
        offset = clock.localMs(local - offset) - (local - offset);
        const qint64 time = local - offset;
        if (double(time) > to)
            break;
        if (double(time) >= from)
            ticks.times.push_back(time);
    }
    return ticks;
}

QString timeLabel(const LocalClock& clock, qint64 time, qint64 stepMs) {
    const qint64 ofDay = clock.localMs(time) - clock.dayOf(time) * kDay;
    QString label = digits(ofDay / kHour, 2) + u':' + digits(ofDay % kHour / kMinute, 2) + u':' +
                    digits(ofDay % kMinute / kSecond, 2);
    if (stepMs < kSecond)
        label += u'.' + digits(ofDay % kSecond, 3);
    return label;
}

QString dateLabel(const LocalClock& clock, qint64 time) {
    return QDate::fromJulianDay(kEpochJulianDay + clock.dayOf(time))
        .toString(QStringLiteral("yyyy-MM-dd"));
}
