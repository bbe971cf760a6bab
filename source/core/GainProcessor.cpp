/*
 * Scales each block by a gain that moves linearly to the latest target over rampLength samples and
 * then stays there.
 */
#include "GainProcessor.h"

namespace korvane
{

GainProcessor::GainProcessor() = default;
GainProcessor::~GainProcessor() = default;

const juce::String GainProcessor::getName() const
{
    return "Gain";
}

void GainProcessor::prepareToPlay (double sampleRate, int)
{
    // A ramp under way continues from where it is, at the new rate: a preparation never makes the level jump.
    rampLength = juce::jmax (1, juce::roundToInt (sampleRate * rampSeconds));
    // If the target equals the current gain, no ramp remains; otherwise a full ramp of the new
    // length restarts from the current gain, for example 1440 samples at 48 kHz.
    const auto target = targetGain;
    targetGain = currentGain;
    remaining = 0;
    setTargetGain (target);
}

void GainProcessor::setTargetGain (float newTargetGain) noexcept
{
    // Setting the same target again does not restart the ramp.
    if (newTargetGain == targetGain)
        return;

    targetGain = newTargetGain;
    remaining = rampLength;
    step = (targetGain - currentGain) / (float) rampLength;
}

float GainProcessor::advance (int numSamples) noexcept
{
    if (numSamples >= remaining)
    {
        remaining = 0;
        currentGain = targetGain;
    }
    else
    {
        remaining -= numSamples;
        // Derived from the target instead of accumulated, so the ramp ends exactly on it; for
        // example, going from 0 to 1 over 1323 samples gives 1 - 811/1323 ≈ 0.387 after 512
        // samples.
        currentGain = targetGain - step * (float) remaining;
    }

    return currentGain;
}

void GainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    if (remaining == 0)
    {
        buffer.applyGain (currentGain);
        return;
    }

    // Linear until the target is reached, constant after.
    const auto rampSamples = juce::jmin (numSamples, remaining);
    const auto startGain = currentGain;
    const auto endGain = advance (rampSamples);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        buffer.applyGainRamp (channel, 0, rampSamples, startGain, endGain);

        if (rampSamples < numSamples)
            buffer.applyGain (channel, rampSamples, numSamples - rampSamples, endGain);
    }
}

} // namespace korvane
