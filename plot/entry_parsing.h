#pragma once

#include "log/event_log_entries.h"
#include "log/reading.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The weight the plot draws for a reading: its number, as the CSV writes it; not a number
// when a double cannot hold it (1e999), and the plot and the span's CSV leave it out.
double plottedValue(const Reading& reading);

// The plot's readings of a run of the log's entries, parsed as the CSV parses them, on
// whatever thread: what PlotReadings takes in, in order, on its own.
struct ParsedEntries {
    struct Weight {
        double value;
        // How many decimals it was written with.
        int decimals;
        // Its unit, as an index into units.
        int unit;
    };

    // The entries first to end - 1.
    qsizetype first = 0;
    qsizetype end = 0;
    // For each entry, where its weights end in `weights`.
    std::vector<std::int32_t> weightEnds;
    std::vector<Weight> weights;
    std::vector<QByteArray> units;
    // The entries that tell of a connect, in order.
    std::vector<qsizetype> connects;
};

ParsedEntries parseEntries(const EventLogEntries& entries, qsizetype first, qsizetype end);

// Parses entries [first, end) in runs, several at a time on worker threads when there
// are many, and hands each run to take on the calling thread, in order. Returns false,
// having stopped, once cancelled is set.
bool parseInOrder(const EventLogEntries& entries, qsizetype first, qsizetype end,
                  const std::atomic<bool>& cancelled,
                  const std::function<void(const ParsedEntries&)>& take);
