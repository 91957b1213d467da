#include "plot/min_max_pyramid.h"

MinMaxPyramid::MinMaxPyramid(int blockBits)
    : m_blockBits(blockBits) {
    const qsizetype groups = levelStart(blockBits + 1);
    m_lowest = std::make_unique_for_overwrite<double[]>(groups);
    m_highest = std::make_unique_for_overwrite<double[]>(groups);
}

qsizetype MinMaxPyramid::levelStart(int bits) const {
    // 2^(blockBits - finest) groups of the finest size, half as many of each size above.
    const qsizetype twiceFinest = qsizetype(2) << (m_blockBits - kFinestBits);
    return twiceFinest - (twiceFinest >> (bits - kFinestBits));
}

void MinMaxPyramid::addFinest(double lowest, double highest) {
    m_lowest[m_finestGroups] = lowest;
    m_highest[m_finestGroups] = highest;
    const qsizetype end = ++m_finestGroups << kFinestBits;
    // Each larger group that this completes takes the extremes of its two halves.
    for (int bits = kFinestBits + 1; bits <= m_blockBits && end % (qsizetype(1) << bits) == 0;
         ++bits) {
        const qsizetype halves = levelStart(bits - 1) + ((end >> (bits - 1)) - 2);
        const qsizetype at = levelStart(bits) + ((end >> bits) - 1);
        m_lowest[at] = std::min(m_lowest[halves], m_lowest[halves + 1]);
        m_highest[at] = std::max(m_highest[halves], m_highest[halves + 1]);
    }
}
