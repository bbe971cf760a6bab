#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace korvane
{

/** A stereo demonstration signal for the renderer, synthesised from scratch (no recorded material):
    pink noise on the left loudspeaker, then on the right, then on both uncorrelated; a short plucked melody
    that moves from left to right; and a few clicks on each side. Deterministic: the same call gives the
    same samples.
*/
class DemoSignal
{
public:
    static juce::AudioBuffer<float> create (double sampleRate);
};

} // namespace korvane
