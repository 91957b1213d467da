#pragma once

#include "plot/reading_series.h"

#include <vector>

// The readings that fall in one pixel column of the plot.
struct ColumnReadings {
    // Readings first to end - 1; none when first == end.
    qsizetype first = 0;
    qsizetype end = 0;
    double lowest = 0;
    double highest = 0;

    bool isEmpty() const { return first == end; }
};

// The time columns of a plot: count columns of equal width from start to end, in
// milliseconds. Column c holds the readings at times t with
// columnStart(c) <= t < columnStart(c + 1), and the last one those at end too: the newest
// reading stands there while the plot follows.
struct TimeColumns {
    double start;
    double end;
    int count;

    double width() const { return (end - start) / count; }
    double columnStart(int column) const {
        return column == count ? end : start + column * width();
    }
};

// What each column shows: its readings and their lowest and highest weight, so that no
// reading is lost from the drawing however many share a column. The cost is a search
// and a pyramid look-up a column, not a step a reading.
std::vector<ColumnReadings> readingsPerColumn(const ReadingSeries& series,
                                              const TimeColumns& columns);
