#pragma once

#include "core/ApvtsManager.h"
#include "services/IAudioStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane::test
{

/** A juce::AudioProcessor that only owns parameters: what the plug-in's ApvtsManager needs to hang its
    parameters on when a test looks at the parts that read them without the whole processor.
*/
class BareProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A host processor that carries the plug-in's three parameters and nothing else, for testing the parts
    that read them (rendering chain, graceful update, constrainer, views).
*/
class ParameterHost final : public BareProcessor
{
public:
    explicit ParameterHost (const Edition& edition = Edition::lite())
        : parameters (*this, edition)
    {
    }

    ApvtsManager parameters;
};

/** An audio state whose input bus the test sets; the output bus is stereo. */
class FakeAudioState final : public IAudioStateProvider
{
public:
    FakeAudioState() { setInputBus (juce::AudioChannelSet::stereo()); }

    double getSampleRate() const override { return 48000.0; }
    int getBlockSize() const override { return 512; }
    juce::AudioProcessor::BusesLayout getBusesLayout() const override { return layout; }

    /** A bus of that many channels (JUCE's canonical set for the count); none for 0. */
    void setInputChannels (int channels)
    {
        setInputBus (channels > 0 ? juce::AudioChannelSet::canonicalChannelSet (channels) : juce::AudioChannelSet());
    }

    void setInputBus (const juce::AudioChannelSet& bus)
    {
        layout = {};

        if (! bus.isDisabled())
            layout.inputBuses.add (bus);

        layout.outputBuses.add (juce::AudioChannelSet::stereo());
    }

    juce::AudioProcessor::BusesLayout layout;
};

} // namespace korvane::test
