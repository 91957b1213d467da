#pragma once

#include "plot/reading_series.h"

#include <QString>

// How the plot's window words its figures: the statistics of a span, for the statistics
// line and for the clipboard, and how long a time took.

struct StatisticsWording {
    // The weights' unit, and how many decimals the readings are written with.
    QString unit;
    int decimals = 0;
};

// A weight with the given decimals, as far as a double holds them: with no more than the
// 17 significant digits it has (the digits after them would be the binary fraction's, not
// the device's), and in the shortest form that gives the double back, with an exponent,
// once that would take more than 17 digits before the point or 20 after it (1e+308,
// 4.9e-324); inf or nan for what is no finite number.
QString weightNumber(double weight, int decimals);

// A time in the largest units that say it: 850 ms, 59.9 s, 12 min 3 s, 2 h 5 min, 3 d 4 h.
QString durationText(qint64 ms);

// One line: how many readings over how long, mean, standard deviation, lowest, highest,
// peak-to-peak and drift per minute, each with the unit. `span` says what it is of
// ("Selected" or "Shown"). A span without readings says so.
QString statisticsLine(const QString& span, const SpanStatistics& statistics,
                       const StatisticsWording& wording);

// The same figures, one a line as a name, a tab and the value, for a spreadsheet: each
// value a number alone (empty where there is none), its unit in its name ("Mean (g)",
// "Duration (s)"); the span's first and last reading time (local, ISO 8601) lead.
// clockSetBack is taken off the series' times.
QString statisticsTable(const SpanStatistics& statistics, const StatisticsWording& wording,
                        qint64 clockSetBack);
