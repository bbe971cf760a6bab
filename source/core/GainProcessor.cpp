#include "GainProcessor.h"

namespace korvane
{

GainProcessor::GainProcessor() = default;
GainProcessor::~GainProcessor() = default;

const juce::String GainProcessor::getName() const
{
    return "Gain";
}

void GainProcessor::prepareToPlay (double, int)
{
    previousGain = targetGain;
}

void GainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (targetGain != previousGain)
    {
        buffer.applyGainRamp (0, buffer.getNumSamples(), previousGain, targetGain);
        previousGain = targetGain;
    }
    else
    {
        buffer.applyGain (previousGain);
    }
}

} // namespace korvane
