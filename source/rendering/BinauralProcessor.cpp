#include "BinauralProcessor.h"

#include "ConvolutionPartitioning.h"
#include "ImpulseResponseLibrary.h"

#include <algorithm>

namespace korvane
{
namespace
{
constexpr double storedResponseRate = 192000.0;
constexpr int storedResponseLength = 32768;

/** How long JUCE's convolution crossfades from its previous response to a newly installed one. */
constexpr double engineCrossfadeSeconds = 0.05;

int getResponseLengthAtRate (double sampleRate)
{
    return juce::roundToInt (juce::jmax (1.0, storedResponseLength / (storedResponseRate / sampleRate)));
}
} // namespace

BinauralProcessor::BinauralProcessor (SpeakerLayoutID id)
    : layoutId (id)
{
}

BinauralProcessor::~BinauralProcessor() = default;

const juce::String BinauralProcessor::getName() const
{
    return "BinauralProcessor";
}

void BinauralProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto preparedSize = juce::jmax (1, maximumBlockSize);

    if (stereoBuffer.getNumChannels() != 2 || stereoBuffer.getNumSamples() != preparedSize)
        stereoBuffer.setSize (2, preparedSize);

    if (monoScratch.getNumChannels() != 1 || monoScratch.getNumSamples() != preparedSize)
        monoScratch.setSize (1, preparedSize);

    silence.setSize (1, preparedSize);
    silence.clear();

    const auto chosenHeadSize =
        ConvolutionPartitioning::chooseHeadSize (sampleRate, preparedSize, getResponseLengthAtRate (sampleRate));

    // Throws for an invalid layout, leaving the previous engines in place.
    auto newEngines = createConvolutionEngines (layoutId, sampleRate, preparedSize, { chosenHeadSize });
    engines = std::move (newEngines);
    headSize = chosenHeadSize;
    preparedSampleRate = sampleRate;
    samplesSinceLoaded = -1;
    settled = false;

    mixer.setWetLatency (engines.empty() ? 0.0f : (float) engines.front()->getLatency());
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    mixer.prepare ({ sampleRate, (juce::uint32) preparedSize, 2 });
}

void BinauralProcessor::releaseResources()
{
    reset();
}

void BinauralProcessor::reset()
{
    engines.clear();
    settled = false;
    samplesSinceLoaded = -1;
}

void BinauralProcessor::setBypassed (bool shouldBeBypassed) noexcept
{
    bypassed.store (shouldBeBypassed);
}

void BinauralProcessor::runSilence (juce::dsp::Convolution& engine, int numSamples)
{
    const auto preparedSize = silence.getNumSamples();

    for (int done = 0; done < numSamples; done += preparedSize)
    {
        const auto length = (size_t) juce::jmin (preparedSize, numSamples - done);
        juce::dsp::AudioBlock<float> in (silence);
        juce::dsp::AudioBlock<float> out (monoScratch);
        auto input = in.getSubBlock (0, length);
        auto output = out.getSubBlock (0, length);
        engine.process (juce::dsp::ProcessContextNonReplacing<float> (input, output));
    }
}

bool BinauralProcessor::settleEngines()
{
    if (settled || engines.empty() || silence.getNumSamples() == 0)
        return settled || engines.empty();

    const auto preparedSize = silence.getNumSamples();

    for (auto& engine : engines)
        runSilence (*engine, preparedSize);

    // An engine starts with a placeholder response (a one-sample impulse, resampled to the host rate as if it
    // were recorded at 44.1 kHz) and installs the loaded one later; only that one has the response's length.
    const auto loadedLength = getResponseLengthAtRate (preparedSampleRate);
    const auto allLoaded =
        std::all_of (engines.begin(),
                     engines.end(),
                     [loadedLength] (const auto& engine) { return engine->getCurrentIRSize() == loadedLength; });

    if (! allLoaded)
        return false;

    if (samplesSinceLoaded < 0)
        samplesSinceLoaded = 0;
    else
        samplesSinceLoaded += preparedSize;

    const auto crossfadeLength = (int) std::ceil (engineCrossfadeSeconds * preparedSampleRate) + preparedSize;

    if (samplesSinceLoaded < crossfadeLength)
        return false;

    // Every engine computes its tail partition in the callback in which it fills; offset their phases so
    // that no callback computes more than one tail.
    const auto numEngines = (int) engines.size();

    for (int i = 0; i < numEngines; ++i)
        runSilence (*engines[(size_t) i], ConvolutionPartitioning::getTailPhaseOffset (headSize, i, numEngines));

    settled = true;
    return true;
}

void BinauralProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto preparedSize = stereoBuffer.getNumSamples();
    const auto numSamples = juce::jmin (preparedSize, buffer.getNumSamples());
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const auto isBypassed = bypassed.load();

    if (preparedSize == 0)
        return;

    const auto numSpeakers = juce::jmin ((int) engines.size() / 2, numInputs);

    for (int channel = numSpeakers; channel < numInputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numSamples == 0)
        return;

    // The mixer's crossfade advances by the samples it is given: exactly those of this block.
    auto stereo = juce::dsp::AudioBlock<float> (stereoBuffer).getSubBlock (0, (size_t) numSamples);
    stereo.clear();

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        stereoBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);

    mixer.pushDrySamples (stereo);
    stereo.clear();

    // The engines are fed at most the prepared number of samples: a longer host block renders its first
    // prepared-size samples only, so that no engine writes past its buffers.
    auto output = juce::dsp::AudioBlock<float> (monoScratch).getSubBlock (0, (size_t) numSamples);

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        auto* channelData = buffer.getWritePointer (speaker);
        const juce::dsp::AudioBlock<float> input (&channelData, 1, (size_t) numSamples);

        for (int ear = 0; ear < 2; ++ear)
        {
            engines[(size_t) (2 * speaker + ear)]->process (
                juce::dsp::ProcessContextNonReplacing<float> (input, output));
            stereoBuffer.addFrom (ear, 0, monoScratch, 0, 0, numSamples);
        }
    }

    mixer.setWetMixProportion (isBypassed ? 0.0f : 1.0f);
    mixer.mixWetSamples (stereo);

    for (int channel = 0; channel < juce::jmin (buffer.getNumChannels(), 2); ++channel)
        buffer.copyFrom (channel, 0, stereoBuffer, channel, 0, numSamples);
}

} // namespace korvane
