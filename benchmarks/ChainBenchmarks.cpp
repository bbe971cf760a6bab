/*
 * Two setup benchmarks registered statically with BENCHMARK rather than through a register
 * function. chainRebuild creates and prepares a stereo MainProcessor at 48 kHz / 512, then polls
 * settleEngines until it reports settled. instanceCreation times constructing an
 * AudioPluginAudioProcessor, and uses glibc's mallinfo2 to measure the heap it holds after 400
 * rendered blocks. Both keep their own steady-clock totals and report per-iteration means as
 * counters.
 */
#include "core/GracefulUpdatableMainProcessor.h"
#include "core/MainProcessor.h"
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "services/SpeakerActivityManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <malloc.h>

namespace korvane::bench
{
namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** What the message thread spends on a "Stereo" rebuild at 48 kHz / 512 (create and prepare the chain), and
    how long until its engines have loaded their responses and settled.
*/
void chainRebuild (benchmark::State& state)
{
    AudioPluginAudioProcessor host;
    SpeakerActivityManager activity;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::stereo());

    double buildTotal = 0.0, settleTotal = 0.0, buildWorst = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto chain = std::make_unique<MainProcessor> (host, &activity, buses, 0);
        chain->prepareToPlay (48000.0, 512);
        // The build figure covers only construction and prepareToPlay; the wait for settling comes
        // after it.
        const auto built = millisecondsSince (start);

        // The polling sleeps about 1 ms at a time, so the settle figure has roughly millisecond
        // resolution.
        while (! chain->settleEngines())
            juce::Thread::sleep (1);

        buildTotal += built;
        buildWorst = std::max (buildWorst, built);
        // Measured from the same start, so this figure includes the build.
        settleTotal += millisecondsSince (start);

        // Destroying the chain is kept out of the benchmark's own time; the counters above are
        // already taken by then.
        state.PauseTiming();
        chain.reset();
        state.ResumeTiming();
    }

    state.counters["build_ms"] = buildTotal / (double) state.iterations();
    state.counters["build_worst_ms"] = buildWorst;
    state.counters["build_and_settle_ms"] = settleTotal / (double) state.iterations();
}

BENCHMARK (chainRebuild)->Iterations (20)->Unit (benchmark::kMillisecond);

/** Creating and destroying one plug-in instance, and the heap it holds once prepared and rendering. */
void instanceCreation (benchmark::State& state)
{
    double createTotal = 0.0;
    double heapTotal = 0.0;

    for (auto _ : state)
    {
        // uordblks is the heap in use; the difference is read at 460, while the processor still
        // exists.
        const auto heapBefore = mallinfo2().uordblks;
        const auto start = Clock::now();
        auto processor = std::make_unique<AudioPluginAudioProcessor>();
        createTotal += millisecondsSince (start);

        state.PauseTiming();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 400; ++i)
        {
            block.clear();
            processor->processBlock (block, midi);
            // Between blocks the message loop runs for up to 1 ms, so the plug-in's timers and
            // posted messages can run as in a host.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        heapTotal += (double) (mallinfo2().uordblks - heapBefore);
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["create_ms"] = createTotal / (double) state.iterations();
    // The mean held heap in bytes, converted to MiB.
    state.counters["heap_MiB_rendering"] = heapTotal / (double) state.iterations() / (1024.0 * 1024.0);
}

BENCHMARK (instanceCreation)->Iterations (5)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace korvane::bench
