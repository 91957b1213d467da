#pragma once

#include <QString>

#include <vector>

// Where the plot's axes have their ticks and what they read.

// Round weights for the weight axis: multiples of a step of 1, 2 or 5 times a power of
// ten, the smallest such step of at least leastStep.
struct WeightTicks {
    double step;
    // The ticks from lowest to highest, both included.
    std::vector<double> weights;
    // Decimals enough to tell the ticks apart.
    int decimals;
};
WeightTicks weightTicks(double lowest, double highest, double leastStep);

// Round times of the local clock for the time axis: a step of 1, 2 or 5 milliseconds
// times a power of ten below a second; 1, 2, 5, 10, 15 or 30 seconds or minutes; 1, 2,
// 3, 6 or 12 hours; or days; the smallest of at least leastStepMs. Ticks fall on
// multiples of the step counted from local midnight.
struct TimeTicks {
    qint64 stepMs;
    // The ticks from `from` to `to`, both included, in milliseconds since the epoch.
    std::vector<qint64> times;
};
TimeTicks timeTicks(double from, double to, double leastStepMs);

// A tick's label, in local time: hours, minutes and seconds, and milliseconds when the
// step is less than a second.
QString timeLabel(qint64 time, qint64 stepMs);
// The local date of a time, for the first tick of each day when the span crosses midnight.
QString dateLabel(qint64 time);
// Whether from and to fall on different local days.
bool crossesMidnight(qint64 from, qint64 to);
