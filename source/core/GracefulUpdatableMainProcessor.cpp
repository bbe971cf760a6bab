#include "GracefulUpdatableMainProcessor.h"

#include "ChainParameters.h"
#include "services/ListenerResponseService.h"

namespace korvane
{

GracefulUpdatableMainProcessor::GracefulUpdatableMainProcessor (const ChainParameters& parametersIn,
                                                                std::unique_ptr<IMainProcessorFactory> chainFactory,
                                                                ListenerResponseService* listener)
    : parameters (parametersIn)
    , factory (std::move (chainFactory))
    , listenerResponses (listener)
    , buildNotifier (std::make_unique<BuildNotifier> (*this))
    , builder (std::make_unique<ChainBuilder> (*factory, [this] { buildNotifier->triggerAsyncUpdate(); }))
{
    startTimer (pollIntervalMs);
}

GracefulUpdatableMainProcessor::~GracefulUpdatableMainProcessor()
{
    stopTimer();
    builder.reset(); // waits for a build under way; nothing is notified after this
    buildNotifier.reset();
}

SpeakerLayoutID GracefulUpdatableMainProcessor::getLayoutId() const noexcept
{
    return mainProcessor != nullptr ? mainProcessor->getSettings().layoutId : -1;
}

ChainSettings GracefulUpdatableMainProcessor::getWantedSettings (bool* isPending) const
{
    ChainSettings wanted{ parameters.getLayoutId(), getSampleRate(), getMaximumBlockSize(), inputBus, nullptr };

    if (isPending != nullptr)
        *isPending = false;

    if (listenerResponses != nullptr && wanted.isValid())
    {
        const auto responses = listenerResponses->getResponses (wanted.layoutId, wanted.sampleRate);
        wanted.responses = responses.set;

        if (isPending != nullptr)
            *isPending = responses.state == ListenerResponseService::Responses::State::pending;
    }

    return wanted;
}

void GracefulUpdatableMainProcessor::prepareInner (double, int)
{
    const auto wanted = getWantedSettings();

    // Chains built or being built for other settings are of no use any more.
    if (pendingProcessor != nullptr && pendingProcessor->getSettings() != wanted)
        pendingProcessor.reset();

    if (requested != wanted)
        requested = {};

    if (mainProcessor != nullptr && mainProcessor->getSettings() == wanted)
        return;

    if (! wanted.isValid())
        return;

    try
    {
        mainProcessor = factory->createMainProcessor (wanted);
    }
    catch (const std::exception&)
    {
        // The previous chain (if any) plays on, safely if not at this rate; the poll tries again.
        retryAfter = juce::Time::getMillisecondCounter() + (juce::uint32) retryDelayMs;
        return;
    }

    // The host does not process while it prepares: the new chain renders from the next block on, at full level.
    // A build of the same settings still under way, or waiting for its swap, is of no use any more: taking it
    // later would fade out and back in for nothing.
    pendingProcessor.reset();
    requested = {};
    jumpToRunning();
}

void GracefulUpdatableMainProcessor::reset() noexcept
{
    // Hosts call this from their processing thread (JUCE's VST3 wrapper from setProcessing), possibly while the
    // message thread swaps the chains: the chain is only ever touched where the audio thread may touch it.
    resetPending.store (true);
}

void GracefulUpdatableMainProcessor::processInner (juce::AudioBuffer<float>& buffer) noexcept
{
    if (mainProcessor == nullptr)
        return;

    if (resetPending.exchange (false))
        mainProcessor->reset();

    mainProcessor->process (buffer);
}

void GracefulUpdatableMainProcessor::timerCallback()
{
    bool isPending = false;
    const auto wanted = getWantedSettings (&isPending);

    // The listener's responses for this layout and rate are being made: the running chain plays on.
    if (! wanted.isValid() || isPending)
        return;

    const auto isRunning = mainProcessor != nullptr && mainProcessor->getSettings() == wanted;
    const auto isWaiting = pendingProcessor != nullptr && pendingProcessor->getSettings() == wanted;

    if (isRunning || isWaiting || requested == wanted)
        return;

    if ((juce::int32) (juce::Time::getMillisecondCounter() - retryAfter) < 0)
        return;

    requested = wanted;
    builder->request (wanted);
}

void GracefulUpdatableMainProcessor::takeFinishedBuild()
{
    auto result = builder->takeResult();

    if (! result.has_value() || result->settings != requested)
        return; // superseded by a newer request or a preparation

    requested = {};

    if (result->chain == nullptr)
    {
        retryAfter = juce::Time::getMillisecondCounter() + (juce::uint32) retryDelayMs;
        return;
    }

    if (result->settings != getWantedSettings())
        return; // the layout changed again meanwhile; the poll asks for the newest

    if (mainProcessor != nullptr && mainProcessor->getSettings() == result->settings)
        return; // a preparation built it meanwhile

    pendingProcessor = std::move (result->chain);
    requestUpdate();
}

void GracefulUpdatableMainProcessor::performUpdate()
{
    // The audio thread is silent and does not touch the chain: swap, and destroy the old chain here. A chain
    // for a layout no longer chosen (the user went back meanwhile) is dropped, and the running one fades back in.
    if (pendingProcessor != nullptr && pendingProcessor->getSettings() == getWantedSettings())
        mainProcessor = std::move (pendingProcessor);

    pendingProcessor.reset();
    finishUpdate();
}

} // namespace korvane
