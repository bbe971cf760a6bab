/*
 * Test helpers that write an AudioBuffer to a 32-bit WAV file and read a WAV file back into a
 * buffer along with its sample rate. Each call builds its own WavAudioFormat, so the two functions
 * share no state.
 */
#include "support/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace korvane::test
{
bool writeWav (const juce::File& file,
               const juce::AudioBuffer<float>& audio,
               double sampleRate,
               const juce::AudioChannelSet& channels)
{
    // JUCE's file output stream appends to an existing file, so the old file is removed first and
    // the WAV is written from the start.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    // A channel set whose size differs from the buffer's channel count, such as the empty default
    // set, is replaced by that many discrete channels.
    const auto layout = channels.size() == audio.getNumChannels()
        ? channels
        : juce::AudioChannelSet::discreteChannels (audio.getNumChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, layout, 32, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer owns the stream only once it has been created. The stream is released only here,
    // after that succeeds, so it is not leaked when creation fails.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // Passing true lets the reader delete the released stream if it cannot parse it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace korvane::test
