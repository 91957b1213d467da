#include "plot/entry_parsing.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Entries in a run: enough that handing it over costs nothing beside parsing it, few
// enough that the runs parsed ahead take little memory.
constexpr qsizetype kRunEntries = 1 << 14;
constexpr unsigned kMostThreads = 8;

int unitIndex(std::vector<QByteArray>& units, QByteArrayView unit) {
    // A log holds one unit or very few.
    for (std::size_t i = units.size(); i-- > 0;)
        if (units[i] == unit)
            return int(i);
    units.push_back(unit.toByteArray());
    return int(units.size() - 1);
}

} // namespace

double plottedValue(const Reading& reading) {
    return reading.hasWeight() ? reading.value() : std::numeric_limits<double>::quiet_NaN();
}

ParsedEntries parseEntries(const EventLogEntries& entries, qsizetype first, qsizetype end) {
    ParsedEntries parsed;
    parsed.first = first;
    parsed.end = end;
    parsed.weightEnds.reserve(end - first);
    parsed.weights.reserve(end - first);
    QByteArray scratch;
    for (qsizetype entry = first; entry < end; ++entry) {
        const EntryKind kind = entries.kind(entry);
        if (kind == EntryKind::Connect) {
            parsed.connects.push_back(entry);
        } else if (kind == EntryKind::Received) {
            forEachReadingLine(entries.utf8(entry, scratch), [&](QByteArrayView line) {
                const Reading reading = readingIn(line);
                const double value = plottedValue(reading);
                if (!std::isnan(value))
                    parsed.weights.push_back(
                        {value, reading.decimals(), unitIndex(parsed.units, reading.unit)});
            });
        }
        parsed.weightEnds.push_back(std::int32_t(parsed.weights.size()));
    }
    return parsed;
}

bool parseInOrder(const EventLogEntries& entries, qsizetype first, qsizetype end,
                  const std::atomic<bool>& cancelled,
                  const std::function<void(const ParsedEntries&)>& take) {
    const qsizetype runs = (end - first + kRunEntries - 1) / kRunEntries;
    const auto runFirst = [&](qsizetype run) {
        return first + run * kRunEntries;
    };
    const auto runEnd = [&](qsizetype run) {
        return std::min(end, runFirst(run + 1));
    };
    // Asking for the number of cores reads a file each time: a single run, such as the
    // entry or two that come between frames, does without it.
    const unsigned threads =
        runs <= 1 ? 1 : std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMostThreads);
    if (threads == 1) {
        for (qsizetype run = 0; run < runs; ++run) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
            take(parseEntries(entries, runFirst(run), runEnd(run)));
        }
        return true;
    }

    // The workers parse up to `ahead` runs beyond the one being taken, each into the slot
    // of its number modulo ahead, which the run `ahead` before it has left empty: enough
    // that none waits for the taker, few enough that the memory they hold stays small
    // (each thread's allocator keeps what it once held).
    const qsizetype ahead = qsizetype(threads) + 2;
    std::vector<std::optional<ParsedEntries>> parsedRuns(ahead);
    std::mutex mutex;
    std::condition_variable parsedOne;
    std::condition_variable tookOne;
    qsizetype nextRun = 0;
    qsizetype taken = 0;
    bool stop = false;

    const auto work = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            tookOne.wait(lock, [&] { return stop || nextRun >= runs || nextRun < taken + ahead; });
            if (stop || nextRun >= runs)
                return;
            const qsizetype run = nextRun++;
            lock.unlock();
            ParsedEntries parsed = parseEntries(entries, runFirst(run), runEnd(run));
            lock.lock();
            parsedRuns[run % ahead] = std::move(parsed);
            parsedOne.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back(work);

    bool finished = true;
    for (qsizetype run = 0; run < runs; ++run) {
        if (cancelled.load(std::memory_order_relaxed)) {
            finished = false;
            break;
        }
        std::optional<ParsedEntries> parsed;
        {
            std::unique_lock lock(mutex);
            parsedOne.wait(lock, [&] { return parsedRuns[run % ahead].has_value(); });
            parsed = std::exchange(parsedRuns[run % ahead], std::nullopt);
            taken = run + 1;
        }
        tookOne.notify_all();
        take(*parsed);
    }
    {
        const std::lock_guard lock(mutex);
        stop = true;
    }
    tookOne.notify_all();
    return finished;
}
