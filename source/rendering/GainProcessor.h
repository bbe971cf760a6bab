#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace korvane
{

/** The master gain: moves linearly from its current gain to the latest target over rampSeconds, whatever the
    block size, so that even a jump across the whole range (silence to +12 dB) does not click.

    A new gain starts where setCurrentAndTargetGain puts it (silent until then).
    Threading: setTargetGain and process on the audio thread; prepare and setCurrentAndTargetGain while not
    processing. Nothing here allocates or locks.
*/
class GainProcessor
{
public:
    /** Sets the ramp length for that rate; a ramp under way goes on from the gain reached. */
    void prepare (double sampleRate) noexcept;

    /** The linear gain to move to; a new target restarts the ramp from the current gain. */
    void setTargetGain (float newTargetGain) noexcept;

    /** Jumps to that gain, without a ramp. */
    void setCurrentAndTargetGain (float gain) noexcept;

    /** Applies the gain to the first numChannels channels of the buffer over numSamples samples. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    float getCurrentGain() const noexcept { return currentGain; }

    /** The linear gain for a "Master Gain" value: silent at the bottom of the range, at most 2.0 (+6 dB). */
    static float gainForDecibels (float decibels) noexcept;

    static constexpr double rampSeconds = 0.03;

private:
    /** Advances the ramp by numSamples and returns the gain reached. */
    float advance (int numSamples) noexcept;

    int rampLength = 1323; // rampSeconds at 44.1 kHz until prepared
    float currentGain = 0.0f;
    float targetGain = 0.0f;
    float step = 0.0f;
    int remaining = 0;
};

} // namespace korvane
