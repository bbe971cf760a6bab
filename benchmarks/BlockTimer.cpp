#include "BlockTimer.h"

#include <algorithm>
#include <cmath>
#include <ctime>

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
    if (durations.empty())
        return;

    std::vector<double> micros;
    micros.reserve (durations.size());

    for (auto nanoseconds : durations)
        micros.push_back ((double) nanoseconds * 1.0e-3);

    std::sort (micros.begin(), micros.end());

    double total = 0.0;

    for (auto value : micros)
        total += value;

    const auto percentile = [&micros] (double p)
    {
        const auto index =
            (size_t) std::min ((double) micros.size() - 1.0, std::ceil (p * (double) micros.size()) - 1.0);
        return micros[index];
    };

    const auto periodMicros = 1.0e6 * blockSize / sampleRate;
    state.counters["rtf"] = periodMicros * (double) micros.size() / total;
    state.counters["p50_us"] = percentile (0.5);
    state.counters["p999_us"] = percentile (0.999);
    state.counters["max_us"] = micros.back();
    state.counters["period_us"] = periodMicros;
}

std::int64_t BlockTimer::now() noexcept
{
    timespec time{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
    return (std::int64_t) time.tv_sec * 1000000000 + time.tv_nsec;
}

int getBlocksToTime (double sampleRate, int blockSize)
{
    return std::clamp ((int) (20.0 * sampleRate / blockSize), 2000, 50000);
}

} // namespace korvane::bench
