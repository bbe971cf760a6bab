#include "BenchmarkRegistry.h"
#include "rendering/BinauralSynthesis.h"
#include "rendering/Fft.h"
#include "rendering/HeadphoneEq.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "services/ListenerSelection.h"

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

/** What the plug-in's listener service does when a user picks a SOFA file with a headphone EQ of ten filters
    loaded: the file's SHA-256, reading it, the synthesis with the EQ folded in. The same 2 s target. */
void synthesize714WithEq (benchmark::State& state)
{
    HeadphoneEq eq;

    if (! eq.parseText ("Preamp: -6.1 dB\n"
                        "Filter 1: ON LSC Fc 105 Hz Gain 4.2 dB Q 0.70\n"
                        "Filter 2: ON PK Fc 180 Hz Gain -3.1 dB Q 0.60\n"
                        "Filter 3: ON PK Fc 750 Hz Gain 1.5 dB Q 1.20\n"
                        "Filter 4: ON PK Fc 1600 Hz Gain -2.0 dB Q 2.00\n"
                        "Filter 5: ON PK Fc 2800 Hz Gain 3.3 dB Q 3.00\n"
                        "Filter 6: ON PK Fc 4200 Hz Gain -4.1 dB Q 4.00\n"
                        "Filter 7: ON PK Fc 6100 Hz Gain 2.2 dB Q 2.50\n"
                        "Filter 8: ON PK Fc 8200 Hz Gain -3.0 dB Q 3.50\n"
                        "Filter 9: ON PK Fc 11000 Hz Gain 1.8 dB Q 1.00\n"
                        "Filter 10: ON HSC Fc 10000 Hz Gain 2.0 dB Q 0.70\n"))
        throw std::runtime_error ("the EQ text was refused");

    BinauralSynthesis::Request request;
    request.responseKeys = getLayoutResponseKeys (layout714);
    request.sampleRate = hostRate;
    request.headphoneCorrection = eq.makeCorrection (hostRate);
    std::vector<std::shared_ptr<const RenderedResponse>> responses;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (ListenerSelection::hashFile (juce::File (kemarPath)));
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
    benchmark::RegisterBenchmark ("synthesis/7.1.4at48kWithEq", synthesize714WithEq)
        ->Unit (benchmark::kMillisecond)
        ->Iterations (quick ? 2 : 5);

    if (! quick)
        benchmark::RegisterBenchmark ("synthesis/workFft", workFft)->Unit (benchmark::kMicrosecond);
}

} // namespace korvane::bench
