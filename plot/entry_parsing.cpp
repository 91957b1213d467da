/*
 * Turns log entries into flat lists of weights, as work that can be spread over threads because
 * parsing one run writes only to that run's result. parseInOrder cuts the entries into runs and
 * gives them to runInOrder, which has parseEntries parse each one and take receive the results. A
 * weight names its unit by an index that holds within its own run only, so whoever takes the runs
 * in has to look the units up anew for each.
 */
#include "plot/entry_parsing.h"

#include "log/runs_in_order.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Entries in a run: enough that handing it over costs nothing beside parsing it, few
// enough that the runs parsed ahead take little memory.
constexpr qsizetype kRunEntries = 1 << 14;

int unitIndex(std::vector<QByteArray>& units, QByteArrayView unit) {
    // A log holds one unit or very few.
    for (std::size_t i = units.size(); i-- > 0;)
        if (units[i] == unit)
            return int(i);
    units.push_back(unit.toByteArray());
    return int(units.size() - 1);
}

} // namespace

double plottedValue(const Reading& reading) {
    return reading.hasWeight() ? reading.value() : std::numeric_limits<double>::quiet_NaN();
}

ParsedEntries parseEntries(const EventLogEntries& entries, qsizetype first, qsizetype end) {
    ParsedEntries parsed;
    parsed.first = first;
    parsed.end = end;
    parsed.weightEnds.reserve(end - first);
    parsed.weights.reserve(end - first);
    QByteArray scratch;
    for (qsizetype entry = first; entry < end; ++entry) {
        const EntryKind kind = entries.kind(entry);
        if (kind == EntryKind::Connect) {
            parsed.connects.push_back(entry);
        } else if (kind == EntryKind::Received) {
            forEachReadingLine(entries.utf8(entry, scratch), [&](QByteArrayView line) {
                const Reading reading = readingIn(line);
                const double value = plottedValue(reading);
                // Tested before unitIndex() is called, so that a unit is listed only if a weight
                // uses it.
                if (!std::isnan(value))
                    parsed.weights.push_back(
                        {value, reading.decimals(), unitIndex(parsed.units, reading.unit)});
            });
        }
        // Written for an entry without weights too, so that each entry's weights start where the
        // previous one's end: ends of 2, 2 and 3 give two weights, none and one.
        parsed.weightEnds.push_back(std::int32_t(parsed.weights.size()));
    }
    return parsed;
}

bool parseInOrder(const EventLogEntries& entries, qsizetype first, qsizetype end,
                  const std::atomic<bool>& cancelled,
                  const std::function<void(const ParsedEntries&)>& take) {
    // Rounded up, so that a short last run counts: 16385 entries make 2 runs, and no entries make
    // 0.
    const qsizetype runs = (end - first + kRunEntries - 1) / kRunEntries;
    return runInOrder<ParsedEntries>(
        runs,
        [&](qsizetype run) {
            return parseEntries(entries, first + run * kRunEntries,
                                std::min(end, first + (run + 1) * kRunEntries));
        },
        take, cancelled);
}
