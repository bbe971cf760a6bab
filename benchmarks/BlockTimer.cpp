/*
 * Turns the per-block CPU durations that start and stop collect into benchmark counters. report
 * converts them to microseconds and sorts them, then derives the real-time factor from their mean,
 * the nearest-rank percentiles from the sorted list, and the block period from the rate and block
 * size.
 */
#include "BlockTimer.h"

#include <algorithm>
#include <cmath>

namespace korvane::bench
{

BlockTimer::BlockTimer (double rate, int size, size_t expectedBlocks)
    : sampleRate (rate)
    , blockSize (size)
{
    durations.reserve (expectedBlocks);
}

void BlockTimer::report (benchmark::State& state)
{
    // With no blocks timed, no counters are set.
    if (durations.empty())
        return;

    std::vector<double> micros;
    micros.reserve (durations.size());

    for (const auto& duration : durations)
        micros.push_back (std::chrono::duration<double, std::micro> (duration).count());

    std::sort (micros.begin(), micros.end());

    double total = 0.0;

    for (auto value : micros)
        total += value;

    const auto percentile = [&micros] (double p)
    {
        // Nearest rank: for 2000 blocks and p = 0.999, ceil (1998) - 1 gives index 1997, the
        // third-largest; the min keeps p = 1 at the last index.
        const auto index =
            (size_t) std::min ((double) micros.size() - 1.0, std::ceil (p * (double) micros.size()) - 1.0);
        return micros[index];
    };

    const auto periodMicros = 1.0e6 * blockSize / sampleRate;
    // Period times count over total is the period over the mean block time: 10666.7 µs per 512
    // block at 48 kHz over a 1000 µs mean gives 10.67.
    state.counters["rtf"] = periodMicros * (double) micros.size() / total;
    state.counters["p50_us"] = percentile (0.5);
    state.counters["p999_us"] = percentile (0.999);
    state.counters["max_us"] = micros.back();
    state.counters["period_us"] = periodMicros;
}

int getBlocksToTime (double sampleRate, int blockSize)
{
    // At 48 kHz / 512, 20 s is 1875 blocks, raised to 2000.
    return std::clamp ((int) (20.0 * sampleRate / blockSize), 2000, 50000);
}

} // namespace korvane::bench
