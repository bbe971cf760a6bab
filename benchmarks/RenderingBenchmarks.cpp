#include "BenchmarkRegistry.h"
#include "BlockTiming.h"
#include "Workloads.h"
#include "core/GracefulUpdatableMainProcessor.h"
#include "core/MainProcessor.h"
#include "core/PluginProcessor.h"
#include "rendering/BinauralProcessor.h"
#include "rendering/Edition.h"
#include "rendering/SpeakerLayoutCatalogue.h"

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
}

} // namespace korvane::bench
