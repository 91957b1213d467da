#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Where the plot's axes have their ticks and what they read.

// The weights at the ends of the weight axis for readings from lowest to highest, the
// newest written with the given decimals: a twentieth of their range beyond them either
// side, or for a flat line five steps of its last decimal. However close the readings
// lie, the axis spans at least a trillionth of their size (the ticks, the pixels and the
// labels need the four digits a double holds beyond that) and 1e-300; it ends within the
// largest doubles.
std::pair<double, double> weightAxisEnds(double lowest, double highest, int decimals);

// Round weights for the weight axis: multiples of a step of 1, 2 or 5 times a power of
// ten, the smallest such step of at least leastStep, and never so small that there are
// more than 100 ticks or that a double can't tell them apart. Ends that are not finite
// have no ticks.
struct WeightTicks {
    double step;
    // The ticks from lowest to highest, both included.
    std::vector<double> weights;
    // Decimals enough to tell the ticks apart; or, where those would make a label of more
    // than 16 digits (1e20, 1e-20), the digits after the first in exponent form.
    int decimals;
    bool exponent;
};
WeightTicks weightTicks(double lowest, double highest, double leastStep);
// A tick's label: a bounded number of characters, whatever the weight.
QString weightTickLabel(const WeightTicks& ticks, double weight);

// The local clock over a span of time: its offset from UTC, asked of the system at the
// span's ends only, so that a frame's labels are worked out by arithmetic (the system
// looks up its time zone file at every question). Where the two ends differ (summer time
// begins or ends within the span), each time is asked for.
class LocalClock {
public:
    // UTC, asking nothing: a clock to be replaced by one for a span.
    LocalClock() = default;
    LocalClock(qint64 from, qint64 to);

    // A time, in milliseconds since the epoch, on the local clock.
    qint64 localMs(qint64 time) const;
    // The local day of a time, counted from the epoch's.
    qint64 dayOf(qint64 time) const;

private:
    qint64 m_offsetMs = 0;
    bool m_changes = false;
};

// The local clocks of the spans a plot shows frame after frame: the system is asked again
// only when an end of the span reaches another minute, as the log's times are. Clocks
// change on whole minutes, and the two questions cost a frame more than its axes' arithmetic.
class LocalClocks {
public:
    const LocalClock& clockFor(qint64 from, qint64 to);

private:
    LocalClock m_clock;
    // The minutes of the ends it was made for; none while it may not stand for other
    // times in them: an offset with seconds (some zones' of long ago) changes within a
    // minute.
    std::optional<std::pair<qint64, qint64>> m_minutes;
};

// Round times of the local clock for the time axis: a step of 1, 2 or 5 milliseconds
// times a power of ten below a second; 1, 2, 5, 10, 15 or 30 seconds or minutes; 1, 2,
// 3, 6 or 12 hours; or days; the smallest of at least leastStepMs. Ticks fall on
// multiples of the step counted from local midnight.
struct TimeTicks {
    qint64 stepMs;
    // The ticks from `from` to `to`, both included, in milliseconds since the epoch.
    std::vector<qint64> times;
};
TimeTicks timeTicks(const LocalClock& clock, double from, double to, double leastStepMs);

// A tick's label on the local clock: hours, minutes and seconds, and milliseconds when
// the step is less than a second.
QString timeLabel(const LocalClock& clock, qint64 time, qint64 stepMs);
// The local date of a time, for the first tick of each day when the span crosses midnight.
QString dateLabel(const LocalClock& clock, qint64 time);
