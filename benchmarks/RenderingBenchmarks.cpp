#include "BenchmarkRegistry.h"
#include "BlockTiming.h"
#include "Workloads.h"
#include "core/GracefulUpdatableMainProcessor.h"
#include "core/MainProcessor.h"
#include "core/PluginProcessor.h"
#include "rendering/BinauralProcessor.h"
#include "rendering/Edition.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/SpeakerActivityManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::bench
{
namespace
{
constexpr int rates[] = { 44100, 48000, 88200, 96000, 192000 };
constexpr int blockSizes[] = { 32, 64, 128, 512, 2048 };

/** What hosts often announce, and the callback lengths they then use (1: the shortest possible). */
constexpr int announcedBlock = 8192;
constexpr int calledBlocks[] = { 1, 32, 256, announcedBlock };

/** Blocks longer than this are timed fewestLargeBlocks times instead of 30 s of audio. */
constexpr int largestTimedBlock = 2048;
constexpr int fewestLargeBlocks = 2000;

BlockSchedule makeSchedule (double sampleRate, int blockSize, int responseLength)
{
    BlockSchedule schedule;
    schedule.sampleRate = sampleRate;
    schedule.blockSize = blockSize;
    schedule.warmUpBlocks = getWarmUpBlocks (responseLength, blockSize);
    schedule.numBlocks = getBlocksToTime (sampleRate, blockSize);
    return schedule;
}

/** zita-convolver on the layout's own responses (its speakers x both ears), the same noise and block size,
    beside our figures.
*/
void addZitaReference (benchmark::State& state, SpeakerLayoutID layoutId, double sampleRate, NoiseSource& noise)
{
    const LayoutResponses responses (layoutId, sampleRate);
    const auto zita = measureZitaRealTimeFactor (responses.pointers,
                                                 responses.length,
                                                 sampleRate,
                                                 noise,
                                                 getBlocksToTime (sampleRate, noise.getBlockSize()));
    state.counters["zita_rtf"] = zita;
    state.counters["ratio_to_zita"] = zita > 0.0 ? state.counters["rtf"] / zita : 0.0;
}

std::string describe (const SpeakerLayout& layout, const BinauralProcessor& binaural)
{
    return layout.name.toStdString() + " | " + binaural.getEngine().getPlan().describe();
}

SpeakerLayoutID findLayout (const char* utf8Name)
{
    const auto& layout = getSpeakerLayoutByName (juce::String::fromUTF8 (utf8Name));

    if (layout.id < 0)
        throw std::runtime_error (std::string ("no layout named ") + utf8Name);

    return layout.id;
}

//==============================================================================
/** The whole plug-in processor as a host drives it: prepared for the layout (with the layout's input bus in the
    full edition), rate and block size, "Tarn On" on, noise on every input channel, one processBlock per block.
    The chain is built in prepareToPlay, so the first block is already the render. Arguments: layout ID, rate in
    Hz, block size; the edition is bound at registration.
*/
void pluginProcessor (benchmark::State& state, const Edition* edition)
{
    const auto layoutId = (SpeakerLayoutID) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto& layout = getSpeakerLayout (layoutId);

    std::string error;
    const auto processor = makePreparedProcessor (*edition, layoutId, sampleRate, blockSize, error);

    if (processor == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    const auto& chain = dynamic_cast<const MainProcessor&> (*processor->getRenderingChain().getMainProcessor());
    const auto& binaural = chain.getBinauralProcessor();
    const auto numChannels = processor->getTotalNumInputChannels();
    NoiseSource noise (numChannels, blockSize, 1);
    juce::AudioBuffer<float> buffer (std::max (2, numChannels), blockSize);
    juce::MidiBuffer midi;

    const auto feed = [&] (int b)
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, noise.getChannel (c, b), blockSize);
    };

    const auto process = [&] (int)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    for (auto _ : state)
    {
        timeBlocks (state, makeSchedule (sampleRate, blockSize, binaural.getResponseLength()), feed, process);
        addZitaReference (state, layoutId, sampleRate, noise);
    }

    state.counters["speakers"] = binaural.getNumSpeakers();
    state.counters["channels"] = numChannels;
    state.counters["engine_MiB"] = (double) binaural.getEngine().getMemoryBytes() / (1024.0 * 1024.0);
    state.SetLabel (describe (layout, binaural));
    processor->releaseResources();
}

//==============================================================================
/** The binaural processor alone (the matrix engine of the layout): noise on every speaker feed.
    Arguments: layout ID, rate in Hz, block size.
*/
void binauralProcessor (benchmark::State& state)
{
    const auto layoutId = (SpeakerLayoutID) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto& layout = getSpeakerLayout (layoutId);

    BinauralProcessor binaural (layoutId, sampleRate, blockSize);
    NoiseSource noise (binaural.getNumSpeakers(), blockSize, 2);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    juce::ScopedNoDenormals noDenormals;

    const auto process = [&] (int b)
    {
        binaural.process (noise.getBlock (b), left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
    };

    for (auto _ : state)
    {
        timeBlocks (
            state,
            makeSchedule (sampleRate, blockSize, binaural.getResponseLength()),
            [] (int) {},
            process);
        addZitaReference (state, layoutId, sampleRate, noise);
    }

    state.counters["speakers"] = binaural.getNumSpeakers();
    state.counters["engine_MiB"] = (double) binaural.getEngine().getMemoryBytes() / (1024.0 * 1024.0);
    state.SetLabel (describe (layout, binaural));
}

//==============================================================================
/** The whole processor prepared for a large block, as hosts announce it, and then called with fewer samples, as
    they call: the block timings and the engine's counted work of the heaviest callback in % of the period
    ("work_max_pct"; a work unit is about a nanosecond). Arguments: layout ID, rate in Hz, the announced block,
    the callback length; the edition is bound at registration.
*/
void announcedAndCalled (benchmark::State& state, const Edition* edition)
{
    const auto layoutId = (SpeakerLayoutID) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto announced = (int) state.range (2);
    const auto blockSize = (int) state.range (3);
    const auto& layout = getSpeakerLayout (layoutId);

    std::string error;
    const auto processor = makePreparedProcessor (*edition, layoutId, sampleRate, announced, error);

    if (processor == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    const auto& chain = dynamic_cast<const MainProcessor&> (*processor->getRenderingChain().getMainProcessor());
    const auto& binaural = chain.getBinauralProcessor();
    const auto numChannels = processor->getTotalNumInputChannels();
    NoiseSource noise (numChannels, blockSize, 3);
    juce::AudioBuffer<float> buffer (std::max (2, numChannels), blockSize);
    juce::MidiBuffer midi;

    const auto feed = [&] (int b)
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, noise.getChannel (c, b), blockSize);
    };

    const auto process = [&] (int)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    // Blocks longer than 2048 samples: 2000 of them (p99.9 is then the second-worst).
    auto schedule = makeSchedule (sampleRate, blockSize, binaural.getResponseLength());
    schedule.numBlocks = blockSize > largestTimedBlock ? fewestLargeBlocks : schedule.numBlocks;

    for (auto _ : state)
    {
        timeBlocks (state, schedule, feed, process);

        double heaviest = 0.0;

        for (int b = 0; b < schedule.numBlocks; ++b)
        {
            feed (b);
            process (b);
            heaviest = std::max (heaviest, binaural.getEngine().getLastCallWork());
        }

        state.counters["work_max_pct"] = 100.0 * heaviest / schedule.getPeriodNanoseconds();
    }

    state.counters["worst_pct"] = 100.0 * state.counters["max_us"] / state.counters["period_us"];
    state.counters["speakers"] = binaural.getNumSpeakers();
    state.SetLabel (describe (layout, binaural));
}

//==============================================================================
/** The full edition's whole processor with only some loudspeakers carrying signal, against all of them, in the
    same run: noise on the first "carrying" channels of the layout's bus and silence on the others, or (carrying
    0) noise on every channel and one loudspeaker soloed, so that the others' feeds fade to silence. Each render
    is measured twice, alternating, and the better real-time factor of each kept; "cost_ratio" is the partial
    render's CPU time over the full one's. Arguments: layout ID, rate in Hz, block size, carrying.
*/
void partialRender (benchmark::State& state)
{
    const auto layoutId = (SpeakerLayoutID) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto carrying = (int) state.range (3);
    const auto& layout = getSpeakerLayout (layoutId);
    std::string label;

    const auto measure = [&] (bool partial)
    {
        std::string error;
        const auto processor = makePreparedProcessor (Edition::full(), layoutId, sampleRate, blockSize, error);

        if (processor == nullptr)
            throw std::runtime_error (error);

        if (partial && carrying == 0)
        {
            processor->getSpeakerActivityManager().soloSpeaker (layoutId, layout.speakers.front().id);
            processor->getSpeakerActivityManager().settleFades();
        }

        const auto& chain = dynamic_cast<const MainProcessor&> (*processor->getRenderingChain().getMainProcessor());
        label = describe (layout, chain.getBinauralProcessor());
        const auto numChannels = processor->getTotalNumInputChannels();
        NoiseSource noise (numChannels, blockSize, 4);
        juce::AudioBuffer<float> buffer (std::max (2, numChannels), blockSize);
        juce::MidiBuffer midi;

        const auto feed = [&] (int b)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (partial && carrying > 0 && c >= carrying)
                    buffer.clear (c, 0, blockSize);
                else
                    buffer.copyFrom (c, 0, noise.getChannel (c, b), blockSize);
            }
        };

        const auto process = [&] (int)
        {
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        return measureRealTimeFactor (
            makeSchedule (sampleRate, blockSize, chain.getBinauralProcessor().getResponseLength()),
            feed,
            process);
    };

    for (auto _ : state)
    {
        try
        {
            const auto full = measure (false);
            const auto partial = measure (true);
            state.counters["rtf_full"] = std::max (full, measure (false));
            state.counters["rtf_partial"] = std::max (partial, measure (true));
        }
        catch (const std::exception& e)
        {
            state.SkipWithError (e.what());
            return;
        }
    }

    state.counters["cost_ratio"] = state.counters["rtf_full"] / state.counters["rtf_partial"];
    state.counters["speakers"] = (double) layout.speakers.size();
    state.SetLabel (label);
}

