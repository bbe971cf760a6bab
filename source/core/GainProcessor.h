#pragma once

#include "ProcessorBase.h"

namespace korvane
{

/** The master gain node: moves linearly from its current gain to the latest target over rampSeconds, whatever
    the block size, so that even a jump across the whole range (silence to +12 dB) does not click.

    A new node starts silent, so a new chain fades its input in over the first rampSeconds.
    Threading: setTargetGain and processBlock on the audio thread; prepareToPlay while not processing.
*/
class GainProcessor final : public ProcessorBase
{
public:
    GainProcessor();
    ~GainProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

    /** The linear gain to move to; a new target restarts the ramp from the current gain. */
    void setTargetGain (float newTargetGain) noexcept;

    float getCurrentGain() const noexcept { return currentGain; }

    static constexpr double rampSeconds = 0.03;

private:
    /** Advances the ramp by numSamples and returns the gain reached. */
    float advance (int numSamples) noexcept;

    int rampLength = 1323; // rampSeconds at 44.1 kHz until prepared
    float currentGain = 0.0f;
    float targetGain = 0.0f;
    float step = 0.0f;
    int remaining = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};

} // namespace korvane
