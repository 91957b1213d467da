#pragma once

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <utility>

// The lowest and highest value of every aligned group of 32, 64, 128, ... values of one
// block, so that the extremes of any run of the block's values come from at most two
// groups of each size and at most 62 single values: a pixel column that stands for a
// million readings costs what one of a few dozen does.
//
// It holds no values of its own: it is given the extremes of each group of 32 once the
// group is complete, and reads single values through the caller. Memory: two doubles per
// 32 values and half as many for each size above, a byte per value in all.
class MinMaxPyramid {
public:
    static constexpr int kFinestBits = 5;
    static constexpr qsizetype kFinestSize = qsizetype(1) << kFinestBits;

    // For a block of 2^blockBits values.
    explicit MinMaxPyramid(int blockBits);

    // Takes the extremes of the next group of kFinestSize values, and fills in the
    // larger groups that it completes.
    void addFinest(double lowest, double highest);

    // The extremes of values first to end - 1, a run that is not empty and lies within
    // the groups given; valueAt(i) gives value i.
    template <class ValueAt>
    std::pair<double, double> range(qsizetype first, qsizetype end, ValueAt valueAt) const;

private:
    // Where the groups of 2^bits values begin in m_lowest and m_highest.
    qsizetype levelStart(int bits) const;

    int m_blockBits;
    qsizetype m_finestGroups = 0;
    std::unique_ptr<double[]> m_lowest;
    std::unique_ptr<double[]> m_highest;
};

template <class ValueAt>
std::pair<double, double> MinMaxPyramid::range(qsizetype first, qsizetype end,
                                               ValueAt valueAt) const {
    double lowest = valueAt(first);
    double highest = lowest;
    for (qsizetype at = first; at < end;) {
        if (at % kFinestSize != 0 || at + kFinestSize > end) {
            const double value = valueAt(at++);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
            continue;
        }
        // The largest group that starts here and ends within the run.
        int bits = kFinestBits;
        while (bits < m_blockBits && at % (qsizetype(2) << bits) == 0 &&
               at + (qsizetype(2) << bits) <= end)
            ++bits;
        const qsizetype group = levelStart(bits) + (at >> bits);
        lowest = std::min(lowest, m_lowest[group]);
        highest = std::max(highest, m_highest[group]);
        at += qsizetype(1) << bits;
    }
    return {lowest, highest};
}