/** The timer around nothing, 200000 times: the noise floor of every per-block figure on this machine. */
void emptyLoop (benchmark::State& state)
{
    constexpr int numTimings = 200000;
    std::vector<double> times ((size_t) numTimings);

    for (auto _ : state)
    {
        for (auto& time : times)
        {
            const auto start = threadNanoseconds();
            benchmark::ClobberMemory();
            time = (double) (threadNanoseconds() - start);
        }
    }

    std::sort (times.begin(), times.end());
    state.counters["p50_us"] = getPercentile (times, 0.5) * 1.0e-3;
    state.counters["p99_us"] = getPercentile (times, 0.99) * 1.0e-3;
    state.counters["p999_us"] = getPercentile (times, 0.999) * 1.0e-3;
    state.counters["max_us"] = times.back() * 1.0e-3;
    state.counters["timings"] = numTimings;
}

benchmark::internal::Benchmark*
    registerProcessor (const char* name, const Edition& edition, SpeakerLayoutID layoutId, int rate, int block)
{
    return benchmark::RegisterBenchmark (name, pluginProcessor, &edition)
        ->Args ({ layoutId, rate, block })
        ->ArgNames ({ "layout", "rate", "block" })
        ->Iterations (1)
        ->Unit (benchmark::kMillisecond);
}
} // namespace

