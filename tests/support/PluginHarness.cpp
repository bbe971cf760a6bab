#include "PluginHarness.h"

#include "PluginLoader.h"
#include "PluginSettler.h"

#include <gtest/gtest.h>

namespace korvane::test
{

PluginHarness::PluginHarness (double sampleRate, int blockSize, PluginLoader::Edition edition)
{
    juce::String error;
    const auto bundle = PluginLoader::getDefaultBundle (edition);

    if (! PluginLoader::describe (bundle, pluginDescription, error))
        throw std::runtime_error (error.toStdString());

    instance = PluginLoader::load (bundle, sampleRate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error (error.toStdString());

    prepare (sampleRate, blockSize);
}

PluginHarness::~PluginHarness()
{
    if (instance != nullptr)
        instance->releaseResources();
}

juce::AudioProcessorParameter* PluginHarness::findParameter (const juce::String& name) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}

void PluginHarness::setParameterText (const juce::String& name, const juce::String& text)
{
    auto* parameter = findParameter (name);

    if (parameter == nullptr)
        throw std::runtime_error ("no parameter " + name.toStdString());

    parameter->setValueNotifyingHost (parameter->getValueForText (text));
}

bool PluginHarness::setLayout (int numInputs, int numOutputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));
    instance->releaseResources();
    const auto accepted = instance->setBusesLayout (layout);
    instance->prepareToPlay (preparedRate, preparedBlockSize);
    return accepted;
}

bool PluginHarness::setInputBus (const juce::AudioChannelSet& input)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    instance->releaseResources();
    const auto accepted = instance->setBusesLayout (layout);
    instance->prepareToPlay (preparedRate, preparedBlockSize);
    return accepted;
}

void PluginHarness::prepare (double sampleRate, int blockSize)
{
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
    instance->releaseResources();
    instance->prepareToPlay (sampleRate, blockSize);
}

bool PluginHarness::settle (std::vector<float>* steadyResponse, const std::vector<float>* unlike)
{
    // The first turn of a head loads the head-related set and prepares the layout: seconds under a sanitizer on a
    // busy machine.
    constexpr int settleTimeoutMs = 30000;
    const auto numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    return PluginSettler::settle (*instance,
                                  preparedRate,
                                  preparedBlockSize,
                                  numChannels,
                                  settleTimeoutMs,
                                  steadyResponse,
                                  unlike);
}

void PluginHarness::processBlock (juce::AudioBuffer<float>& buffer)
{
    midi.clear();
    instance->processBlock (buffer, midi);
}

void PluginHarness::process (juce::AudioBuffer<float>& buffer)
{
    for (int start = 0; start < buffer.getNumSamples(); start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processBlock (block);
    }
}

} // namespace korvane::test
