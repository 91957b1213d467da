#include "plot/reading_series.h"

#include "plot/min_max_pyramid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace {

// The place within a block is an index's low 16 bits: reading 70,000 is number 4,464 of block 1.
constexpr qsizetype kIndexMask = ReadingSeries::kBlockSize - 1;
constexpr qsizetype kMomentSize = qsizetype(1) << ReadingSeries::kMomentBits;
// Readings that share a scale and a base weight.
constexpr int kGroupBits = 4;
constexpr qsizetype kGroupSize = qsizetype(1) << kGroupBits;
constexpr double kMsPerMinute = 60'000;

// A time offset that 32 bits can't hold (a block that spans more than 49 days); the
// time is then kept whole in the block's list of far times.
constexpr std::uint32_t kFarTime = std::numeric_limits<std::uint32_t>::max();

// The powers of ten that a double holds exactly, 10^0 to 10^22: a whole number of at
// most 53 bits divided by one of them is the double nearest the decimal it stands for,
// which is what the reading's text gave.
constexpr int kMostScale = 22;
constexpr std::int8_t kWholeDoubles = -1;
constexpr qint64 kMostExact = qint64(1) << std::numeric_limits<double>::digits;
constexpr auto kPowersOfTen = [] {
    std::array<double, kMostScale + 1> powers{};
    double power = 1;
    for (double& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

double weightOf(qint64 number, int scale) {
    return double(number) / kPowersOfTen[std::size_t(scale)];
}

// The whole number that the weight is at a scale (12.5 is 125 at 1), when dividing it by
// the scale's power of ten gives the weight back to its last bit and its sign.
std::optional<qint64> numberAtScale(double weight, int scale) {
    const double scaled = weight * kPowersOfTen[std::size_t(scale)];
    if (!(std::abs(scaled) <= double(kMostExact)))
        return std::nullopt;
    // Any whole number near it will do: the division below tells whether it is the one.
    const auto number = qint64(scaled + (scaled < 0 ? -0.5 : 0.5));
    if (std::bit_cast<std::uint64_t>(weightOf(number, scale)) !=
        std::bit_cast<std::uint64_t>(weight))
        return std::nullopt;
    return number;
}

} // namespace

struct ReadingSeries::Block {
    explicit Block(qint64 time)
        : baseTime(time) {}

    double weightAt(qsizetype at) const {
        const qsizetype group = at >> kGroupBits;
        if (groupScales[group] == kWholeDoubles)
            return wholeWeights[std::size_t(groupBases[group] + (at & (kGroupSize - 1)))];
        return weightOf(groupBases[group] + weightSteps[at], groupScales[group]);
    }
    void holdWeight(qsizetype at, double weight);
    bool rescale(qsizetype group, qsizetype end, int scale);
    void holdAsDoubles(qsizetype group, qsizetype end);

    qint64 baseTime;
    std::unique_ptr<std::uint32_t[]> timeOffsets =
        std::make_unique_for_overwrite<std::uint32_t[]>(kBlockSize);
    // Each group's weights as whole numbers at a scale of its own: the group's scale, its
    // first weight's number, and each weight's step from that. A group that no scale
    // holds has the scale kWholeDoubles, and its weights are in wholeWeights from its base.
    std::unique_ptr<std::int8_t[]> groupScales =
        std::make_unique_for_overwrite<std::int8_t[]>(kBlockSize / kGroupSize);
    std::unique_ptr<qint64[]> groupBases =
        std::make_unique_for_overwrite<qint64[]>(kBlockSize / kGroupSize);
    std::unique_ptr<std::int32_t[]> weightSteps =
        std::make_unique_for_overwrite<std::int32_t[]>(kBlockSize);
    std::vector<double> wholeWeights;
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

void ReadingSeries::Block::holdWeight(qsizetype at, double weight) {
    const qsizetype group = at >> kGroupBits;
    if (at % kGroupSize == 0) {
        // The fewest decimals that give the weight back.
        for (int scale = 0; scale <= kMostScale; ++scale)
            if (const std::optional<qint64> number = numberAtScale(weight, scale)) {
                groupScales[group] = std::int8_t(scale);
                groupBases[group] = *number;
                weightSteps[at] = 0;
                return;
            }
        holdAsDoubles(group, at);
        wholeWeights.push_back(weight);
        return;
    }
    if (groupScales[group] == kWholeDoubles) {
        wholeWeights.push_back(weight);
        return;
    }
    // At the group's scale, or at a finer one that its weights so far take too (12.0
    // then 12.25), with a step from the base that 32 bits hold.
    for (int scale = groupScales[group]; scale <= kMostScale; ++scale) {
        const std::optional<qint64> number = numberAtScale(weight, scale);
        if (!number)
            continue;
        if (!rescale(group, at, scale))
            break;
        const qint64 step = *number - groupBases[group];
        if (step < std::numeric_limits<std::int32_t>::min() ||
            step > std::numeric_limits<std::int32_t>::max())
            break;
        weightSteps[at] = std::int32_t(step);
        return;
    }
    holdAsDoubles(group, at);
    wholeWeights.push_back(weight);
}

bool ReadingSeries::Block::rescale(qsizetype group, qsizetype end, int scale) {
    const int by = scale - groupScales[group];
    if (by == 0)
        return true;
    qint64 factor = 1;
    for (int i = 0; i < by && factor <= kMostExact; ++i)
        factor *= 10;
    // Each number must stay within 53 bits, and each step within 32.
    const qint64 mostNumber = kMostExact / factor;
    const qint64 mostStep = std::numeric_limits<std::int32_t>::max() / factor;
    const qsizetype first = group << kGroupBits;
    for (qsizetype at = first; at < end; ++at)
        if (std::abs(groupBases[group] + weightSteps[at]) > mostNumber ||
            std::abs(qint64(weightSteps[at])) > mostStep)
            return false;
    groupBases[group] *= factor;
    for (qsizetype at = first; at < end; ++at)
        weightSteps[at] = std::int32_t(weightSteps[at] * factor);
    groupScales[group] = std::int8_t(scale);
    return true;
}

void ReadingSeries::Block::holdAsDoubles(qsizetype group, qsizetype end) {
    const qsizetype first = group << kGroupBits;
    const auto start = qint64(wholeWeights.size());
    for (qsizetype at = first; at < end; ++at)
        wholeWeights.push_back(weightAt(at));
    groupBases[group] = start;
    groupScales[group] = kWholeDoubles;
}

// Defined here, where Block is complete, as destroying the blocks requires.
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
    block.holdWeight(at, weight);
    m_run.push_back(weight);
    block.lowest = std::min(block.lowest, weight);
    block.highest = std::max(block.highest, weight);
    ++block.count;
    if (breakBefore && m_size > 0)
        m_breaks.push_back(m_size);
    ++m_size;

    if (block.count % MinMaxPyramid::kFinestSize == 0) {
        const auto [lowest, highest] =
            std::minmax_element(m_run.end() - MinMaxPyramid::kFinestSize, m_run.end());
        block.pyramid.addFinest(*lowest, *highest);
    }
    if (block.count % kMomentSize == 0) {
        const qsizetype first = m_size - kMomentSize;
        block.moments.push_back(
            momentsOf(first, m_size, [this, first](qsizetype i) { return m_run[i - first]; }));
        m_run.clear();
    }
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
    // Each reading marked kFarTime has an entry, in rising order, so the search lands exactly on
    // it.
    const auto far = std::lower_bound(block.farTimes.begin(), block.farTimes.end(), at,
                                      [](const auto& kept, qsizetype i) { return kept.first < i; });
    return far->second;
}

double ReadingSeries::weightAt(qsizetype index) const {
    return blockOf(index).weightAt(index & kIndexMask);
}

// With blocks that start at 0, 100 and 200, a time of 150 is sought in the block from 100. When a
// block starts exactly at the time, the one before is still searched, since it may end with
// readings of that same time. If that block holds none, the search ends at its end, which is the
// next block's first reading or size().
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
        // Compared with the block's count, not its full size: lowest and highest are kept up with
        // each reading, so a last block still filling can be taken whole too.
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

template <class WeightAt>
SpanMoments ReadingSeries::momentsOf(qsizetype first, qsizetype end, WeightAt weightAt) const {
    return ::momentsOf(
        first, end, [this](qsizetype i) { return double(timeAt(i) - m_originTime); },
        [&](qsizetype i) { return weightAt(i) - m_originWeight; });
}

SpanMoments ReadingSeries::momentsOf(const Block& block, qsizetype first, qsizetype end) const {
    return momentsOf(first, end, [&block](qsizetype i) { return block.weightAt(i & kIndexMask); });
}

// The span must hold at least one reading: the times of first and end - 1 are read without a
// check.
SpanStatistics ReadingSeries::statistics(qsizetype first, qsizetype end) const {
    SpanMoments moments;
    for (qsizetype at = first; at < end;) {
        const Block& block = blockOf(at);
        const qsizetype blockStart = at & ~kIndexMask;
        const qsizetype partEnd = std::min(end, blockStart + kBlockSize);
        // Unlike in weightRange(), only a full block will do here, because whole is made when the
        // block fills.
        if (at == blockStart && partEnd == blockStart + kBlockSize) {
            moments = moments.merged(block.whole);
            at = partEnd;
            continue;
        }
        // The runs of kMomentSize that lie whole in the part, read from their moments;
        // the readings either side of them one by one.
        const qsizetype firstRun = (at - blockStart + kMomentSize - 1) / kMomentSize;
        // For readings 1,000 to 4,999 of a block, the runs are 1 to 3; 1,000 to 1,023 and 4,096 to
        // 4,999 are read singly.
        const qsizetype endRun = (partEnd - blockStart) / kMomentSize;
        // No whole run fits: readings 100 to 899 give firstRun 1 and endRun 0, and the split below
        // would read beyond both ends of the span.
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
    // The moments are taken from the first reading's weight, so it is added back to the mean; the
    // spread and the slope don't depend on it.
    statistics.mean = m_originWeight + moments.meanWeight;
    statistics.standardDeviation = moments.count > 1
                                       ? std::sqrt(moments.weightSquares / (moments.count - 1))
                                       : std::numeric_limits<double>::quiet_NaN();
    // The slope comes per millisecond: 0.00001 becomes 0.6 per minute.
    statistics.driftPerMinute = moments.timeSquares > 0
                                    ? moments.products / moments.timeSquares * kMsPerMinute
                                    : std::numeric_limits<double>::quiet_NaN();
    return statistics;
}
