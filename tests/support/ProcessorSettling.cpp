#include "ProcessorSettling.h"

#include "core/GracefulUpdatableMainProcessor.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ParameterIds.h"

#include <juce_events/juce_events.h>

namespace korvane::test
{

bool ProcessorSettling::isRunningCurrentLayout (AudioPluginAudioProcessor& processor)
{
    auto& chain = processor.getRenderingChain();
    const auto expected = processor.getApvtsManager().getSelectedLayoutId();

    return chain.getMainProcessor() != nullptr && chain.getLayoutId() == expected
        && chain.getState() == IGracefulUpdatableProcessor::Running;
}

void ProcessorSettling::prepare (AudioPluginAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void ProcessorSettling::processSilence (AudioPluginAudioProcessor& processor, double seconds)
{
    const auto blockSize = juce::jmax (1, processor.getBlockSize());
    const auto numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < (int) (seconds * processor.getSampleRate()); done += blockSize)
    {
        block.clear();
        processor.processBlock (block, midi);
    }
}

bool ProcessorSettling::settle (AudioPluginAudioProcessor& processor, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    const auto blockSeconds = processor.getBlockSize() / processor.getSampleRate();

    // The layout poll runs every 100 ms: let at least one poll see the current choice.
    const auto firstPoll =
        juce::Time::getMillisecondCounter() + (juce::uint32) GracefulUpdatableMainProcessor::pollIntervalMs + 20;

    while (juce::Time::getMillisecondCounter() < firstPoll || ! isRunningCurrentLayout (processor))
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        processSilence (processor, blockSeconds);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    processSilence (processor, 0.2);
    return true;
}

} // namespace korvane::test
