#include "GracefulUpdatableMainProcessor.h"

#include "ParameterIds.h"
#include "rendering/SpeakerLayoutCatalogue.h"

namespace korvane
{
namespace
{
bool haveSameBuses (const juce::AudioProcessor& a, const juce::AudioProcessor& b)
{
    const auto layoutA = a.getBusesLayout();
    const auto layoutB = b.getBusesLayout();
    return layoutA.inputBuses == layoutB.inputBuses && layoutA.outputBuses == layoutB.outputBuses;
}
} // namespace

GracefulUpdatableMainProcessor::GracefulUpdatableMainProcessor (juce::AudioProcessor& host,
                                                                SpeakerActivityManager* activityManager,
                                                                std::unique_ptr<IMainProcessorFactory> chainFactory)
    : hostProcessor (host)
    , speakerActivityManager (activityManager)
    , factory (std::move (chainFactory))
{
    const auto& parameters = hostProcessor.getParameters();

    if (parameters.size() > ParameterIds::channelConfigIndex)
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters[ParameterIds::channelConfigIndex]))
            if (choice->getParameterID() == ParameterIds::channelConfig)
                channelConfigParameter = choice;

    startTimer (pollIntervalMs);
}

GracefulUpdatableMainProcessor::~GracefulUpdatableMainProcessor()
{
    stopTimer();
    settleTimer.stop();
    cancelPendingUpdate();
}

void GracefulUpdatableMainProcessor::timerCallback()
{
    if (channelConfigParameter == nullptr)
        return;

    const auto index = channelConfigParameter->getIndex();
    const auto name = juce::isPositiveAndBelow (index, channelConfigParameter->choices.size())
        ? channelConfigParameter->choices[index]
        : juce::String();
    const auto newLayoutId = getSpeakerLayoutByName (name).id;

    if (newLayoutId != layoutId)
    {
        layoutId = newLayoutId;
        requestUpdate();
    }
}

void GracefulUpdatableMainProcessor::performUpdate()
{
    settleTimer.stop();
    pendingProcessor.reset();

    // A chain is only ever built for a prepared rate and block size; until then the poll asks again.
    if (getSampleRate() <= 0.0 || getBlockSize() <= 0)
    {
        layoutId = runningLayoutId;
        finishUpdate();
        return;
    }

    std::unique_ptr<IMainProcessor> chain;

    try
    {
        chain = factory->createMainProcessor (hostProcessor,
                                              speakerActivityManager,
                                              hostProcessor.getBusesLayout(),
                                              layoutId);
        chain->setBusesLayout (getBusesLayout());
        chain->prepareToPlay (getSampleRate(), getBlockSize());
    }
    catch (const std::exception&)
    {
        // No chain could be built this time: the previous one fades back in, and the next poll tries again.
        layoutId = runningLayoutId;
        finishUpdate();
        return;
    }

    pendingProcessor = std::move (chain);
    pendingLayoutId = layoutId;

    if (! settlePendingChain (false))
        settleTimer.start();
}

bool GracefulUpdatableMainProcessor::settlePendingChain (bool timedOut)
{
    if (pendingProcessor == nullptr)
        return true;

    // A layout picked while the chain was settling: build that one instead (the output is silent meanwhile).
    if (pendingLayoutId != layoutId)
    {
        performUpdate();
        return true;
    }

    if (! pendingProcessor->settleEngines() && ! timedOut)
        return false;

    swapInPendingChain();
    return true;
}

void GracefulUpdatableMainProcessor::swapInPendingChain()
{
    mainProcessor = std::move (pendingProcessor); // the previous chain is destroyed here, on the message thread
    runningLayoutId = pendingLayoutId;
    isMainProcessorReady.exchange (true);
    finishUpdate();
}

void GracefulUpdatableMainProcessor::SettleTimer::start()
{
    startTime = juce::Time::getMillisecondCounter();
    startTimer (settleIntervalMs);
}

void GracefulUpdatableMainProcessor::SettleTimer::timerCallback()
{
    stopTimer();
    const auto timedOut = juce::Time::getMillisecondCounter() - startTime >= (juce::uint32) settleTimeoutMs;

    if (! owner.settlePendingChain (timedOut))
        startTimer (settleIntervalMs);
}

void GracefulUpdatableMainProcessor::prepareInner (double sampleRate, int maximumBlockSize)
{
    // A chain still settling was prepared for the previous settings: build it again for these.
    if (pendingProcessor != nullptr)
    {
        settleTimer.stop();
        pendingProcessor.reset();
        triggerAsyncUpdate();
    }

    if (mainProcessor == nullptr)
        return;

    isMainProcessorReady.exchange (haveSameBuses (*this, *mainProcessor));
    mainProcessor->prepareToPlay (sampleRate, maximumBlockSize);
}

void GracefulUpdatableMainProcessor::processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (mainProcessor != nullptr && isMainProcessorReady.load())
        mainProcessor->processBlock (buffer, midi);
}

void GracefulUpdatableMainProcessor::releaseInner()
{
    if (mainProcessor != nullptr)
        mainProcessor->releaseResources();
}

} // namespace korvane
