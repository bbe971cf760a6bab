#pragma once

#include "ProcessorBase.h"

namespace korvane
{

/** The master gain node: applies a gain that moves linearly across a block from the previous block's gain
    to the target set for this block.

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

    /** The linear gain to reach at the end of the next block. */
    void setTargetGain (float newTargetGain) noexcept { targetGain = newTargetGain; }

private:
    float previousGain = 0.0f;
    float targetGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};

} // namespace korvane
