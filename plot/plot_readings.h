#pragma once

#include "log/event_log_entries.h"
#include "plot/entry_parsing.h"
#include "plot/reading_series.h"

#include <QByteArray>

#include <atomic>
#include <limits>
#include <map>
#include <utility>
#include <vector>

// The log's readings as the plot draws them, taken in entry by entry in the log's order.
//
// Every line of an entry the device sent that holds the weight marker and a number, as the
// CSV reads it, is a reading at its entry's receive time (see plottedValue). The readings
// of each unit form a series of their own, and the plot shows the series of the newest
// reading's unit. A connect entry (by its kind: device text that looks like one is no
// connect) breaks the line and is marked; so do readings of another unit in
// between, and a gap of ten times the usual interval between readings, and at least a
// second.
//
// Times never go back, so that the readings stay in arrival order: an entry received
// before the one before it (the clock was set back) is taken as received with it, and
// the entries after it keep their spacing. The plot's times then run ahead of the clock
// by the amount it was set back, clockSetBack(): the axis takes it off again, so that
// the newest readings show their own times and the older ones move back with the clock.
class PlotReadings {
public:
    PlotReadings() = default;
    PlotReadings(const PlotReadings&) = delete;
    PlotReadings& operator=(const PlotReadings&) = delete;

    // Takes in the log's entries from entryCount() up to end, parsing many of them on
    // several threads, and counts them in done as it goes; stops, returning false, once
    // cancelled is set.
    bool addEntries(const EventLogEntries& entries, qsizetype end,
                    const std::atomic<bool>& cancelled, std::atomic<qsizetype>& done);
    // The log the entries were taken from lets them go, to be filled on from empty: the
    // readings stay, and the entries taken next are the log's from its first on, as the
    // ones that follow those taken before. entriesBetween() then finds among those alone.
    void letEntriesGo();

    qsizetype entryCount() const { return m_entryCount; }
    // The readings in the newest reading's unit; empty while there is no reading.
    const ReadingSeries& series() const;
    QByteArray unit() const { return m_shown ? m_shown->first : QByteArray(); }
    // How many decimals the newest reading was written with.
    int decimals() const { return m_decimals; }
    // The plot times of the connect entries, in order.
    const std::vector<qint64>& connects() const { return m_connects; }
    // How far the clock has been set back in all, in milliseconds.
    qint64 clockSetBack() const { return m_setBack; }
    // The plot time of the last entry taken in, whatever it holds; before the first, the
    // least time there is.
    qint64 lastEntryTime() const { return m_lastTime; }
    // The entries of the log the readings were taken from whose plot times lie from
    // `from` to `to`, both included: [first, end).
    std::pair<qsizetype, qsizetype> entriesBetween(const EventLogEntries& entries, qint64 from,
                                                   qint64 to) const;

private:
    struct Track {
        ReadingSeries series;
        // A running estimate of the time between readings, in milliseconds.
        double usualInterval = 0;
        bool breakNext = false;
    };
    using Tracks = std::map<QByteArray, Track, std::less<>>;

    void take(const ParsedEntries& parsed, const EventLogEntries& entries);
    qint64 plotTimeOf(qsizetype entry, qint64 receivedAt) const;
    void addReading(Tracks::value_type& track, const ParsedEntries::Weight& weight, qint64 time);

    Tracks m_tracks;
    Tracks::value_type* m_shown = nullptr;
    int m_decimals = 0;
    qsizetype m_entryCount = 0;
    qint64 m_lastTime = std::numeric_limits<qint64>::min();
    qint64 m_setBack = 0;
    // (first entry, set-back) for each entry from which the clock was set back further.
    std::vector<std::pair<qsizetype, qint64>> m_setBacks;
    std::vector<qint64> m_connects;
};
