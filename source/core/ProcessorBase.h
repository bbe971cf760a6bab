#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

/** The neutral base of every internal processor of the rendering chain: a juce::AudioProcessor that answers
    everything a subclass does not override with a neutral value and processes a block by leaving it as it is.

    It declares one stereo input bus "Input" and one stereo output bus "Output", both disabled: every user
    enables the buses and sets the layout it needs before preparing the processor.
*/
class ProcessorBase : public juce::AudioProcessor
{
public:
    ProcessorBase();
    ~ProcessorBase() override;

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

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorBase)
};

} // namespace korvane
