#include "plot/plot_readings.h"

#include <algorithm>

namespace {

// The line breaks across a gap this many times the usual interval, and this long at least.
constexpr double kGapFactor = 10;
constexpr double kLeastGapMs = 1000;
// How quickly the usual interval follows the readings: each interval moves it this
// share of the way, an interval of more than twice it as if it were twice.
constexpr double kIntervalWeight = 1.0 / 16;

} // namespace

const ReadingSeries& PlotReadings::series() const {
    static const ReadingSeries kNone;
    return m_shown ? m_shown->second.series : kNone;
}

bool PlotReadings::addEntries(const EventLogEntries& entries, qsizetype end,
                              const std::atomic<bool>& cancelled, std::atomic<qsizetype>& done) {
    return parseInOrder(entries, m_entryCount, end, cancelled, [&](const ParsedEntries& parsed) {
        take(parsed, entries);
        done.store(m_entryCount, std::memory_order_relaxed);
    });
}

void PlotReadings::letEntriesGo() {
    m_entryCount = 0;
    // The entries to come are set back as far as the last ones were.
    m_setBacks.clear();
    if (m_setBack != 0)
        m_setBacks.emplace_back(0, m_setBack);
}

void PlotReadings::take(const ParsedEntries& parsed, const EventLogEntries& entries) {
    std::vector<Tracks::value_type*> tracks;
    for (const QByteArray& unit : parsed.units)
        tracks.push_back(&*m_tracks.try_emplace(unit).first);
    auto connect = parsed.connects.begin();
    qsizetype weight = 0;
    for (qsizetype entry = parsed.first; entry < parsed.end; ++entry) {
        qint64 time = entries.receivedAt(entry) + m_setBack;
        if (time < m_lastTime) {
            m_setBack += m_lastTime - time;
            m_setBacks.emplace_back(entry, m_setBack);
            time = m_lastTime;
        }
        m_lastTime = time;
        if (connect != parsed.connects.end() && *connect == entry) {
            ++connect;
            m_connects.push_back(time);
            for (auto& [unit, track] : m_tracks)
                track.breakNext = true;
        }
        for (const qsizetype end = parsed.weightEnds[entry - parsed.first]; weight < end; ++weight)
            addReading(*tracks[parsed.weights[weight].unit], parsed.weights[weight], time);
    }
    m_entryCount = parsed.end;
}

void PlotReadings::addReading(Tracks::value_type& unitTrack, const ParsedEntries::Weight& weight,
                              qint64 time) {
    Track& track = unitTrack.second;
    ReadingSeries& series = track.series;
    // A reading of another unit came between.
    bool breaks = std::exchange(track.breakNext, false) || (m_shown && m_shown != &unitTrack);
    m_shown = &unitTrack;
    m_decimals = weight.decimals;
    if (!series.isEmpty()) {
        const auto interval = double(time - series.timeAt(series.size() - 1));
        // Readings of one entry share its time; the interval is that between entries.
        if (interval > 0 && track.usualInterval == 0) {
            track.usualInterval = interval;
        } else if (interval > 0) {
            breaks |= interval > std::max(kGapFactor * track.usualInterval, kLeastGapMs);
            track.usualInterval +=
                (std::min(interval, 2 * track.usualInterval) - track.usualInterval) *
                kIntervalWeight;
        }
    }
    series.append(time, weight.value, breaks);
}

qint64 PlotReadings::plotTimeOf(qsizetype entry, qint64 receivedAt) const {
    const auto later = std::upper_bound(
        m_setBacks.begin(), m_setBacks.end(), entry,
        [](qsizetype e, const std::pair<qsizetype, qint64>& from) { return e < from.first; });
    return receivedAt + (later == m_setBacks.begin() ? 0 : std::prev(later)->second);
}

std::pair<qsizetype, qsizetype> PlotReadings::entriesBetween(const EventLogEntries& entries,
                                                             qint64 from, qint64 to) const {
    const qsizetype count = std::min(m_entryCount, entries.size());
    // Plot times rise with the entries, so each end is found by halving.
    const auto firstWhere = [&](auto isPast) {
        qsizetype low = 0;
        qsizetype high = count;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (isPast(plotTimeOf(middle, entries.receivedAt(middle))))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    return {firstWhere([from](qint64 t) { return t >= from; }),
            firstWhere([to](qint64 t) { return t > to; })};
}
