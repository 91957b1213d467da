#include "column_readings.h"

std::vector<ColumnReadings> readingsPerColumn(const ReadingSeries& series,
                                              const TimeColumns& columns) {
    std::vector<ColumnReadings> result(std::max(0, columns.count));
    qsizetype first = series.firstAtOrAfter(columns.columnStart(0));
    for (int column = 0; column < columns.count; ++column) {
        ColumnReadings& readings = result[column];
        readings.first = first;
        readings.end = series.firstAtOrAfter(columns.columnStart(column + 1));
        if (!readings.isEmpty())
            std::tie(readings.lowest, readings.highest) =
                series.weightRange(readings.first, readings.end);
        first = readings.end;
    }
    return result;
}
