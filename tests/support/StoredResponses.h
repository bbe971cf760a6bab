#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

namespace korvane::test
{

/** Every embedded response, by its key ("Ls110", "TpFL45", ...), read from the repository's files as stored:
    192 kHz, left and right ear.
*/
const std::map<juce::String, juce::AudioBuffer<float>>& storedResponses();

/** The relative RMS difference between a rendered pair (from start) and a stored one, over its first samples. */
double relativeDifference (const juce::AudioBuffer<float>& rendered,
                           int start,
                           const juce::AudioBuffer<float>& stored,
                           int length);

/** The stored response that a rendered pair (from start) is closest to, judged by the first few thousand samples,
    which hold the direct sound; relativeError is its difference over the whole response.
*/
juce::String identifyResponse (const juce::AudioBuffer<float>& rendered, int start, double& relativeError);

} // namespace korvane::test
