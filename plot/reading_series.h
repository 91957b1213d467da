#pragma once

#include "plot/span_moments.h"

#include <QtGlobal>

#include <memory>
#include <vector>

// What the statistics line tells of a span of readings.
struct SpanStatistics {
    qsizetype count = 0;
    // The times of its first and last reading, in milliseconds.
    qint64 firstTime = 0;
    qint64 lastTime = 0;
    double mean = 0;
    double lowest = 0;
    double highest = 0;
    // The sample standard deviation; not a number for fewer than two readings.
    double standardDeviation = 0;
    // The least-squares slope of weight over time, per minute; not a number when all the
    // readings have one time.
    double driftPerMinute = 0;
};

// The readings of one unit, in arrival order, as the plot keeps them: each one's time in
// milliseconds, never before the time of the one before, its weight, and where the line
// between two readings breaks.
//
// Every weight comes back as it was appended, to its last bit: what the plot draws and
// tells is the reading's own double, the one nearest to what the device wrote.
//
// Readings live in blocks of 65,536. A block keeps its first time, and for each reading a
// 32-bit offset from it. Its weights are kept in groups of 16 as whole numbers of the
// group's last decimal (12.5 g is 125 tenths): the group's first number, and for each
// reading a 32-bit step from it, which a division by the power of ten turns back into
// exactly the double appended. A group that no such form holds (a weight with more
// digits than a double's 53 bits, or a step of more than 2^31 of its last decimal) keeps
// its weights as doubles. Each block has a min/max pyramid over its weights
// (MinMaxPyramid) and the moments of every 1,024 readings (SpanMoments), so that the
// extremes and the statistics of any span cost a few hundred steps, whether it holds ten
// readings or ten million. A reading costs about 9.6 bytes in all, and 8 more in a group
// kept as doubles.
class ReadingSeries {
public:
    static constexpr int kBlockBits = 16;
    static constexpr qsizetype kBlockSize = qsizetype(1) << kBlockBits;
    // Readings per set of moments kept.
    static constexpr int kMomentBits = 10;

    ReadingSeries();
    ~ReadingSeries();
    ReadingSeries(ReadingSeries&&) noexcept;
    ReadingSeries& operator=(ReadingSeries&&) noexcept;

    // Appends a reading at time (not before the last one's) with a finite weight.
    // breakBefore: the line does not join it to the one before.
    void append(qint64 time, double weight, bool breakBefore = false);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    qint64 timeAt(qsizetype index) const;
    double weightAt(qsizetype index) const;
    // The first reading at or after time; size() when there is none.
    qsizetype firstAtOrAfter(double time) const;
    // Whether the line breaks between reading index - 1 and reading index.
    bool breaksBefore(qsizetype index) const;

    // Over readings first to end - 1, a span that is not empty: the lowest and the highest
    // weight, and the statistics.
    std::pair<double, double> weightRange(qsizetype first, qsizetype end) const;
    SpanStatistics statistics(qsizetype first, qsizetype end) const;

private:
    struct Block;

    const Block& blockOf(qsizetype index) const { return *m_blocks[index >> kBlockBits]; }
    // The moments of readings first to end - 1, whose weights weightAt(i) gives, or the
    // block that holds them.
    template <class WeightAt>
    SpanMoments momentsOf(qsizetype first, qsizetype end, WeightAt weightAt) const;
    SpanMoments momentsOf(const Block& block, qsizetype first, qsizetype end) const;

    std::vector<std::unique_ptr<Block>> m_blocks;
    qsizetype m_size = 0;
    // The weights of the run of 2^kMomentBits readings being appended, as they were
    // appended: its extremes and moments are worked out from them, with no division to
    // turn the block's numbers back into weights.
    std::vector<double> m_run;
    // The readings the line breaks before, in order.
    std::vector<qsizetype> m_breaks;
    // The first reading's time and weight, from which the moments are taken.
    qint64 m_originTime = 0;
    double m_originWeight = 0;
};
