/*
 * Provides CPU-time clocks, nearest-rank percentiles and a two-run block timer.
 * measureRealTimeFactor runs the warm-up, then one timed run of feed and process, and subtracts a
 * timed run of feed alone. timeBlocks calls it first and then times each block of a second run on
 * its own, each followed by an empty timing as the noise floor. Block indices keep rising through
 * the warm-up and both runs, so feed and process see b from 0 to warmUpBlocks + 2 * numBlocks - 1.
 */
#include "BlockTiming.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace korvane::bench
{
namespace
{
std::int64_t readClock (clockid_t clock) noexcept
{
    timespec now{};
    clock_gettime (clock, &now);
    // The seconds are widened to 64 bits before scaling, so the nanosecond count does not
    // overflow.
    return (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
}
} // namespace

std::int64_t threadNanoseconds() noexcept
{
    return readClock (CLOCK_THREAD_CPUTIME_ID);
}

std::int64_t processNanoseconds() noexcept
{
    return readClock (CLOCK_PROCESS_CPUTIME_ID);
}

double getPercentile (const std::vector<double>& sorted, double p)
{
    // The clamp keeps p = 0 at index 0 and p = 1 at the last one; for 20000 blocks, p = 0.999
    // gives ceil (19980) - 1 = 19979. The list must be non-empty.
    const auto index = std::clamp (std::ceil (p * (double) sorted.size()) - 1.0, 0.0, (double) sorted.size() - 1.0);
    return sorted[(size_t) index];
}

double getMedian (std::vector<double> values)
{
    // Checked here because getPercentile would index an empty list.
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return getPercentile (values, 0.5);
}

int getBlocksToTime (double sampleRate, int blockSize)
{
    // At 48 kHz / 128, 30 s is 11250 blocks, raised to 20000; at 192 kHz / 32 it is 180000, capped
    // at 100000.
    return std::clamp ((int) (30.0 * sampleRate / blockSize), 20000, 100000);
}

int getWarmUpBlocks (int responseLength, int blockSize)
{
    // Integer division: a 96000-sample response in blocks of 512 gives 375 + 64 = 439 blocks.
    return std::max (64, 2 * responseLength / blockSize + 64);
}

double measureRealTimeFactor (const BlockSchedule& schedule,
                              const std::function<void (int)>& feed,
                              const std::function<void (int)>& process)
{
    for (int b = 0; b < schedule.warmUpBlocks; ++b)
    {
        feed (b);
        process (b);
    }

    const auto first = schedule.warmUpBlocks;
    const auto runStart = threadNanoseconds();

    for (int b = first; b < first + schedule.numBlocks; ++b)
    {
        feed (b);
        process (b);
    }

    const auto runTime = threadNanoseconds() - runStart;
    const auto feedStart = threadNanoseconds();

    // The same indices, so feed does the same work as in the run above; ClobberMemory keeps its
    // writes from being optimised away.
    for (int b = first; b < first + schedule.numBlocks; ++b)
    {
        feed (b);
        benchmark::ClobberMemory();
    }

    const auto feedTime = threadNanoseconds() - feedStart;
    // At least 1 ns, so that a feed run costing as much as the whole run neither divides by zero
    // nor turns negative.
    const auto processTime = (double) std::max<std::int64_t> (1, runTime - feedTime);
    // Audio time over process time: 20000 blocks of 2666.7 ns (48 kHz / 128) is 53.3 ms, over 5.33
    // ms of CPU time gives 10.
    return schedule.getPeriodNanoseconds() * schedule.numBlocks / processTime;
}

void timeBlocks (benchmark::State& state,
                 const BlockSchedule& schedule,
                 const std::function<void (int)>& feed,
                 const std::function<void (int)>& process)
{
    const auto numBlocks = schedule.numBlocks;
    const auto realTimeFactor = measureRealTimeFactor (schedule, feed, process);
    std::vector<double> blockTimes ((size_t) numBlocks);
    std::vector<double> emptyTimes ((size_t) numBlocks);

    // This run begins after the first run's indices, at warmUpBlocks + numBlocks.
    for (int i = 0, b = schedule.warmUpBlocks + numBlocks; i < numBlocks; ++i, ++b)
    {
        feed (b);
        const auto start = threadNanoseconds();
        process (b);
        const auto stop = threadNanoseconds();
        blockTimes[(size_t) i] = (double) (stop - start);

        // The noise floor: the same timer around nothing, interleaved with the real blocks.
        const auto emptyStart = threadNanoseconds();
        benchmark::ClobberMemory();
        emptyTimes[(size_t) i] = (double) (threadNanoseconds() - emptyStart);
    }

    // Both lists are sorted because getPercentile needs sorted input and back() is taken as the
    // maximum.
    std::sort (blockTimes.begin(), blockTimes.end());
    std::sort (emptyTimes.begin(), emptyTimes.end());

    const auto period = schedule.getPeriodNanoseconds();
    const auto micros = [] (double nanoseconds) { return nanoseconds * 1.0e-3; };

    state.counters["rtf"] = realTimeFactor;
    state.counters["p50_us"] = micros (getPercentile (blockTimes, 0.5));
    state.counters["p99_us"] = micros (getPercentile (blockTimes, 0.99));
    state.counters["p999_us"] = micros (getPercentile (blockTimes, 0.999));
    state.counters["max_us"] = micros (blockTimes.back());
    state.counters["period_us"] = micros (period);
    state.counters["p999_pct"] = 100.0 * getPercentile (blockTimes, 0.999) / period;
    state.counters["empty_p50_us"] = micros (getPercentile (emptyTimes, 0.5));
    state.counters["empty_p999_us"] = micros (getPercentile (emptyTimes, 0.999));
    state.counters["empty_max_us"] = micros (emptyTimes.back());
    state.counters["blocks"] = numBlocks;
}

} // namespace korvane::bench
