#include "BinauralProcessor.h"

#include "ConvolutionPartitioning.h"
#include "ImpulseResponseLibrary.h"

#include <algorithm>

namespace korvane
{
namespace
{
/** How long JUCE's convolution crossfades from its previous response to a newly installed one. */
constexpr double engineCrossfadeSeconds = 0.05;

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

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != preparedSize)
        dryBuffer.setSize (2, preparedSize);

    silence.setSize (1, preparedSize);
    silence.clear();

    const auto chosenHeadSize =
        ConvolutionPartitioning::chooseHeadSize (sampleRate, preparedSize, getRenderedResponseLength (sampleRate));

    // Throws for an invalid layout, leaving the previous engines in place.
    auto newEngines = createConvolutionEngines (layoutId, sampleRate, preparedSize, { chosenHeadSize });
    engines = std::move (newEngines);
    headSize = chosenHeadSize;
    preparedSampleRate = sampleRate;
    samplesSinceLoaded = -1;
    settled = false;

    crossfade.prepare (sampleRate);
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

void BinauralProcessor::setBypassedImmediately (bool shouldBeBypassed) noexcept
{
    setBypassed (shouldBeBypassed);
    crossfade.jumpTo (! shouldBeBypassed);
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
    const auto loadedLength = getRenderedResponseLength (preparedSampleRate);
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

    // The dry signal is this block's own first two input channels: the switch never delays anything.
    for (int channel = 0; channel < 2; ++channel)
    {
        if (channel < buffer.getNumChannels())
            dryBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);
        else
            dryBuffer.clear (channel, 0, numSamples);
    }

    stereoBuffer.clear (0, numSamples);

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

    crossfade.setOn (! isBypassed);
    crossfade.process (dryBuffer.getArrayOfReadPointers(), stereoBuffer.getArrayOfWritePointers(), 2, numSamples);

    for (int channel = 0; channel < juce::jmin (buffer.getNumChannels(), 2); ++channel)
        buffer.copyFrom (channel, 0, stereoBuffer, channel, 0, numSamples);
}

} // namespace korvane
