#include "LevelMeterManager.h"

#include "IAudioStateProvider.h"
#include "IProcessorStateProvider.h"
#include "LevelAnalyzer.h"
#include "MessageThreadTask.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ParameterIds.h"

namespace korvane
{
namespace
{
constexpr juce::int64 windowMs = 30;
constexpr juce::int64 silenceTimeoutMs = 60;
constexpr int numOutputChannels = 2;
} // namespace

struct LevelMeterManager::Impl
{
    Impl (IProcessorStateProvider& owner, IAudioStateProvider& audio)
        : parameters (&owner)
        , audioState (&audio)
    {
    }

    IProcessorStateProvider* parameters;
    IAudioStateProvider* audioState;
    std::vector<int> speakerChannels; // per input ring, the channel of the bus that feeds it
    std::unique_ptr<MessageThreadTask> layoutChanges;
    std::unique_ptr<LevelAnalyzer> input;
    std::unique_ptr<LevelAnalyzer> output;
    juce::SpinLock reconfigurationLock;
    double sampleRate = 44100.0;

    void measure (LevelAnalyzer& analyzer, const juce::AudioBuffer<float>& block) noexcept
    {
        const juce::SpinLock::ScopedTryLockType lock (reconfigurationLock);

        if (lock.isLocked())
            analyzer.pushSamples (block);
    }
};

LevelMeterManager::LevelMeterManager (IProcessorStateProvider& apvtsManager, IAudioStateProvider& audioState)
    : impl (std::make_unique<Impl> (apvtsManager, audioState))
{
    impl->layoutChanges = std::make_unique<MessageThreadTask> ([this] { reconfigure(); });
    impl->input = std::make_unique<LevelAnalyzer>();
    impl->output = std::make_unique<LevelAnalyzer>();
    reconfigure();
    apvtsManager.addParameterListener (ParameterIds::channelConfig, this);
}

LevelMeterManager::~LevelMeterManager()
{
    impl->parameters->removeParameterListener (ParameterIds::channelConfig, this);
    impl->output.reset();
    impl->input.reset();
    impl->layoutChanges.reset();
}

void LevelMeterManager::parameterChanged (const juce::String& parameterID, float)
{
    // Hosts may change parameters inside their process call: the rings are rebuilt on the message thread.
    if (parameterID == ParameterIds::channelConfig)
        impl->layoutChanges->request();
}

void LevelMeterManager::prepare (double sampleRate, int, int)
{
    impl->sampleRate = sampleRate;
    reconfigure();
}

void LevelMeterManager::reconfigure()
{
    const auto layoutId = impl->parameters->getSelectedLayoutId();
    const auto& layout = getSpeakerLayout (layoutId);
    const auto buses = impl->audioState->getBusesLayout();
    auto speakerChannels = getSpeakerChannels (layoutId, buses.getMainInputChannelSet());
    const juce::SpinLock::ScopedLockType lock (impl->reconfigurationLock);

    impl->speakerChannels.swap (speakerChannels);
    impl->input->setNumChannels ((int) layout.speakers.size());
    impl->input->setWindow (impl->sampleRate, windowMs, silenceTimeoutMs);
    impl->output->setNumChannels (numOutputChannels);
    impl->output->setWindow (impl->sampleRate, windowMs, silenceTimeoutMs);
}

void LevelMeterManager::measureInput (const juce::AudioBuffer<float>& block) noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (impl->reconfigurationLock);

    if (lock.isLocked())
        impl->input->pushSamples (block, impl->speakerChannels);
}

void LevelMeterManager::measureOutput (const juce::AudioBuffer<float>& block) noexcept
{
    impl->measure (*impl->output, block);
}

void LevelMeterManager::getInputLevels (juce::Array<float>& levels)
{
    impl->input->getLevels (levels);
}

void LevelMeterManager::getOutputLevels (juce::Array<float>& levels)
{
    impl->output->getLevels (levels);
}

void LevelMeterManager::readInputLevels (juce::Array<float>& levels)
{
    getInputLevels (levels);
}

void LevelMeterManager::readOutputLevels (juce::Array<float>& levels)
{
    getOutputLevels (levels);
}

void LevelMeterManager::analyseNow()
{
    impl->input->analyseNow();
    impl->output->analyseNow();
}

} // namespace korvane
