#include "MainProcessor.h"

#include "ChainParameters.h"
#include "services/SpeakerActivityManager.h"

namespace korvane
{

MainProcessor::MainProcessor (const ChainSettings& settingsIn,
                              const ChainParameters& parametersIn,
                              SpeakerActivityManager* activityManager)
    : settings (settingsIn)
    , parameters (parametersIn)
    , speakerActivityManager (activityManager)
    , binaural (settings.layoutId, settings.sampleRate, settings.maximumBlockSize)
    , dry (2, juce::jmax (1, settings.maximumBlockSize))
    , feeds ((size_t) binaural.getNumSpeakers(), nullptr)
{
    gain.prepare (settings.sampleRate);
    crossfade.prepare (settings.sampleRate);
    reset();
}

MainProcessor::~MainProcessor() = default;

void MainProcessor::reset() noexcept
{
    gain.setCurrentAndTargetGain (GainProcessor::gainForDecibels (parameters.getMasterGainDb()));
    crossfade.jumpTo (parameters.isTarnOn());
    binaural.reset();
}

void MainProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // A block longer than the chain was built for is rendered in pieces of that size.
    const auto maximum = dry.getNumSamples();

    for (int start = 0; start < buffer.getNumSamples(); start += maximum)
        processPiece (buffer, start, juce::jmin (maximum, buffer.getNumSamples() - start));
}

void MainProcessor::processPiece (juce::AudioBuffer<float>& whole, int start, int numSamples) noexcept
{
    if (whole.getNumChannels() < 2 || numSamples <= 0)
        return;

    juce::AudioBuffer<float> buffer (whole.getArrayOfWritePointers(), whole.getNumChannels(), start, numSamples);
    const auto numSpeakers = binaural.getNumSpeakers();
    const auto numFeeds = juce::jmin (numSpeakers, buffer.getNumChannels());

    for (int channel = numSpeakers; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    gain.setTargetGain (GainProcessor::gainForDecibels (parameters.getMasterGainDb()));
    gain.process (buffer, numFeeds, numSamples);

    if (speakerActivityManager != nullptr)
    {
        // Every speaker's fade advances, also that of a speaker the host's bus has no channel for.
        const auto activities = speakerActivityManager->getSpeakerActivities (settings.layoutId);

        for (size_t i = 0; i < activities.size(); ++i)
        {
            const auto ramp = speakerActivityManager->nextGainRamp (activities[i], settings.sampleRate, numSamples);

            if ((int) i < numFeeds)
                buffer.applyGainRamp ((int) i, 0, numSamples, ramp.startGain, ramp.endGain);
        }
    }

    for (int channel = 0; channel < 2; ++channel)
        dry.copyFrom (channel, 0, buffer, channel, 0, numSamples);

    for (int i = 0; i < numSpeakers; ++i)
        feeds[(size_t) i] = i < numFeeds ? buffer.getReadPointer (i) : nullptr;

    binaural.process (feeds.data(), buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    crossfade.setOn (parameters.isTarnOn());
    crossfade.process (dry.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), 2, numSamples);
}

} // namespace korvane
