#include "plot/column_readings.h"

#include <cmath>

namespace {

// A column's end is first looked for this many readings ahead, one by one: at the time
// spans a user watches, a column holds a reading or none, and a step is cheaper than a
// search.
constexpr qsizetype kMostSteps = 8;

qsizetype firstAtOrAfter(const ReadingSeries& series, qsizetype from, double time) {
    const qsizetype stepsEnd = std::min(series.size(), from + kMostSteps);
    for (qsizetype i = from; i < stepsEnd; ++i)
        if (double(series.timeAt(i)) >= time)
            return i;
    return stepsEnd == series.size() ? stepsEnd : series.firstAtOrAfter(time);
}

} // namespace

std::vector<ColumnReadings> readingsPerColumn(const ReadingSeries& series,
                                              const TimeColumns& columns) {
    std::vector<ColumnReadings> result(std::max(0, columns.count));
    qsizetype first = series.firstAtOrAfter(columns.columnStart(0));
    for (int column = 0; column < columns.count; ++column) {
        ColumnReadings& readings = result[column];
        readings.first = first;
        const double next = columns.columnStart(column + 1);
        readings.end = firstAtOrAfter(
            series, first, column + 1 < columns.count ? next : std::nextafter(next, INFINITY));
        if (!readings.isEmpty())
            std::tie(readings.lowest, readings.highest) =
                series.weightRange(readings.first, readings.end);
        first = readings.end;
    }
    return result;
}
