#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

// Whether the load has settled: the readings of the last two seconds, at least three of
// them, lie within the tolerance of each other (the highest less the lowest is no more
// than it). With it, how long the load took to settle: from the reading that last broke a
// settled state to the first reading of the window in which it settled again.
//
// It is fed the readings one by one, in order; times are in milliseconds.
class StableSign {
public:
    static constexpr qint64 kWindowMs = 2000;
    static constexpr int kLeastReadings = 3;

    explicit StableSign(double tolerance);

    void add(qint64 time, double weight);

    bool isStable() const { return m_stable; }
    // While stable: how long the load took to settle, in milliseconds; none when no
    // settled state was broken before this one.
    std::optional<qint64> settleMs() const { return m_settleMs; }

private:
    struct Held {
        qint64 time;
        double weight;
    };

    double m_tolerance;
    // The readings of the window, and the ones in it that no later reading undercuts or
    // overtops, for its lowest and highest in constant time.
    std::deque<Held> m_window;
    std::deque<Held> m_lows;
    std::deque<Held> m_highs;
    bool m_stable = false;
    std::optional<qint64> m_brokenAt;
    std::optional<qint64> m_settleMs;
};
