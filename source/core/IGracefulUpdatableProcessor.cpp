#include "IGracefulUpdatableProcessor.h"

namespace korvane
{
namespace
{
constexpr double fadeSeconds = 0.05;
constexpr float silentDb = -48.0f;
constexpr float fadedOutDb = -47.9f;
constexpr float unityDb = 0.0f;

float decibelsToGain (float decibels) noexcept
{
    return decibels > silentDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}
} // namespace

IGracefulUpdatableProcessor::IGracefulUpdatableProcessor()
{
    gainDb.setCurrentAndTargetValue (unityDb);
}

IGracefulUpdatableProcessor::~IGracefulUpdatableProcessor()
{
    fadeOutWatcher.stop();
    cancelPendingUpdate();
}

void IGracefulUpdatableProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);

    // A fade under way goes on from the level it has reached (at the new rate): the level never jumps.
    const auto current = gainDb.getCurrentValue();
    const auto target = gainDb.getTargetValue();
    gainDb.reset (sampleRate, fadeSeconds);
    gainDb.setCurrentAndTargetValue (current);
    gainDb.setTargetValue (target);

    prepareInner (sampleRate, maximumBlockSize);
}

void IGracefulUpdatableProcessor::releaseResources()
{
    releaseInner();
}

bool IGracefulUpdatableProcessor::isAwaitingUpdate() const
{
    return state.load() == AwaitingUpdate;
}

int IGracefulUpdatableProcessor::getFadeLengthInSamples() const
{
    return (int) std::floor (getSampleRate() * fadeSeconds);
}

void IGracefulUpdatableProcessor::fadeStep (float targetDb, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto startGain = decibelsToGain (gainDb.getCurrentValue());
    gainDb.setTargetValue (targetDb);
    gainDb.skip (buffer.getNumSamples());
    const auto endGain = decibelsToGain (gainDb.getCurrentValue());

    processInner (buffer, midi);
    buffer.applyGainRamp (0, buffer.getNumSamples(), startGain, endGain);
}

void IGracefulUpdatableProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    switch (state.load())
    {
        case FadingOut:
            fadeStep (silentDb, buffer, midi);

            // The message thread notices the new state and runs the update.
            if (gainDb.getCurrentValue() <= fadedOutDb)
                state.exchange (AwaitingUpdate);

            break;

        case AwaitingUpdate:
            if (! buffer.hasBeenCleared())
                buffer.clear();

            break;

        case Running:
        default: fadeStep (unityDb, buffer, midi); break;
    }
}

void IGracefulUpdatableProcessor::requestUpdate()
{
    for (;;)
    {
        auto current = state.load();

        if (current == FadingOut || current == AwaitingUpdate)
            return;

        if (state.compare_exchange_strong (current, FadingOut))
        {
            onUpdateRequested();
            fadeOutWatcher.watch();
            return;
        }
    }
}

void IGracefulUpdatableProcessor::FadeOutWatcher::timerCallback()
{
    if (owner.isAwaitingUpdate())
    {
        stopTimer();
        owner.triggerAsyncUpdate();
    }
}

void IGracefulUpdatableProcessor::handleAsyncUpdate()
{
    performUpdate();
}

void IGracefulUpdatableProcessor::finishUpdate()
{
    if (state.exchange (Running) != Running)
        onUpdateCompleted();
}

} // namespace korvane
