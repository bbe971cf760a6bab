#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace korvane::bench
{

/** The calling thread's CPU time in nanoseconds (CLOCK_THREAD_CPUTIME_ID): other processes on the machine do
    not inflate it, but the time the thread waits or is preempted is not in it either.
*/
std::int64_t threadNanoseconds() noexcept;

/** The whole process's CPU time in nanoseconds, all its threads together (CLOCK_PROCESS_CPUTIME_ID). */
std::int64_t processNanoseconds() noexcept;

/** The value at fraction p (0 ... 1) of a sorted, non-empty list: the smallest value that at least p of the
    list does not exceed.
*/
double getPercentile (const std::vector<double>& sorted, double p);

/** The median of a list (copied and sorted), 0 for an empty one. */
double getMedian (std::vector<double> values);

/** What one block-timing run covers. */
struct BlockSchedule
{
    double sampleRate = 48000.0;
    int blockSize = 512;

    /** Blocks processed untimed first, so that every level of the engine is full and its spread work runs. */
    int warmUpBlocks = 0;

    /** Blocks timed, in each of the two runs. */
    int numBlocks = 0;

    double getPeriodNanoseconds() const noexcept { return 1.0e9 * blockSize / sampleRate; }
};

/** Blocks to time for a configuration: 30 s of audio, at least 20000 blocks (so that the 99.9th percentile is the
    20th-worst block or beyond) and at most 100000.
*/
int getBlocksToTime (double sampleRate, int blockSize);

/** Warm-up blocks for responses of responseLength samples: twice the response, and at least 64 blocks. */
int getWarmUpBlocks (int responseLength, int blockSize);

/** The real-time factor of process (b) over schedule.numBlocks blocks after the warm-up (which it runs):
    audio time over the thread's CPU time for the whole run, less a run of feed (b) alone.
*/
double measureRealTimeFactor (const BlockSchedule& schedule,
                              const std::function<void (int)>& feed,
                              const std::function<void (int)>& process);

/** Times a block-processing function and reports benchmark counters.

    feed (b) prepares block b untimed (e.g. copies the input into a buffer processed in place); process (b) is
    what is measured. After the warm-up, two runs of schedule.numBlocks blocks each:

    - the real-time factor ("rtf": audio time over the thread's CPU time) from one timer around the whole
      first run, less a run of feed alone, so that per-block timer calls do not weigh on small blocks;
    - per-block CPU times in the second run ("p50_us", "p99_us", "p999_us", "max_us"), each block followed by
      the same timer around nothing, whose percentiles ("empty_p50_us", "empty_p999_us", "empty_max_us") are
      the noise floor of the per-block figures: the timer's own cost and whatever the machine adds to it.

    Also "period_us" (one block's duration) and "p999_pct" (the 99.9th-percentile block in % of the period).
*/
void timeBlocks (benchmark::State& state,
                 const BlockSchedule& schedule,
                 const std::function<void (int)>& feed,
                 const std::function<void (int)>& process);

} // namespace korvane::bench
