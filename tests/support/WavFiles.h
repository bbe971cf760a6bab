#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace korvane::test
{
/** Writes a 32-bit float WAV file; a channel set other than mono or stereo goes into its channel mask. Returns
    false when the file cannot be written.
*/
bool writeWav (const juce::File& file,
               const juce::AudioBuffer<float>& audio,
               double sampleRate,
               const juce::AudioChannelSet& channels = {});

/** The samples of a WAV file (empty when it cannot be read), and its rate. */
juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate);
} // namespace korvane::test
