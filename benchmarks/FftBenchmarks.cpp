#include "BenchmarkRegistry.h"
#include "BlockTiming.h"
#include "Workloads.h"
#include "rendering/AlignedBuffer.h"
#include "rendering/FftPlans.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <random>
#include <vector>

namespace korvane::bench
{
namespace
{
enum Implementation
{
    juceFft = 0,
    fftwEstimate = 1, // the engine's private FFTW, through FftPlans
    fftwMeasure = 2, // the system's shared FFTW, measured plans
    systemEstimate = 3 // the system's shared FFTW, estimated plans: what the engine ran before its FFTW was private
};

void fillWithNoise (float* data, size_t size)
{
    std::mt19937 random (4);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (size_t i = 0; i < size; ++i)
        data[i] = noise (random);
}

/** One forward and one inverse real transform of 2^order points: JUCE's own FFT (juce::dsp::FFT, in place);
    FFTW through FftPlans (the engine's private copy, planned with FFTW_ESTIMATE, as the engine runs it); and the
    system's shared FFTW with FFTW_MEASURE and with FFTW_ESTIMATE plans, on the same kind of aligned arrays (the
    estimated ones after forgetting the wisdom zita-convolver's measured plans left in that FFTW). Arguments:
    implementation, order.
*/
void fftPair (benchmark::State& state)
{
    const auto implementation = (int) state.range (0);
    const auto order = (int) state.range (1);
    const auto size = 1 << order;
    const auto numBins = (size_t) size / 2 + 1;

    if (implementation == juceFft)
    {
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 * size));
        fillWithNoise (data.data(), (size_t) size);

        for (auto _ : state)
        {
            fft.performRealOnlyForwardTransform (data.data());
            fft.performRealOnlyInverseTransform (data.data());
            benchmark::DoNotOptimize (data.data());
        }
    }
    else
    {
        AlignedBuffer samples ((size_t) size);
        AlignedBuffer spectrum (2 * numBins);
        AlignedBuffer output ((size_t) size);
        fillWithNoise (samples.data(), (size_t) size);
        auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());

        if (implementation == fftwEstimate)
        {
            planEngineTransforms();
            const auto transform = FftPlans::get (size);

            for (auto _ : state)
            {
                transform.forward (samples.data(), spectrum.data());
                transform.inverse (spectrum.data(), output.data());
                benchmark::DoNotOptimize (output.data());
            }
        }
        else
        {
            const auto measured = implementation == fftwMeasure;

            if (! measured)
                fftwf_forget_wisdom();

            AlignedBuffer scratch ((size_t) size);
            const auto flags = measured ? FFTW_MEASURE : FFTW_ESTIMATE;
            auto* forward = fftwf_plan_dft_r2c_1d (size, scratch.data(), bins, flags);
            auto* inverse = fftwf_plan_dft_c2r_1d (size, bins, scratch.data(), flags);

            for (auto _ : state)
            {
                fftwf_execute_dft_r2c (forward, samples.data(), bins);
                fftwf_execute_dft_c2r (inverse, bins, output.data());
                benchmark::DoNotOptimize (output.data());
            }

            fftwf_destroy_plan (forward);
            fftwf_destroy_plan (inverse);
        }
    }

    state.counters["points"] = size;
}

/** The engine's private FFTW against the system's shared one, both with FFTW_ESTIMATE plans on the same aligned
    arrays: batches of forward and inverse pairs, the two alternating, so that both see the same load on this
    shared machine. Counters: the median batch's time per pair of each ("private_us", "shared_us") and their
    ratio. Argument: order.
*/
void privateVersusShared (benchmark::State& state)
{
    constexpr int numBatches = 41;
    const auto size = 1 << (int) state.range (0);
    const auto pairsPerBatch = std::max (16, (1 << 20) / size);
    AlignedBuffer samples ((size_t) size);
    AlignedBuffer spectrum ((size_t) size + 2);
    AlignedBuffer output ((size_t) size);
    fillWithNoise (samples.data(), (size_t) size);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());

    planEngineTransforms();
    const auto ours = FftPlans::get (size);
    fftwf_forget_wisdom();
    auto* forward = fftwf_plan_dft_r2c_1d (size, output.data(), bins, FFTW_ESTIMATE);
    auto* inverse = fftwf_plan_dft_c2r_1d (size, bins, output.data(), FFTW_ESTIMATE);

    const auto timeBatch = [&] (auto&& pair)
    {
        const auto start = threadNanoseconds();

        for (int i = 0; i < pairsPerBatch; ++i)
        {
            pair();
            benchmark::DoNotOptimize (output.data());
        }

        return 1.0e-3 * (double) (threadNanoseconds() - start) / pairsPerBatch;
    };

    std::vector<double> privateTimes, sharedTimes;

    for (auto _ : state)
    {
        for (int batch = 0; batch < numBatches; ++batch)
        {
            privateTimes.push_back (timeBatch (
                [&]
                {
                    ours.forward (samples.data(), spectrum.data());
                    ours.inverse (spectrum.data(), output.data());
                }));
            sharedTimes.push_back (timeBatch (
                [&]
                {
                    fftwf_execute_dft_r2c (forward, samples.data(), bins);
                    fftwf_execute_dft_c2r (inverse, bins, output.data());
                }));
        }
    }

    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    state.counters["points"] = size;
    state.counters["private_us"] = getMedian (privateTimes);
    state.counters["shared_us"] = getMedian (sharedTimes);
    state.counters["private_over_shared"] = getMedian (privateTimes) / getMedian (sharedTimes);
}
} // namespace

void registerFftBenchmarks (bool quick)
{
    if (quick)
        return;

    // The implementations of one size one after the other, so that the machine's load changes little between them.
    for (int order = 7; order <= 14; ++order)
        for (int implementation : { juceFft, fftwEstimate, systemEstimate, fftwMeasure })
            benchmark::RegisterBenchmark ("fft", fftPair)
                ->Args ({ implementation, order })
                ->ArgNames ({ "impl", "order" })
                ->Unit (benchmark::kMicrosecond);

    for (int order = 7; order <= 14; ++order)
        benchmark::RegisterBenchmark ("fftPrivate", privateVersusShared)
            ->Arg (order)
            ->ArgNames ({ "order" })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
}

} // namespace korvane::bench
