#include "StoredResponses.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace korvane::test
{

const std::map<juce::String, juce::AudioBuffer<float>>& storedResponses()
{
    static const auto responses = []
    {
        std::map<juce::String, juce::AudioBuffer<float>> all;
        juce::WavAudioFormat wav;

        for (const auto& file : juce::File (TARN_RESPONSE_DIR).findChildFiles (juce::File::findFiles, false, "*.wav"))
        {
            std::unique_ptr<juce::AudioFormatReader> reader (
                wav.createReaderFor (file.createInputStream().release(), true));

            if (reader == nullptr)
                continue;

            juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
            all[file.getFileNameWithoutExtension()] = std::move (buffer);
        }

        return all;
    }();

    return responses;
}

double relativeDifference (const juce::AudioBuffer<float>& rendered,
                           int start,
                           const juce::AudioBuffer<float>& stored,
                           int length)
{
    double error = 0.0, energy = 0.0;

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto* actual = rendered.getReadPointer (ear, start);
        const auto* expected = stored.getReadPointer (ear);

        for (int i = 0; i < length; ++i)
        {
            const auto difference = (double) actual[i] - (double) expected[i];
            error += difference * difference;
            energy += (double) expected[i] * (double) expected[i];
        }
    }

    return energy > 0.0 ? std::sqrt (error / energy) : 1.0;
}

juce::String identifyResponse (const juce::AudioBuffer<float>& rendered, int start, double& relativeError)
{
    juce::String best;
    auto bestScreening = 2.0;

    for (const auto& [key, stored] : storedResponses())
        if (const auto screening = relativeDifference (rendered, start, stored, 4096); screening < bestScreening)
        {
            bestScreening = screening;
            best = key;
        }

    const auto& stored = storedResponses().at (best);
    relativeError = relativeDifference (rendered, start, stored, stored.getNumSamples());
    return best;
}

} // namespace korvane::test
