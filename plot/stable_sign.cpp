/*
 * Judges stability over a sliding window, with two monotonic queues whose fronts are its lowest
 * and highest weight. Each add updates all three, compares the spread with the tolerance, and on a
 * change of state records the break or the settling time.
 */
#include "plot/stable_sign.h"

#include <algorithm>
#include <cmath>

double StableSign::defaultTolerance(int decimals) {
    return 5 * std::pow(10.0, -decimals);
}

StableSign::StableSign(double tolerance)
    : m_tolerance(tolerance) {}

void StableSign::add(qint64 time, double weight) {
    m_window.push_back({time, weight});
    while (!m_lows.empty() && m_lows.back().weight >= weight)
        m_lows.pop_back();
    // Weights 5, 7, 6 leave 5, 6 here and 7, 6 in m_highs.
    m_lows.push_back({time, weight});
    while (!m_highs.empty() && m_highs.back().weight <= weight)
        m_highs.pop_back();
    m_highs.push_back({time, weight});
    // The window holds the readings of the last two seconds up to this one.
    while (m_window.front().time <= time - kWindowMs)
        m_window.pop_front();
    // The reading just added is never old enough to drop, so front() always has an element.
    while (m_lows.front().time <= time - kWindowMs)
        m_lows.pop_front();
    while (m_highs.front().time <= time - kWindowMs)
        m_highs.pop_front();

    const bool stable = m_window.size() >= kLeastReadings &&
                        m_highs.front().weight - m_lows.front().weight <= m_tolerance;
    if (m_stable && !stable) {
        // Broken at 5000 and settled with a window starting at 5400 gives 400 ms; a start at 4800
        // gives 0.
        m_brokenAt = time;
    } else if (!m_stable && stable) {
        // Each settled state says how it came about, whatever the one before said.
        m_settleMs = m_brokenAt
                         ? std::optional(std::max<qint64>(m_window.front().time - *m_brokenAt, 0))
                         : std::nullopt;
    }
    m_stable = stable;
}

StableSign::Settling StableSign::settling() const {
    if (!m_settleMs)
        return Settling::Unseen;
    return *m_settleMs > 0 ? Settling::Took : Settling::AtOnce;
}
