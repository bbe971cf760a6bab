#include "BenchmarkRegistry.h"
#include "BlockTiming.h"
#include "Workloads.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/MatrixConvolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace korvane::bench
{
namespace
{
/** A synthetic matrix for the engine alone: random exponentially decaying responses, one pair per input, as long
    as the rendered responses at the rate (getRenderedResponseLength).
*/
struct SyntheticResponses
{
    SyntheticResponses (int numInputs, int responseLength)
        : length (responseLength)
    {
        std::mt19937 random (7);
        std::normal_distribution<float> noise;
        const auto decay = (double) length / 7.0;

        taps.assign ((size_t) (2 * numInputs), std::vector<float> ((size_t) length));

        for (auto& response : taps)
            for (int i = 0; i < length; ++i)
                response[(size_t) i] = 0.1f * noise (random) * (float) std::exp (-i / decay);

        for (int s = 0; s < numInputs; ++s)
            pointers.push_back ({ taps[(size_t) (2 * s)].data(), taps[(size_t) (2 * s + 1)].data() });
    }

    int length;
    std::vector<std::vector<float>> taps;
    std::vector<std::array<const float*, 2>> pointers;
};

/** Fixed plans for "engine/fixedPlan": the same partitions whatever the planner would choose, so that builds
    with other planners compare like with like.
*/
const std::vector<PartitionLevel> fixedPlans[] = {
    { { 128, 8 }, { 512, 14 } }, // 2 inputs at 48 kHz
    { { 128, 4 }, { 512, 3 }, { 1024, 6 } }, // 24 inputs at 48 kHz
};

/** Our engine and zita-convolver on the same synthetic workload, in the same run: arguments are rate in Hz,
    block size, number of inputs and, for engineWithFixedPlan, the index of a fixed plan (else the planner's).
    Besides the timing counters (BlockTiming), "work_max_over_mean" is the heaviest callback's work over the
    average in the cost model's units (how evenly the engine spreads its levels' work), and "MiB" the engine's
    memory.
*/
void runEngineVersusZita (benchmark::State& state, int fixedPlan)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto numInputs = (int) state.range (2);
    const SyntheticResponses responses (numInputs, getRenderedResponseLength (sampleRate));
    NoiseSource noise (numInputs, blockSize, 7);

    const auto plan = fixedPlan >= 0 ? PartitionPlan (fixedPlans[fixedPlan])
                                     : PartitionPlan::choose (responses.length, blockSize, numInputs, sampleRate);
    MatrixConvolver engine (responses.pointers, responses.length, plan);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    BlockSchedule schedule;
    schedule.sampleRate = sampleRate;
    schedule.blockSize = blockSize;
    schedule.warmUpBlocks = getWarmUpBlocks (responses.length, blockSize);
    schedule.numBlocks = getBlocksToTime (sampleRate, blockSize);

    const auto process = [&] (int b)
    {
        engine.process (noise.getBlock (b), left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
    };

    for (auto _ : state)
    {
        timeBlocks (
            state,
            schedule,
            [] (int) {},
            process);

        // The work per callback, counted by the engine, over one more run.
        std::vector<double> works;

        for (int b = 0; b < schedule.numBlocks; ++b)
        {
            process (b);
            works.push_back (engine.getLastCallWork());
        }

        double workSum = 0.0;

        for (auto w : works)
            workSum += w;

        state.counters["work_max_over_mean"] =
            *std::max_element (works.begin(), works.end()) * (double) works.size() / workSum;

        const auto zita =
            measureZitaRealTimeFactor (responses.pointers, responses.length, sampleRate, noise, schedule.numBlocks);
        state.counters["zita_rtf"] = zita;
        state.counters["ratio_to_zita"] = zita > 0.0 ? state.counters["rtf"] / zita : 0.0;
    }

    state.counters["MiB"] = (double) engine.getMemoryBytes() / (1024.0 * 1024.0);
    state.SetLabel (plan.describe());
}

void engineVersusZita (benchmark::State& state)
{
    runEngineVersusZita (state, -1);
}

void engineWithFixedPlan (benchmark::State& state)
{
    runEngineVersusZita (state, (int) state.range (3));
}
} // namespace

void registerEngineBenchmarks (bool quick)
{
    if (quick)
        return;

    for (int rate : { 44100, 48000, 88200, 96000, 192000 })
        for (int block : { 32, 64, 128, 512, 2048 })
            benchmark::RegisterBenchmark ("engine/rateBlock", engineVersusZita)
                ->Args ({ rate, block, 2 })
                ->ArgNames ({ "rate", "block", "inputs" })
                ->Iterations (1)
                ->Unit (benchmark::kMillisecond);

    for (int inputs : { 1, 2, 6, 12, 16, 24 })
        benchmark::RegisterBenchmark ("engine/inputs", engineVersusZita)
            ->Args ({ 48000, 128, inputs })
            ->ArgNames ({ "rate", "block", "inputs" })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);

    for (const auto& [inputs, plan] : { std::pair (2, 0), std::pair (24, 1) })
        benchmark::RegisterBenchmark ("engine/fixedPlan", engineWithFixedPlan)
            ->Args ({ 48000, 128, inputs, plan })
            ->ArgNames ({ "rate", "block", "inputs", "plan" })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
}

} // namespace korvane::bench