void registerRenderingBenchmarks (bool quick)
{
    benchmark::RegisterBenchmark ("floor/emptyLoop", emptyLoop)->Iterations (1)->Unit (benchmark::kMillisecond);

    // "Stereo", the Lite edition's whole processor, at every rate and block size.
    for (const auto rate : rates)
        for (const auto block : blockSizes)
            if (! quick || (rate == 48000 && block == 512) || (rate == 192000 && block == 32))
                registerProcessor ("processor/lite", Edition::lite(), 0, rate, block);

    // The binaural processor of every catalogue layout at 48 kHz / 128, zita-convolver on the same S x 2 matrix.
    for (const auto layoutId : Edition::full().getLayoutIds())
        if (! quick || getSpeakerLayout (layoutId).name == "22.2ch")
            benchmark::RegisterBenchmark ("binaural", binauralProcessor)
                ->Args ({ layoutId, 48000, 128 })
                ->ArgNames ({ "layout", "rate", "block" })
                ->Iterations (1)
                ->Unit (benchmark::kMillisecond);

    // The full edition's whole processor on multichannel buses.
    for (const auto* name : { "5.1ch", "7.1.4ch (Tp 30\xc2\xb0)", "9.1.6ch (Tp 45\xc2\xb0)", "22.2ch" })
    {
        const auto layoutId = findLayout (name);
        const auto isKey = layoutId == findLayout ("22.2ch") || layoutId == findLayout ("7.1.4ch (Tp 30\xc2\xb0)");

        for (const auto block : { 128, 512 })
            if (! quick || (isKey && block == 128))
                registerProcessor ("processor/full", Edition::full(), layoutId, 48000, block);
    }

    if (! quick)
        registerProcessor ("processor/full", Edition::full(), findLayout ("7.1.4ch (Tp 30\xc2\xb0)"), 96000, 64);

    // Prepared for a large block, called with fewer samples: "Stereo" (Lite) and "22.2ch" (full edition).
    for (const auto* edition : { &Edition::lite(), &Edition::full() })
        for (const auto rate : { 48000, 192000 })
            for (const auto block : calledBlocks)
                if (! quick || (rate == 192000 && block == 32))
                    benchmark::RegisterBenchmark ("processor/announced", announcedAndCalled, edition)
                        ->Args ({ edition->isFull() ? findLayout ("22.2ch") : 0, rate, announcedBlock, block })
                        ->ArgNames ({ "layout", "rate", "announced", "block" })
                        ->Iterations (1)
                        ->Unit (benchmark::kMillisecond);

    // Silent feeds: "22.2ch" with 6 of its 24 channels carrying signal, "7.1.4ch" with one loudspeaker soloed.
    for (const auto& [name, carrying] : { std::pair ("22.2ch", 6), std::pair ("7.1.4ch (Tp 30\xc2\xb0)", 0) })
        benchmark::RegisterBenchmark ("processor/partial", partialRender)
            ->Args ({ findLayout (name), 48000, 128, carrying })
            ->ArgNames ({ "layout", "rate", "block", "carrying" })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
}

} // namespace korvane::bench
