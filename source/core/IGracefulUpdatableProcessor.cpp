/*
 * Runs a click-free replacement cycle in three states. requestUpdate moves the state from Running
 * to FadingOut and starts a 5 ms poll on the message thread. On each block, process ramps a gain
 * in decibels towards -48 dB; once the gain is near there, it switches the state to AwaitingUpdate
 * and clears the output. The poll then posts an async update, which calls performUpdate. The
 * subclass ends the cycle with finishUpdate, and process then ramps back to 0 dB.
 */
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
    // At or below -48 dB the gain is exactly 0, not about 0.004, so a finished fade-out is true
    // silence; -20 dB gives 10^-1 = 0.1.
    return decibels > silentDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}
} // namespace

IGracefulUpdatableProcessor::IGracefulUpdatableProcessor()
{
    gainDb.setCurrentAndTargetValue (unityDb);
}

IGracefulUpdatableProcessor::~IGracefulUpdatableProcessor()
{
    // Both callbacks are stopped first, so neither a poll nor performUpdate runs while the object
    // is being destroyed.
    fadeOutWatcher.stop();
    cancelPendingUpdate();
}

void IGracefulUpdatableProcessor::prepare (double newSampleRate, int newMaximumBlockSize)
{
    sampleRate = newSampleRate;
    maximumBlockSize = newMaximumBlockSize;

    // A fade under way goes on from the level it has reached (at the new rate): the level never jumps.
    const auto current = gainDb.getCurrentValue();
    const auto target = gainDb.getTargetValue();
    gainDb.reset (sampleRate, fadeSeconds);
    gainDb.setCurrentAndTargetValue (current);
    gainDb.setTargetValue (target);

    prepareInner (sampleRate, maximumBlockSize);
}

void IGracefulUpdatableProcessor::release()
{
    releaseInner();
}

bool IGracefulUpdatableProcessor::isAwaitingUpdate() const noexcept
{
    return state.load() == AwaitingUpdate;
}

int IGracefulUpdatableProcessor::getFadeLengthInSamples() const noexcept
{
    // At 48000 Hz the fade is 2400 samples.
    return (int) std::floor (sampleRate * fadeSeconds);
}

void IGracefulUpdatableProcessor::fadeStep (float targetDb, juce::AudioBuffer<float>& buffer) noexcept
{
    // The gain is read before and after skipping the block's samples, which gives one ramp across
    // the block. For example, 0 to -48 dB over 2400 samples moves 9.6 dB in a 480-sample block.
    const auto startGain = decibelsToGain (gainDb.getCurrentValue());
    gainDb.setTargetValue (targetDb);
    gainDb.skip (buffer.getNumSamples());
    const auto endGain = decibelsToGain (gainDb.getCurrentValue());

    processInner (buffer);

    // At steady unity gain the inner output is left untouched.
    if (startGain != 1.0f || endGain != 1.0f)
        buffer.applyGainRamp (0, buffer.getNumSamples(), startGain, endGain);
}

void IGracefulUpdatableProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    switch (state.load())
    {
        case FadingOut:
            fadeStep (silentDb, buffer);

            // The message thread notices the new state and runs the update.
            if (gainDb.getCurrentValue() <= fadedOutDb)
                state.exchange (AwaitingUpdate);

            break;

        // The inner processor is not called while the swap is pending.
        case AwaitingUpdate: buffer.clear(); break;

        case Running:
        default: fadeStep (unityDb, buffer); break;
    }
}

void IGracefulUpdatableProcessor::requestUpdate()
{
    // Only a successful Running to FadingOut exchange starts a cycle, so concurrent requests start
    // just one. On failure, current is reloaded and checked again.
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
    // The timer stops itself and posts the update from the message thread, so the audio thread
    // never posts messages.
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
    // onUpdateCompleted fires only when a cycle was under way; a second call, or one made while
    // Running, does nothing.
    if (state.exchange (Running) != Running)
        onUpdateCompleted();
}

void IGracefulUpdatableProcessor::jumpToRunning()
{
    // The poll and any queued update are dropped first, so a stale performUpdate cannot run after
    // the jump. Then the gain is set to 0 dB, which skips the fade-in.
    fadeOutWatcher.stop();
    cancelPendingUpdate();
    gainDb.setCurrentAndTargetValue (unityDb);
    finishUpdate();
}

} // namespace korvane
