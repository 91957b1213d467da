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

    // How the load came to be stable.
    enum class Settling {
        // No settled state was seen to break before this one: how long it took is not
        // known.
        Unseen,
        // The reading that broke the settled state is itself one of the settled readings:
        // the load took no reading to settle (it stepped between two readings, or a
        // stray reading's fellow on the other side has left the window since).
        AtOnce,
        // It took settleMs().
        Took,
    };

    // The tolerance for readings of the given decimals until the user sets one: five
    // steps of their last decimal.
    static double defaultTolerance(int decimals);

    explicit StableSign(double tolerance);

    void add(qint64 time, double weight);

    bool isStable() const { return m_stable; }
    // While stable: how the load came to settle, and when it took a time, how long, in
    // milliseconds (more than 0).
    Settling settling() const;
    qint64 settleMs() const { return m_settleMs.value_or(0); }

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
    // Of the settled state: none where no break was seen before it, else how long it
    // took, 0 for at once.
    std::optional<qint64> m_settleMs;
};
