/*
 * Command-line tool that writes the demonstration signal at 48 kHz to the WAV path given as its
 * only argument, printing the full path on success. A wrong argument count exits with 2; failure
 * to create or write the file exits with 1.
 */
#include "DemoSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tarn-demo-signal OUTPUT.wav\n"
                     "Writes the 48 kHz stereo demonstration signal (pink noise left, right and both; a melody\n"
                     "moving from left to right; clicks) as a 32-bit float WAV file.\n";
        return 2;
    }

    constexpr double sampleRate = 48000.0;
    const auto signal = korvane::DemoSignal::create (sampleRate);
    // A relative argument is resolved against the working directory; an absolute one is used as it
    // is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    // The old file is removed first, because a JUCE file output stream appends to an existing
    // file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0) : nullptr);

    if (writer == nullptr)
    {
        std::cerr << "tarn-demo-signal: cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }

    // Released only once a writer exists, since the writer then owns the stream. Without a writer,
    // the unique_ptr still frees it on return.
    stream.release();

    if (! writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()))
    {
        std::cerr << "tarn-demo-signal: write error in " << file.getFullPathName() << std::endl;
        return 1;
    }

    // The writer is destroyed after this, which finishes the file.
    std::cout << file.getFullPathName() << std::endl;
    return 0;
}
