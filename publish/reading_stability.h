#pragma once

#include "log/reading.h"
#include "plot/stable_sign.h"

#include <QByteArray>

#include <deque>
#include <map>
#include <optional>

// Whether the load is stable at each reading, as the plot's stable sign shows it then:
// the sign over the readings in the newest reading's unit, at the tolerance chosen in the
// plot, or else at the plot's default, five steps of the newest reading's last decimal;
// on times that never go back, as the plot's; and out once two seconds have passed
// without a reading. A new unit or tolerance starts the sign again over the readings of
// the last two seconds, as the plot does: they alone decide whether it is stable.
class ReadingStability {
public:
    // The tolerance the user chose in the plot; none for the default.
    void setChosenTolerance(std::optional<double> tolerance) { m_chosen = tolerance; }

    // The time the plot gives an entry of the log received at receivedAt: the same, unless
    // the clock was set back, when the times after it are moved on by as much. Each entry
    // is given its time, in the log's order, whether it holds readings or not.
    qint64 entryTime(qint64 receivedAt);
    // Takes the reading of a line of the entry given time and tells whether the sign shows
    // stable once it is taken. A line whose number is none the plot draws changes nothing.
    bool add(qint64 time, const Reading& reading);

private:
    struct Held {
        qint64 time;
        double weight;
    };

    void restart(const QByteArray& unit, double tolerance, qint64 time);

    std::optional<double> m_chosen;
    StableSign m_sign{0};
    QByteArray m_unit;
    std::optional<double> m_tolerance;
    // The readings of the last two seconds in each unit, to start the sign again from.
    std::map<QByteArray, std::deque<Held>, std::less<>> m_recent;
    std::optional<qint64> m_lastTime;
    qint64 m_setBack = 0;
    std::optional<qint64> m_lastReading;
};
