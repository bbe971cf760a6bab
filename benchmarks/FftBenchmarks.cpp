#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace korvane::bench
{
namespace
{
/** One forward and one inverse real-only transform of JUCE's built-in FFT: what a convolution engine computes
    whenever one of its partitions fills, whatever the response's length. A non-uniform engine's tail uses
    transforms of twice its head size.
*/
void fftPair (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order));
    juce::Random random (4);

    for (auto& value : data)
        value = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data());
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }

    state.counters["points"] = (double) fft.getSize();
}

BENCHMARK (fftPair)->DenseRange (7, 13)->Unit (benchmark::kMicrosecond);
} // namespace
} // namespace korvane::bench
