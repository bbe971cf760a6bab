/*
 * Gives a master gain that ramps linearly. gainForDecibels turns a decibel value into a linear
 * target, and setTargetGain starts a ramp of rampLength samples toward it. process applies the
 * ramped part of a block and then a constant gain. advance recomputes the current gain from the
 * target and the samples remaining, so no rounding error builds up across blocks.
 */
#include "GainProcessor.h"

namespace korvane
{
namespace
{
// Values at or below this give 0.0; above it the gain is 10^(dB/20), capped at 2.0 (so +12 dB,
// about 3.98, becomes 2.0).
constexpr float silentBelowDb = -47.99f;
constexpr float maximumGain = 2.0f;
} // namespace

float GainProcessor::gainForDecibels (float decibels) noexcept
{
    if (decibels > silentBelowDb)
        return juce::jlimit (0.0f, maximumGain, std::pow (10.0f, decibels * 0.05f));

    return 0.0f;
}

void GainProcessor::prepare (double sampleRate) noexcept
{
    // A ramp under way goes on from where it is, at the new rate: a preparation never makes the level jump.
    rampLength = juce::jmax (1, juce::roundToInt (sampleRate * rampSeconds));
    const auto target = targetGain;
    // Re-applying the saved target restarts a full ramp from the gain reached; if the gain already
    // equals the target, nothing ramps.
    targetGain = currentGain;
    remaining = 0;
    setTargetGain (target);
}

void GainProcessor::setTargetGain (float newTargetGain) noexcept
{
    // The same target leaves a ramp under way untouched.
    if (newTargetGain == targetGain)
        return;

    targetGain = newTargetGain;
    remaining = rampLength;
    step = (targetGain - currentGain) / (float) rampLength;
}

void GainProcessor::setCurrentAndTargetGain (float gain) noexcept
{
    currentGain = targetGain = gain;
    remaining = 0;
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
        // For example, with 1323 remaining, advancing 512 leaves 811, so the gain is target - step
        // * 811 and lands exactly on the target at zero.
        currentGain = targetGain - step * (float) remaining;
    }

    return currentGain;
}

void GainProcessor::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (remaining == 0)
    {
        // A gain of exactly 1.0 leaves the buffer untouched.
        if (currentGain != 1.0f)
            for (int channel = 0; channel < numChannels; ++channel)
                buffer.applyGain (channel, 0, numSamples, currentGain);

        return;
    }

    // Linear until the target is reached, constant after.
    const auto rampSamples = juce::jmin (numSamples, remaining);
    const auto startGain = currentGain;
    const auto endGain = advance (rampSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        buffer.applyGainRamp (channel, 0, rampSamples, startGain, endGain);

        if (rampSamples < numSamples && endGain != 1.0f)
            buffer.applyGain (channel, rampSamples, numSamples - rampSamples, endGain);
    }
}

} // namespace korvane
