#include "BenchmarkRegistry.h"
#include "rendering/BinauralSynthesis.h"
#include "rendering/Fft.h"
#include "rendering/ImpulseResponseLibrary.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace korvane::bench
{
namespace
{
constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
constexpr SpeakerLayoutID layout714 = 27; // "7.1.4ch (Tp 30°)": 12 responses, the LFE's among them
constexpr double hostRate = 48000.0;
constexpr int synthesisWorkLength = 65536; // the renderer's FFT length at 192 kHz

/** Reading and preparing the KEMAR set (710 directions): the first half of every synthesis from a new file,
    and the same-run reference of the case below. */
void readSofa (benchmark::State& state)
{
    for (auto _ : state)
    {
        BinauralSynthesis synthesis;

        if (! synthesis.loadSofaFile (kemarPath))
            throw std::runtime_error ("cannot read the reference SOFA file");
    }
}

/** A user's SOFA file to a 7.1.4 set at 48 kHz, ready for the engine: reading the file, then the synthesis. The
    target is 2 s on one core (Google Benchmark's CPU time is this thread's). */
void synthesize714 (benchmark::State& state)
{
    BinauralSynthesis::Request request;
    request.responseKeys = getLayoutResponseKeys (layout714);
    request.sampleRate = hostRate;
    std::vector<std::shared_ptr<const RenderedResponse>> responses;

    for (auto _ : state)
    {
        BinauralSynthesis synthesis;

        if (! synthesis.loadSofaFile (kemarPath) || ! synthesis.synthesize (request, responses))
            throw std::runtime_error ("the synthesis failed");

        benchmark::DoNotOptimize (responses.data());
    }

    state.counters["responses"] = (double) responses.size();
}

/** One complex FFT of the renderer's work length, in double precision: a unit of the synthesis' arithmetic. */
void workFft (benchmark::State& state)
{
    const Fft fft (synthesisWorkLength);
    ComplexVector data ((size_t) synthesisWorkLength, 1.0);

    for (auto _ : state)
    {
        fft.forward (data);
        benchmark::DoNotOptimize (data.data());
    }
}
} // namespace

void registerSynthesisBenchmarks (bool quick)
{
    benchmark::RegisterBenchmark ("synthesis/readSofa", readSofa)->Unit (benchmark::kMillisecond)->MinTime (2.0);
    benchmark::RegisterBenchmark ("synthesis/7.1.4at48k", synthesize714)
        ->Unit (benchmark::kMillisecond)
        ->Iterations (quick ? 2 : 5);

    if (! quick)
        benchmark::RegisterBenchmark ("synthesis/workFft", workFft)->Unit (benchmark::kMicrosecond);
}

} // namespace korvane::bench
