#pragma once

#include "rendering/ImpulseResponseLibrary.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace korvane::test
{

/** Decodes embedded responses for tests. */
class ResponseFiles
{
public:
    /** The stereo response (left ear, right ear) of a list entry, at its stored 192 kHz. */
    static juce::AudioBuffer<float> decode (const ImpulseResponseResource& resource);

    /** The mean squared magnitude of a response's transfer function over the band [low, high) Hz. */
    static double bandPower (const float* samples, int numSamples, double sampleRate, double low, double high);
};

} // namespace korvane::test
