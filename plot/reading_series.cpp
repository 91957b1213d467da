#include "plot/reading_series.h"

#include "plot/min_max_pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

constexpr qsizetype kIndexMask = ReadingSeries::kBlockSize - 1;
constexpr qsizetype kMomentSize = qsizetype(1) << ReadingSeries::kMomentBits;
// Readings that share a base weight.
constexpr int kGroupBits = 4;
constexpr qsizetype kGroupSize = qsizetype(1) << kGroupBits;
constexpr double kMsPerMinute = 60'000;

// A time offset that 32 bits can't hold (a block that spans more than 49 days); the
// time is then kept whole in the block's list of far times.
constexpr std::uint32_t kFarTime = std::numeric_limits<std::uint32_t>::max();

} // namespace

struct ReadingSeries::Block {
    explicit Block(qint64 time)
        : baseTime(time) {}

    double weightAt(qsizetype at) const {
        return groupBases[at >> kGroupBits] + double(weightOffsets[at]);
    }

    qint64 baseTime;
    std::unique_ptr<std::uint32_t[]> timeOffsets =
        std::make_unique_for_overwrite<std::uint32_t[]>(kBlockSize);
    std::unique_ptr<double[]> groupBases =
        std::make_unique_for_overwrite<double[]>(kBlockSize / kGroupSize);
    std::unique_ptr<float[]> weightOffsets = std::make_unique_for_overwrite<float[]>(kBlockSize);
    MinMaxPyramid pyramid{kBlockBits};
    // The moments of each complete run of kMomentSize readings, and of the whole block
    // once it is full.
    std::vector<SpanMoments> moments;
    SpanMoments whole;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    // (reading within the block, time) for the offsets that are kFarTime, in order.
    std::vector<std::pair<qsizetype, qint64>> farTimes;
    qsizetype count = 0;
};

ReadingSeries::ReadingSeries() = default;
ReadingSeries::~ReadingSeries() = default;
ReadingSeries::ReadingSeries(ReadingSeries&&) noexcept = default;
ReadingSeries& ReadingSeries::operator=(ReadingSeries&&) noexcept = default;

void ReadingSeries::append(qint64 time, double weight, bool breakBefore) {
    if (m_size == 0) {
        m_originTime = time;
        m_originWeight = weight;
    }
    if ((m_size & kIndexMask) == 0)
        m_blocks.push_back(std::make_unique<Block>(time));
    Block& block = *m_blocks.back();
    const qsizetype at = block.count;
    const qint64 offset = time - block.baseTime;
    block.timeOffsets[at] = offset < kFarTime ? std::uint32_t(offset) : kFarTime;
    if (offset >= kFarTime)
        block.farTimes.emplace_back(at, time);
    if (at % kGroupSize == 0)
        block.groupBases[at >> kGroupBits] = weight;
    block.weightOffsets[at] = float(weight - block.groupBases[at >> kGroupBits]);
    block.lowest = std::min(block.lowest, weight);
    block.highest = std::max(block.highest, weight);
    ++block.count;
    if (breakBefore && m_size > 0)
        m_breaks.push_back(m_size);
    ++m_size;

    if (block.count % MinMaxPyramid::kFinestSize == 0) {
        double lowest = block.weightAt(at);
        double highest = lowest;
        for (qsizetype i = block.count - MinMaxPyramid::kFinestSize; i < block.count; ++i) {
            lowest = std::min(lowest, block.weightAt(i));
            highest = std::max(highest, block.weightAt(i));
        }
        block.pyramid.addFinest(lowest, highest);
    }
    if (block.count % kMomentSize == 0)
        block.moments.push_back(momentsOf(block, m_size - kMomentSize, m_size));
    if (block.count == kBlockSize) {
        for (const SpanMoments& part : block.moments)
            block.whole = block.whole.merged(part);
    }
}

qint64 ReadingSeries::timeAt(qsizetype index) const {
    const Block& block = blockOf(index);
    const qsizetype at = index & kIndexMask;
    const std::uint32_t offset = block.timeOffsets[at];
    if (offset != kFarTime)
        return block.baseTime + offset;
    const auto far = std::lower_bound(block.farTimes.begin(), block.farTimes.end(), at,
                                      [](const auto& kept, qsizetype i) { return kept.first < i; });
    return far->second;
}

