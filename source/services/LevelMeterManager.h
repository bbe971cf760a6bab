#pragma once

#include "IOLevelProviderInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane
{

class IAudioStateProvider;
class IProcessorStateProvider;
class LevelAnalyzer;

/** Measures the plug-in's input (one channel per loudspeaker of the selected layout) and output (two
    channels), and reconfigures the input side when "Channel Config" changes.

    Threading: measureInput and measureOutput on the audio thread; they only try the reconfiguration lock and
    skip a block rather than wait. Level reads on the message thread. A change of "Channel Config", on any
    thread, only raises a flag; the message thread reconfigures. reconfigure runs on the message thread or
    the thread that prepares the processor (with the message thread locked); it holds the reconfiguration
    lock and each analyser's own lock while the rings are replaced.
*/
class LevelMeterManager final : public juce::AudioProcessorValueTreeState::Listener, public IOLevelProviderInterface
{
public:
    /** The input meters show the loudspeakers of the selected layout, each fed by the channel of the audio state's
        input bus that feeds it in the rendering (getSpeakerChannels).
    */
    LevelMeterManager (IProcessorStateProvider& parameters, IAudioStateProvider& audioState);
    ~LevelMeterManager() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double sampleRate, int numInputChannels, int numOutputChannels);
    void reconfigure();

    /** [audio thread] */
    void measureInput (const juce::AudioBuffer<float>& block) noexcept;

    /** [audio thread] */
    void measureOutput (const juce::AudioBuffer<float>& block) noexcept;

    void getInputLevels (juce::Array<float>& levels) override;
    void getOutputLevels (juce::Array<float>& levels) override;
    void readInputLevels (juce::Array<float>& levels) override;
    void readOutputLevels (juce::Array<float>& levels) override;

    /** For tests: the analysers' timers run one tick now. */
    void analyseNow();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterManager)
};

} // namespace korvane
