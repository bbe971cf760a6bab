#include "BlockTimer.h"
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "rendering/BinauralProcessor.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/ProcessorSettling.h"

#include <juce_events/juce_events.h>

namespace korvane::bench
{
namespace
{
const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
const int blockSizes[] = { 32, 64, 128, 512, 2048 };

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
}

/** The whole plug-in processor, hosted in-process, for one offered layout, rate and block size. */
void processorBlock (benchmark::State& state)
{
    const auto layouts = getAvailableSpeakerLayouts();
    const auto& layout = layouts[(size_t) state.range (0)];
    const auto sampleRate = sampleRates[state.range (1)];
    const auto blockSize = (int) state.range (2);

    AudioPluginAudioProcessor processor;
    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, layout.name);
    test::ProcessorSettling::prepare (processor, sampleRate, blockSize);

    if (! test::ProcessorSettling::settle (processor))
    {
        state.SkipWithError ("the processor did not settle");
        return;
    }

    state.SetLabel (layout.name.toStdString());

    juce::Random random (1);
    juce::AudioBuffer<float> source (2, blockSize * 64);
    fillWithNoise (source, random);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    BlockTimer timer (sampleRate, blockSize, (size_t) state.max_iterations);
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, source, channel, position * blockSize, blockSize);

        position = (position + 1) % 64;

        timer.start();
        processor.processBlock (block, midi);
        timer.stop();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    timer.report (state);
    processor.releaseResources();
}

void registerProcessorBenchmarks()
{
    const auto numLayouts = (int) getAvailableSpeakerLayouts().size();

    for (int layout = 0; layout < numLayouts; ++layout)
        for (int rate = 0; rate < (int) std::size (sampleRates); ++rate)
            for (auto blockSize : blockSizes)
                benchmark::RegisterBenchmark ("Processor/processBlock", processorBlock)
                    ->Args ({ layout, rate, blockSize })
                    ->ArgNames ({ "layout", "rate", "block" })
                    ->Iterations (getBlocksToTime (sampleRates[rate], blockSize))
                    ->Unit (benchmark::kMicrosecond);
}

/** The binaural processor alone, for a catalogue layout at 48 kHz / 128: cost against speaker count. */
void binauralLayout (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    const auto layoutId = (SpeakerLayoutID) state.range (0);
    const auto& layout = getSpeakerLayout (layoutId);
    const auto numChannels = juce::jmax (2, (int) layout.speakers.size());

    BinauralProcessor binaural (layoutId);
    binaural.enableAllBuses();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::discreteChannels (numChannels));
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    binaural.setBusesLayout (buses);
    binaural.setRateAndBufferSizeDetails (sampleRate, blockSize);
    binaural.prepareToPlay (sampleRate, blockSize);

    while (! binaural.settleEngines())
        juce::Thread::sleep (1);

    state.SetLabel (layout.name.toStdString() + " (" + std::to_string (layout.speakers.size()) + " speakers)");

    juce::Random random (2);
    juce::AudioBuffer<float> source (numChannels, blockSize * 16);
    fillWithNoise (source, random);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    BlockTimer timer (sampleRate, blockSize, (size_t) state.max_iterations);
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, source, channel, position * blockSize, blockSize);

        position = (position + 1) % 16;

        timer.start();
        binaural.processBlock (block, midi);
        timer.stop();
    }

    timer.report (state);
    state.counters["speakers"] = (double) layout.speakers.size();
}

void registerBinauralBenchmarks()
{
    for (SpeakerLayoutID id = 0; id <= 41; ++id)
        benchmark::RegisterBenchmark ("BinauralProcessor/48k128", binauralLayout)
            ->Arg (id)
            ->ArgName ("layout")
            ->Iterations (4000)
            ->Unit (benchmark::kMicrosecond);
}

[[maybe_unused]] const bool registered = (registerProcessorBenchmarks(), registerBinauralBenchmarks(), true);
} // namespace
} // namespace korvane::bench
