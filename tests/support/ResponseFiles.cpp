#include "ResponseFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

namespace korvane::test
{

juce::AudioBuffer<float> ResponseFiles::decode (const ImpulseResponseResource& resource)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

double ResponseFiles::bandPower (const float* samples, int numSamples, double sampleRate, double low, double high)
{
    const auto order = juce::jmax (1, (int) std::ceil (std::log2 ((double) numSamples)));
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::copy (samples, samples + numSamples, data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    double power = 0.0;
    int count = 0;

    for (int bin = 1; bin <= size / 2; ++bin)
    {
        const auto frequency = bin * sampleRate / size;

        if (frequency >= low && frequency < high)
        {
            power += (double) data[(size_t) bin] * data[(size_t) bin];
            ++count;
        }
    }

    return count > 0 ? power / count : 0.0;
}

} // namespace korvane::test
