#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace korvane::bench
{

/** Times single blocks and reports, as benchmark counters, the real-time factor (audio seconds per CPU
    second), the median, 99.9th-percentile and largest time of one block and the block period, in
    microseconds.

    A block's time is the CPU time the processing thread spent on it (CLOCK_THREAD_CPUTIME_ID), so that other
    processes on the machine do not inflate it; wall-clock time is reported beside it as the benchmark's own
    "Time" column.
*/
class BlockTimer
{
public:
    BlockTimer (double sampleRate, int blockSize, size_t expectedBlocks);

    void start() noexcept { begin = now(); }
    void stop() noexcept { durations.push_back (now() - begin); }

    void report (benchmark::State& state);

private:
    /** The calling thread's CPU time in nanoseconds. */
    static std::int64_t now() noexcept;

    double sampleRate;
    int blockSize;
    std::int64_t begin = 0;
    std::vector<std::int64_t> durations;
};

/** Blocks to time for a configuration: about 20 s of audio, at least 2000 and at most 50000 blocks. */
int getBlocksToTime (double sampleRate, int blockSize);

} // namespace korvane::bench
