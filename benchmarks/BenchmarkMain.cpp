#include "BenchmarkRegistry.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstring>

int main (int argc, char** argv)
{
    // The plug-in's timers and change messages need JUCE's message thread: this one. The message loop is never
    // run, so no layout poll or rebuild interrupts a measurement.
    juce::ScopedJuceInitialiser_GUI juce;

    // --quick: only the cases the targets name. Taken out before Google Benchmark reads the arguments.
    bool quick = false;
    int kept = 1;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--quick") == 0)
            quick = true;
        else
            argv[kept++] = argv[i];
    }

    argc = kept;

    korvane::bench::registerSetupBenchmarks (quick);
    korvane::bench::registerRenderingBenchmarks (quick);
    korvane::bench::registerEngineBenchmarks (quick);
    korvane::bench::registerFftBenchmarks (quick);
    korvane::bench::registerSynthesisBenchmarks (quick);
    korvane::bench::registerHeadTrackingBenchmarks (quick);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
