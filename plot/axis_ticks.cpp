#include "plot/axis_ticks.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
// The epoch's day as a Julian day.
constexpr qint64 kEpochJulianDay = 2'440'588;

// The weight axis: its margin beyond the readings, the steps of a flat line's last
// decimal either side of it, and its least span, relative to the weights' size and at all.
constexpr double kWeightMargin = 0.05;
constexpr double kFlatSteps = 5;
constexpr double kFlatShare = 1e-9;
constexpr double kLeastShare = 1e-12;
constexpr double kLeastSpan = 1e-300;
// The most ticks, the finest step relative to the ticks' size, and the most digits of a
// label in fixed-point form.
constexpr double kMostTicks = 100;
constexpr double kFinestShare = 1e-13;
constexpr int kMostFixedDigits = 16;

// Must stay in ascending order, as timeTicks takes the first step that is large enough.
constexpr std::array kClockSteps{
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
};

// The smallest of 1, 2 and 5 times a power of ten that is at least least.
double roundStep(double least) {
    // Needs a least above zero, for the logarithm. For 30 the power is 10, and 10 and 20 are too
    // small, so the step is 50. The tolerance below keeps a rounding error from pushing an exact
    // fit up to the next step.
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
    // Division alone rounds towards zero, which would put times before the epoch a unit late: -1
    // ms belongs to minute -1, not 0. The divisor must be positive.
    return value / by - (value % by < 0 ? 1 : 0);
}

QString digits(qint64 value, int count) {
    return QString::number(value).rightJustified(count, u'0');
}

} // namespace

std::pair<double, double> weightAxisEnds(double lowest, double highest, int decimals) {
    // In halves, which the widest range of doubles does not overflow.
    const double middle = lowest / 2 + highest / 2;
    const double halfRange = highest / 2 - lowest / 2;
    const double half = halfRange > 0 ? halfRange * (1 + 2 * kWeightMargin)
                                      : std::max(kFlatSteps * std::pow(10.0, -decimals),
                                                 std::abs(middle) * kFlatShare);
    const double leastHalf = std::max(std::abs(middle) * kLeastShare, kLeastSpan) / 2;
    const double reach = std::max(half, leastHalf);
    constexpr double kMost = std::numeric_limits<double>::max();
    return {std::max(middle - reach, -kMost), std::min(middle + reach, kMost)};
}

WeightTicks weightTicks(double lowest, double highest, double leastStep) {
    WeightTicks ticks{std::numeric_limits<double>::quiet_NaN(), {}, 0, false};
    if (!std::isfinite(lowest) || !std::isfinite(highest) || !(lowest <= highest) ||
        !(leastStep > 0))
        return ticks;
    const double size = std::max(std::abs(lowest), std::abs(highest));
    ticks.step = roundStep(std::max({leastStep, (highest / 2 - lowest / 2) / (kMostTicks / 2),
                                     size * kFinestShare, std::numeric_limits<double>::min()}));
    if (!std::isfinite(ticks.step))
        return ticks;
    const int stepDigit = int(std::floor(std::log10(ticks.step) + 1e-9));
    const int sizeDigit = int(std::floor(std::log10(std::max(size, ticks.step))));
    ticks.decimals = std::max(0, -stepDigit);
    ticks.exponent = std::max(0, sizeDigit) + 1 + ticks.decimals > kMostFixedDigits;
    if (ticks.exponent)
        ticks.decimals = std::max(0, sizeDigit - stepDigit);
    const double last = std::floor(highest / ticks.step);
    for (double k = std::ceil(lowest / ticks.step); k <= last; ++k) {
        // Plus zero, so that no tick reads -0.
        const double weight = k * ticks.step + 0.0;
        if (weight >= lowest && weight <= highest)
            ticks.weights.push_back(weight);
    }
    return ticks;
}

QString weightTickLabel(const WeightTicks& ticks, double weight) {
    return QString::number(weight, ticks.exponent ? 'e' : 'f', ticks.decimals);
}

LocalClock::LocalClock(qint64 from, qint64 to)
    : m_offsetMs(offsetMsAt(from))
    , m_changes(offsetMsAt(to) != m_offsetMs) {}

const LocalClock& LocalClocks::clockFor(qint64 from, qint64 to) {
    const std::pair minutes(floorDiv(from, kMinute), floorDiv(to, kMinute));
    // An empty m_minutes equals no pair, so the first call, and each one after an offset with
    // seconds, makes the clock afresh. The reference returned is to the member, which a later call
    // may overwrite.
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
        // A least step of 40 seconds gets one minute. Past a day, whole days are rounded instead:
        // three days become five.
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
    // Starts at or before the span, and the check below drops what lies ahead of it: from 10:07
    // with a step of 5 minutes, 10:05 is skipped and 10:10 is the first tick.
    for (qint64 local = floorDiv(first + offset, ticks.stepMs) * ticks.stepMs;;
         local += ticks.stepMs) {
        // The previous tick's offset gives a first estimate of the time, and the offset found
        // there is the one used.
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
    // Stays within 0 to 86399999 even before the epoch, since dayOf rounds down. A remainder of
    // 3723004 reads 01:02:03, with .004 added for a step below a second.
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
