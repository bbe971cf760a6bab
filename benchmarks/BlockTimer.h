#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace korvane::bench
{

/** Times single blocks and reports, as benchmark counters, the real-time factor (audio seconds per CPU
    second), the median and 99.9th-percentile time of one block and the block period, in microseconds.
*/
class BlockTimer
{
public:
    BlockTimer (double sampleRate, int blockSize, size_t expectedBlocks);

    void start() noexcept { begin = std::chrono::steady_clock::now(); }
    void stop() noexcept { durations.push_back (std::chrono::steady_clock::now() - begin); }

    void report (benchmark::State& state);

private:
    double sampleRate;
    int blockSize;
    std::chrono::steady_clock::time_point begin;
    std::vector<std::chrono::steady_clock::duration> durations;
};

/** Blocks to time for a configuration: about 20 s of audio, at least 2000 and at most 50000 blocks. */
int getBlocksToTime (double sampleRate, int blockSize);

} // namespace korvane::bench
