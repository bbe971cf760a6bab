#pragma once

#include "core/ApvtsManager.h"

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
    ParameterHost()
        : parameters (*this)
    {
    }

    ApvtsManager parameters;
};

} // namespace korvane::test
