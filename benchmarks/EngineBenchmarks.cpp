#include "rendering/MatrixConvolver.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace korvane::bench
{
namespace
{
/** Audio seconds to time per configuration, within 2000 ... 50000 blocks. */
constexpr double secondsToTime = 10.0;

/** Response lengths scale with the rate from 32768 taps at 192 kHz. */
int getResponseLength (double sampleRate)
{
    return (int) std::lround (32768.0 * sampleRate / 192000.0);
}

std::int64_t cpuNanoseconds (clockid_t clock)
{
    timespec now{};
    clock_gettime (clock, &now);
    return (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
}

std::int64_t threadNanoseconds()
{
    return cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
}

/** The same synthetic workload for both engines: noise input and random exponentially decaying responses. */
struct Workload
{
    Workload (double rate, int block, int inputs)
        : sampleRate (rate)
        , blockSize (block)
        , numInputs (inputs)
        , length (getResponseLength (rate))
    {
        std::mt19937 random (7);
        std::normal_distribution<float> noise;
        const auto decay = (double) length / 7.0;

        responses.assign ((size_t) (2 * numInputs), std::vector<float> ((size_t) length));

        for (auto& response : responses)
            for (int i = 0; i < length; ++i)
                response[(size_t) i] = 0.1f * noise (random) * (float) std::exp (-i / decay);

        numBlocks = std::clamp ((int) (secondsToTime * sampleRate / blockSize), 2000, 50000);
        sourceLength = blockSize * 257;
        source.assign ((size_t) numInputs, std::vector<float> ((size_t) sourceLength));

        for (auto& channel : source)
            for (auto& sample : channel)
                sample = 0.25f * noise (random);
    }

    std::vector<std::array<const float*, 2>> getResponsePointers() const
    {
        std::vector<std::array<const float*, 2>> pointers;

        for (int s = 0; s < numInputs; ++s)
            pointers.push_back ({ responses[(size_t) (2 * s)].data(), responses[(size_t) (2 * s + 1)].data() });

        return pointers;
    }

    /** Input pointers for block index b (the source repeats every 257 blocks). */
    const float* const* getBlock (int b)
    {
        pointers.resize ((size_t) numInputs);
        const auto offset = (size_t) (b % 257) * (size_t) blockSize;

        for (int s = 0; s < numInputs; ++s)
            pointers[(size_t) s] = source[(size_t) s].data() + offset;

        return pointers.data();
    }

    double getPeriodNanoseconds() const { return 1.0e9 * blockSize / sampleRate; }

    double sampleRate;
    int blockSize;
    int numInputs;
    int length;
    int numBlocks = 0;
    int sourceLength = 0;
    std::vector<std::vector<float>> responses;
    std::vector<std::vector<float>> source;
    std::vector<const float*> pointers;
};

double percentile (std::vector<double>& sorted, double p)
{
    const auto index = (size_t) std::min ((double) sorted.size() - 1.0, std::ceil (p * (double) sorted.size()) - 1.0);
    return sorted[index];
}

/** Real-time factor of our engine over the whole run, then per-block percentiles in a second run. */
void measureOurs (benchmark::State& state, Workload& work)
{
    const auto plan = PartitionPlan::choose (work.length, work.blockSize, work.numInputs, work.sampleRate);
    MatrixConvolver engine (work.getResponsePointers(), work.length, plan);
    std::vector<float> left ((size_t) work.blockSize), right ((size_t) work.blockSize);
    const auto warmUpBlocks = 2 * work.length / work.blockSize + 64;

    for (int b = 0; b < warmUpBlocks; ++b)
        engine.process (work.getBlock (b), left.data(), right.data(), work.blockSize);

    const auto begin = threadNanoseconds();

    for (int b = 0; b < work.numBlocks; ++b)
    {
        engine.process (work.getBlock (b), left.data(), right.data(), work.blockSize);
        benchmark::DoNotOptimize (left.data());
    }

    const auto total = (double) (threadNanoseconds() - begin);

    std::vector<double> blockTimes ((size_t) work.numBlocks);
    std::vector<double> emptyTimes ((size_t) work.numBlocks);
    std::vector<double> works ((size_t) work.numBlocks);

    for (int b = 0; b < work.numBlocks; ++b)
    {
        const auto* const* inputs = work.getBlock (b);
        const auto start = threadNanoseconds();
        engine.process (inputs, left.data(), right.data(), work.blockSize);
        const auto stop = threadNanoseconds();
        blockTimes[(size_t) b] = (double) (stop - start);
        works[(size_t) b] = engine.getLastCallWork();

        // The noise floor: the same timer around nothing, interleaved with the real blocks.
        const auto emptyStart = threadNanoseconds();
        benchmark::ClobberMemory();
        emptyTimes[(size_t) b] = (double) (threadNanoseconds() - emptyStart);
    }

    std::sort (blockTimes.begin(), blockTimes.end());
    std::sort (emptyTimes.begin(), emptyTimes.end());
    const auto period = work.getPeriodNanoseconds();
    double workSum = 0.0;

    for (auto w : works)
        workSum += w;

    state.counters["rtf"] = period * work.numBlocks / total;
    state.counters["p50_us"] = percentile (blockTimes, 0.5) * 1.0e-3;
    state.counters["p999_us"] = percentile (blockTimes, 0.999) * 1.0e-3;
    state.counters["max_us"] = blockTimes.back() * 1.0e-3;
    state.counters["period_us"] = period * 1.0e-3;
    state.counters["p999_pct"] = 100.0 * percentile (blockTimes, 0.999) / period;
    state.counters["empty_p50_us"] = percentile (emptyTimes, 0.5) * 1.0e-3;
    state.counters["empty_p999_us"] = percentile (emptyTimes, 0.999) * 1.0e-3;
    state.counters["empty_max_us"] = emptyTimes.back() * 1.0e-3;
    state.counters["work_max_over_mean"] = *std::max_element (works.begin(), works.end()) * work.numBlocks / workSum;
    state.counters["MiB"] = (double) engine.getMemoryBytes() / (1024.0 * 1024.0);
    state.SetLabel (plan.describe());
}

/** zita-convolver on the same workload, synchronous: process (true) waits for every level each block, and
    the CPU time is the whole process's, so the work of its level threads (and the cost of handing blocks to
    them) is included. Its smallest partition is 64 samples and at least one block, so it runs with that much
    latency where ours has none.
*/
double measureZita (Workload& work)
{
    Convproc convolver;
    // Measured FFTW plans (as ours) and its SIMD multiply-accumulate.
    convolver.set_options (Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE);
    const auto quantum = (uint32_t) work.blockSize;
    const auto minPart = std::max<uint32_t> (Convproc::MINPART, quantum);

    if (convolver
            .configure ((uint32_t) work.numInputs, 2, (uint32_t) work.length, quantum, minPart, Convproc::MAXPART, 0.0f)
        != 0)
        return 0.0;

    for (int s = 0; s < work.numInputs; ++s)
        for (int ear = 0; ear < 2; ++ear)
            convolver.impdata_create ((uint32_t) s,
                                      (uint32_t) ear,
                                      1,
                                      work.responses[(size_t) (2 * s + ear)].data(),
                                      0,
                                      work.length);

    convolver.start_process (0, 0);

    const auto runBlock = [&] (int b)
    {
        const auto* const* inputs = work.getBlock (b);

        for (int s = 0; s < work.numInputs; ++s)
            std::copy (inputs[s], inputs[s] + work.blockSize, convolver.inpdata ((uint32_t) s));

        convolver.process (true);
        benchmark::DoNotOptimize (convolver.outdata (0));
    };

    const auto warmUpBlocks = 2 * work.length / work.blockSize + 64;

    for (int b = 0; b < warmUpBlocks; ++b)
        runBlock (b);

    const auto begin = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);

    for (int b = 0; b < work.numBlocks; ++b)
        runBlock (b);

    const auto total = (double) (cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID) - begin);
    convolver.stop_process();

    while (! convolver.check_stop())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    convolver.cleanup();
    return work.getPeriodNanoseconds() * work.numBlocks / total;
}

/** Ours and zita-convolver in the same run: arguments are rate in Hz, block size and number of inputs. */
void engineVersusZita (benchmark::State& state)
{
    Workload work ((double) state.range (0), (int) state.range (1), (int) state.range (2));

    for (auto _ : state)
    {
        measureOurs (state, work);
        const auto zita = measureZita (work);
        state.counters["zita_rtf"] = zita;
        state.counters["ratio_to_zita"] = zita > 0.0 ? state.counters["rtf"] / zita : 0.0;
    }
}

void rateAndBlockSweep (benchmark::internal::Benchmark* benchmark)
{
    for (int rate : { 44100, 48000, 88200, 96000, 192000 })
        for (int block : { 32, 64, 128, 512, 2048 })
            benchmark->Args ({ rate, block, 2 });
}

void inputSweep (benchmark::internal::Benchmark* benchmark)
{
    for (int inputs : { 1, 2, 6, 12, 16, 24 })
        benchmark->Args ({ 48000, 128, inputs });
}

BENCHMARK (engineVersusZita)
    ->Name ("rateBlock")
    ->ArgNames ({ "rate", "block", "inputs" })
    ->Apply (rateAndBlockSweep)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (engineVersusZita)
    ->Name ("inputs")
    ->ArgNames ({ "rate", "block", "inputs" })
    ->Apply (inputSweep)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace
} // namespace korvane::bench
