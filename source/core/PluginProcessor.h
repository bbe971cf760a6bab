#pragma once

#include "ApvtsManager.h"
#include "IAudioStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace korvane
{

/** The plug-in's juce::AudioProcessor, the object the host talks to.

    It owns every per-instance service, adapts the host's buffer to the rendering chain in processBlock,
    decides which bus layouts the host may choose and announces bus-layout changes as change messages.

    Threading: constructed, destroyed and re-laid-out on the message thread; processBlock on the audio thread,
    which never allocates (up to 31 channels) and never waits; prepareToPlay/releaseResources on the host's
    (de)activation thread, never at the same time as processBlock.
*/
class AudioPluginAudioProcessor final : public juce::AudioProcessor, public IAudioStateProvider
{
public:
    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // IAudioStateProvider
    double getSampleRate() const noexcept override { return juce::AudioProcessor::getSampleRate(); }
    int getBlockSize() const noexcept override { return juce::AudioProcessor::getBlockSize(); }
    BusesLayout getBusesLayout() const override { return juce::AudioProcessor::getBusesLayout(); }

    /** [message thread] The per-instance user-interface configuration ("ConfigState", property "isDark"). */
    juce::ValueTree& getConfigState() noexcept { return configState; }

    ApvtsManager& getApvtsManager() noexcept { return *apvtsManager; }

protected:
    bool applyBusLayouts (const BusesLayout& layouts) override;

private:
    void rebuildChannelOrder();

    std::unique_ptr<ApvtsManager> apvtsManager;
    juce::AudioBuffer<float> workBuffer;
    std::vector<int> channelOrderMap;
    std::vector<float*> channelPointers;
    juce::ValueTree configState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};

} // namespace korvane
