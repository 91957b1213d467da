#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Work cut into runs that can be done apart but must be taken in order: make(run) does run
// 0, 1, ... runs - 1, several at a time on worker threads when there are many, and take
// gets each one's result on the calling thread, in order. Returns false, having stopped,
// once cancelled is set. make is called on several threads at once.
template <class Result>
bool runInOrder(qsizetype runs, const std::function<Result(qsizetype run)>& make,
                const std::function<void(Result&)>& take, const std::atomic<bool>& cancelled) {
    constexpr unsigned kMostThreads = 8;
    // Asking for the number of cores reads a file each time: a single run, such as the
    // entry or two of the log that come between frames, does without it.
    const unsigned threads =
        runs <= 1 ? 1 : std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMostThreads);
    if (threads == 1) {
        for (qsizetype run = 0; run < runs; ++run) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
            Result result = make(run);
            take(result);
        }
        return true;
    }

    // The workers do up to `ahead` runs beyond the one being taken, each into the slot of
    // its number modulo ahead, which the run `ahead` before it has left empty: enough that
    // none waits for the taker, few enough that the memory they hold stays small (each
    // thread's allocator keeps what it once held).
    const qsizetype ahead = qsizetype(threads) + 2;
    std::vector<std::optional<Result>> done(ahead);
    std::mutex mutex;
    std::condition_variable madeOne;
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
            Result result = make(run);
            lock.lock();
            done[run % ahead] = std::move(result);
            madeOne.notify_all();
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
        std::optional<Result> result;
        {
            std::unique_lock lock(mutex);
            madeOne.wait(lock, [&] { return done[run % ahead].has_value(); });
            result = std::exchange(done[run % ahead], std::nullopt);
            taken = run + 1;
        }
        tookOne.notify_all();
        take(*result);
    }
    {
        const std::lock_guard lock(mutex);
        stop = true;
    }
    tookOne.notify_all();
    return finished;
}
