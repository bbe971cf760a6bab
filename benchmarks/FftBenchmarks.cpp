#include "BenchmarkRegistry.h"
#include "Workloads.h"
#include "rendering/AlignedBuffer.h"
#include "rendering/FftPlans.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <random>

namespace korvane::bench
{
namespace
{
enum Implementation
{
    juceFft = 0,
    fftwEstimate = 1,
    fftwMeasure = 2
};

void fillWithNoise (float* data, size_t size)
{
    std::mt19937 random (4);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (size_t i = 0; i < size; ++i)
        data[i] = noise (random);
}

/** One forward and one inverse real transform of 2^order points: JUCE's own FFT (juce::dsp::FFT, in place),
    FFTW through FftPlans (planned with FFTW_ESTIMATE, as the engine runs it) and FFTW planned with
    FFTW_MEASURE on the same kind of aligned arrays. Arguments: implementation, order.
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
            // Our plans first (which also makes FFTW's planner thread-safe): planned after this, they would get
            // the measured plan from FFTW's wisdom.
            planEngineTransforms();
            AlignedBuffer scratch ((size_t) size);
            auto* forward = fftwf_plan_dft_r2c_1d (size, scratch.data(), bins, FFTW_MEASURE);
            auto* inverse = fftwf_plan_dft_c2r_1d (size, bins, scratch.data(), FFTW_MEASURE);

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
} // namespace

void registerFftBenchmarks (bool quick)
{
    if (quick)
        return;

    for (int implementation : { juceFft, fftwEstimate, fftwMeasure })
        for (int order = 7; order <= 14; ++order)
            benchmark::RegisterBenchmark ("fft", fftPair)
                ->Args ({ implementation, order })
                ->ArgNames ({ "impl", "order" })
                ->Unit (benchmark::kMicrosecond);
}

} // namespace korvane::bench
