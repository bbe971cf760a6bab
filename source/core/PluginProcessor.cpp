#include "PluginProcessor.h"

#include "Vst3ChannelOrder.h"

namespace korvane
{
namespace
{
constexpr const char* pluginName = "Tarn Processor Lite";
constexpr const char* configStateType = "ConfigState";
constexpr const char* isDarkProperty = "isDark";

/** Output samples beyond this magnitude are clipped before metering and output. */
constexpr float outputLimit = 2.0f;

int getMainBusChannels (const juce::AudioProcessor& processor, bool isInput)
{
    const auto* bus = processor.getBus (isInput, 0);
    return bus != nullptr ? bus->getNumberOfChannels() : 0;
}
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , configState (configStateType)
{
    configState.setProperty (isDarkProperty, false, nullptr);
    apvtsManager = std::make_unique<ApvtsManager> (*this);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    masterReference.clear();
}

const juce::String AudioPluginAudioProcessor::getName() const
{
    return pluginName;
}

void AudioPluginAudioProcessor::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    const auto numInputs = getMainBusChannels (*this, true);
    const auto numOutputs = getMainBusChannels (*this, false);
    const auto numRendered = juce::jmin (numOutputs, 2);

    workBuffer.setSize (juce::jmax (numInputs, numRendered),
                        juce::jmax (0, maximumExpectedSamplesPerBlock),
                        false,
                        false,
                        false);
    rebuildChannelOrder();
    channelPointers.assign (
        (size_t) juce::jmax (numInputs, numOutputs, getTotalNumInputChannels(), getTotalNumOutputChannels()),
        nullptr);
}

void AudioPluginAudioProcessor::rebuildChannelOrder()
{
    const auto* inputBus = getBus (true, 0);
    channelOrderMap = inputBus != nullptr ? Vst3ChannelOrder::getVst3ChannelsInJuceOrder (inputBus->getCurrentLayout())
                                          : std::vector<int>();
}

void AudioPluginAudioProcessor::releaseResources() {}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numHostChannels = buffer.getNumChannels();

    // A host may hand over more channels than prepared for: such a block passes through untouched rather
    // than allocate on the audio thread.
    if ((size_t) numHostChannels > channelPointers.size())
        return;

    for (int i = 0; i < numHostChannels; ++i)
    {
        const auto p = i < (int) channelOrderMap.size() ? channelOrderMap[(size_t) i] : i;
        channelPointers[(size_t) p] = buffer.getWritePointer (i);
    }

    juce::AudioBuffer<float> host (channelPointers.data(), numHostChannels, buffer.getNumSamples());

    juce::ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numRendered = juce::jmin (numOutputs, 2);
    const auto numWork = juce::jmin (juce::jmax (numInputs, numRendered), workBuffer.getNumChannels());
    const auto numSamples = juce::jmin (host.getNumSamples(), workBuffer.getNumSamples());

    workBuffer.setNotClear();
    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), numWork, numSamples);
    work.clear();

    // Only real inputs reach the chain: with a mono input, the host's second buffer holds whatever the host
    // left there, so the chain's second channel stays silent.
    for (int i = 0; i < juce::jmin (host.getNumChannels(), numWork, numInputs); ++i)
        work.copyFrom (i, 0, host, i, 0, numSamples);

    for (int i = numInputs; i < juce::jmin (numRendered, host.getNumChannels()); ++i)
        host.clear (i, 0, host.getNumSamples());

    for (int i = 0; i < juce::jmin (numRendered, numWork); ++i)
        juce::FloatVectorOperations::clip (work.getWritePointer (i),
                                           work.getReadPointer (i),
                                           -outputLimit,
                                           outputLimit,
                                           numSamples);

    if (numRendered > 0 && numSamples > 0)
        for (int i = 0; i < juce::jmin (numRendered, numWork, host.getNumChannels()); ++i)
            host.copyFrom (i, 0, work, i, 0, numSamples);

    for (int i = numRendered; i < host.getNumChannels(); ++i)
        host.clear (i, 0, host.getNumSamples());
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input.size() < 1 || input.size() > 2 || output.size() != 2)
        return false;

    // Live mis-handles mono buses on VST3 effects; only the channel counts are looked at.
    if (juce::PluginHostType().isAbletonLive() && (input.size() == 1 || output.size() == 1))
        return false;

    return true;
}

bool AudioPluginAudioProcessor::applyBusLayouts (const BusesLayout& layouts)
{
    const auto applied = juce::AudioProcessor::applyBusLayouts (layouts);

    if (applied)
        sendChangeMessage();

    return applied;
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return true;
}

bool AudioPluginAudioProcessor::acceptsMidi() const
{
    return false;
}

bool AudioPluginAudioProcessor::producesMidi() const
{
    return false;
}

bool AudioPluginAudioProcessor::isMidiEffect() const
{
    return false;
}

double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

int AudioPluginAudioProcessor::getNumPrograms()
{
    return 1;
}

int AudioPluginAudioProcessor::getCurrentProgram()
{
    return 0;
}

void AudioPluginAudioProcessor::setCurrentProgram (int) {}

const juce::String AudioPluginAudioProcessor::getProgramName (int)
{
    return {};
}

void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("PluginState");
    state.setAttribute ("Korvane_Tarn_Lite_Version", JucePlugin_VersionString);

    if (auto parameters = apvtsManager->getValueTreeState().copyState().createXml())
        state.setAttribute ("ProcessorState", parameters->toString());

    copyXmlToBinary (state, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void*, int) {}

} // namespace korvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new korvane::AudioPluginAudioProcessor();
}