double ReadingSeries::weightAt(qsizetype index) const {
    return blockOf(index).weightAt(index & kIndexMask);
}

qsizetype ReadingSeries::firstAtOrAfter(double time) const {
    // The first block that starts at or after the time; the reading sought is the first
    // of it, or lies in the block before.
    const auto block = std::partition_point(
        m_blocks.begin(), m_blocks.end(),
        [time](const std::unique_ptr<Block>& b) { return double(b->baseTime) < time; });
    if (block == m_blocks.begin())
        return 0;
    const qsizetype start = ((block - m_blocks.begin()) - 1) * kBlockSize;
    qsizetype low = start;
    qsizetype high = std::min(m_size, start + kBlockSize);
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (double(timeAt(middle)) < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool ReadingSeries::breaksBefore(qsizetype index) const {
    return std::binary_search(m_breaks.begin(), m_breaks.end(), index);
}

std::pair<double, double> ReadingSeries::weightRange(qsizetype first, qsizetype end) const {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    while (first < end) {
        const Block& block = blockOf(first);
        const qsizetype blockStart = first & ~kIndexMask;
        const qsizetype partEnd = std::min(end, blockStart + kBlockSize);
        if (first == blockStart && partEnd == blockStart + block.count) {
            lowest = std::min(lowest, block.lowest);
            highest = std::max(highest, block.highest);
        } else {
            const auto [low, high] =
                block.pyramid.range(first - blockStart, partEnd - blockStart,
                                    [&block](qsizetype at) { return block.weightAt(at); });
            lowest = std::min(lowest, low);
            highest = std::max(highest, high);
        }
        first = partEnd;
    }
    return {lowest, highest};
}

SpanMoments ReadingSeries::momentsOf(const Block& block, qsizetype first, qsizetype end) const {
    // Weights from the origin in two steps: the group's base, then the small offset.
    return ::momentsOf(
        first, end, [this](qsizetype i) { return double(timeAt(i) - m_originTime); },
        [&](qsizetype i) {
            const qsizetype at = i & kIndexMask;
            return (block.groupBases[at >> kGroupBits] - m_originWeight) +
                   double(block.weightOffsets[at]);
        });
}

SpanStatistics ReadingSeries::statistics(qsizetype first, qsizetype end) const {
    SpanMoments moments;
    for (qsizetype at = first; at < end;) {
        const Block& block = blockOf(at);
        const qsizetype blockStart = at & ~kIndexMask;
        const qsizetype partEnd = std::min(end, blockStart + kBlockSize);
        if (at == blockStart && partEnd == blockStart + kBlockSize) {
            moments = moments.merged(block.whole);
            at = partEnd;
            continue;
        }
        // The runs of kMomentSize that lie whole in the part, read from their moments;
        // the readings either side of them one by one.
        const qsizetype firstRun = (at - blockStart + kMomentSize - 1) / kMomentSize;
        const qsizetype endRun = (partEnd - blockStart) / kMomentSize;
        if (firstRun >= endRun) {
            moments = moments.merged(momentsOf(block, at, partEnd));
        } else {
            moments = moments.merged(momentsOf(block, at, blockStart + firstRun * kMomentSize));
            for (qsizetype run = firstRun; run < endRun; ++run)
                moments = moments.merged(block.moments[run]);
            moments = moments.merged(momentsOf(block, blockStart + endRun * kMomentSize, partEnd));
        }
        at = partEnd;
    }

    SpanStatistics statistics;
    statistics.count = end - first;
    statistics.firstTime = timeAt(first);
    statistics.lastTime = timeAt(end - 1);
    std::tie(statistics.lowest, statistics.highest) = weightRange(first, end);
    statistics.mean = m_originWeight + moments.meanWeight;
    statistics.standardDeviation = moments.count > 1
                                       ? std::sqrt(moments.weightSquares / (moments.count - 1))
                                       : std::numeric_limits<double>::quiet_NaN();
    statistics.driftPerMinute = moments.timeSquares > 0
                                    ? moments.products / moments.timeSquares * kMsPerMinute
                                    : std::numeric_limits<double>::quiet_NaN();
    return statistics;
}
