/*
 * Keeps a stable sign in step with the readings: entryTime gives the time that add then takes, and
 * add starts the sign again when the unit or tolerance changes. restart refills it from m_recent,
 * which holds each unit's last readings.
 */
#include "publish/reading_stability.h"

#include "plot/entry_parsing.h"

#include <cmath>

qint64 ReadingStability::entryTime(qint64 receivedAt) {
    qint64 time = receivedAt + m_setBack;
    if (m_lastTime && time < *m_lastTime) {
        // With a last time of 10,000, an entry received at 7,000 makes m_setBack 3,000 and gets
        // 10,000; the next, at 7,500, gets 10,500.
        m_setBack += *m_lastTime - time;
        time = *m_lastTime;
    }
    m_lastTime = time;
    return time;
}

bool ReadingStability::add(qint64 time, const Reading& reading) {
    const double weight = plottedValue(reading);
    if (std::isnan(weight))
        return m_lastReading && time - *m_lastReading < StableSign::kWindowMs && m_sign.isStable();
    const double tolerance =
        m_chosen ? *m_chosen : StableSign::defaultTolerance(reading.decimals());
    if (reading.unit != m_unit || tolerance != m_tolerance)
        restart(reading.unit.toByteArray(), tolerance, time);
    // This must follow restart, which sets m_unit and refills the sign from the older readings;
    // this one then goes into both once.
    std::deque<Held>& recent = m_recent[m_unit];
    recent.push_back({time, weight});
    while (recent.front().time <= time - StableSign::kWindowMs)
        recent.pop_front();
    m_sign.add(time, weight);
    m_lastReading = time;
    return m_sign.isStable();
}

void ReadingStability::restart(const QByteArray& unit, double tolerance, qint64 time) {
    // Units whose readings are all older than the window have nothing to start from.
    std::erase_if(m_recent, [time](const auto& each) {
        return each.second.empty() || each.second.back().time <= time - StableSign::kWindowMs;
    });
    m_unit = unit;
    m_tolerance = tolerance;
    m_sign = StableSign(tolerance);
    const auto recent = m_recent.find(unit);
    if (recent == m_recent.end())
        return;
    // A unit's readings are trimmed only when that unit is read, so old ones may still stand at
    // the front.
    for (const Held& held : recent->second)
        if (held.time > time - StableSign::kWindowMs)
            m_sign.add(held.time, held.weight);
}
