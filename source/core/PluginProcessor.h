#pragma once

#include "ApvtsManager.h"
#include "rendering/Edition.h"
#include "rendering/HeadOrientation.h"
#include "services/HeadTracker.h"
#include "services/IAudioStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace korvane
{

class ChainParameters;
class GracefulUpdatableMainProcessor;
class HeadTrackingWorker;
class IOLevelProviderInterface;
class PendingStateRestores;
class LevelMeterManager;
class ListenerResponseService;
class SharedApplicationState;
class SpeakerActivityManager;
class SpeakerLayoutConstrainer;

/** The plug-in's juce::AudioProcessor, the object the host talks to.

    It owns every per-instance service, adapts the host's buffer to the rendering chain in processBlock,
    decides which bus layouts the host may choose, announces bus-layout changes as change messages, and saves
    and restores the plug-in state.

    Threading: constructed, destroyed and re-laid-out on the message thread; processBlock on the audio thread,
    which never allocates (up to 31 channels) and never waits in real time (offline, the full edition's waits for
    the head tracking worker to offer the set of the block's head orientation: see HeadTrackingWorker);
    setNonRealtime on any thread, the audio thread included; prepareToPlay/releaseResources on the host's
    (de)activation thread, never at the same time as processBlock; getStateInformation and setStateInformation
    on any thread: a restored state's parameters take effect at once, its configuration and speaker activity
    on the message thread a moment later (and a state saved meanwhile already holds them).
*/
class AudioPluginAudioProcessor final : public juce::AudioProcessor, public IAudioStateProvider
{
public:
    /** The input bus starts as defaultInput (stereo in a host; the standalone monitor opens a wider one). */
    explicit AudioPluginAudioProcessor (const Edition& edition = Edition::lite(),
                                        const juce::AudioChannelSet& defaultInput = juce::AudioChannelSet::stereo());
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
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

    SpeakerActivityManager& getSpeakerActivityManager() noexcept { return *speakerActivityManager; }
    IOLevelProviderInterface& getLevelProvider() noexcept;
    ApvtsManager& getApvtsManager() noexcept { return *apvtsManager; }
    LevelMeterManager& getLevelMeterManager() noexcept { return *levelMeterManager; }
    GracefulUpdatableMainProcessor& getRenderingChain() noexcept { return *mainProcessor; }

    /** The head tracker's OSC receiver and recentring (the full edition's; null in the Lite edition). */
    HeadTracker* getHeadTracker() noexcept { return headTracker.get(); }

    /** [any thread] The head's orientation as the rendering hears it: the parameters', then the tracker's (the
        last reading, which it updates); straight ahead in the Lite edition. */
    HeadOrientation getHeadOrientation (HeadTracker::Reading& trackerReading) const noexcept;

    /** What keeps the chains' early responses turned with the head (the full edition's; null in the Lite). */
    HeadTrackingWorker* getHeadTrackingWorker() noexcept { return headTrackingWorker.get(); }

    /** The listener's SOFA file and headphone EQ: the full edition's only, null in the Lite edition. */
    ListenerResponseService* getListenerResponses() noexcept { return listenerResponses.get(); }

    /** [message thread] Applies a state blob at once, the parts that setStateInformation defers included. */
    void restoreState (const juce::MemoryBlock& state);

    /** The program's name, shown by hosts' preset menus. */
    static constexpr const char* programName = "Default";

    static constexpr const char* versionAttribute = "Korvane_Tarn_Lite_Version";

    /** How long a preparation, or an offline block, waits at most for the head's set (the first one loads the
        head-related set and prepares the layout's synthesis: a fraction of a second, several on a busy machine). */
    static constexpr int headSetTimeoutMs = 30000;

protected:
    bool applyBusLayouts (const BusesLayout& layouts) override;

    const Edition& getEdition() const noexcept { return edition; }

private:
    void renderBlock (juce::AudioBuffer<float>& host);

    /** The full edition's listener selection as the state holds it (attribute "Listener", a nested document of
        ListenerSelection with its "Status" child: tarn-render reads it to wait for the responses). */
    std::unique_ptr<juce::XmlElement> makeListenerDocument() const;

    /** [message thread] Applies the oldest restore that setStateInformation left for the message thread. */
    void applyPendingRestore();

    const Edition& edition;

    // A VST3 host on Linux may create and destroy the plug-in on a thread other than JUCE's message thread;
    // the message thread is held still meanwhile, as the services' listeners and timers expect.
    std::unique_ptr<juce::MessageManagerLock> messageThreadLock;

    std::unique_ptr<ApvtsManager> apvtsManager;
    std::unique_ptr<ChainParameters> chainParameters;
    std::unique_ptr<SpeakerActivityManager> speakerActivityManager;
    std::unique_ptr<LevelMeterManager> levelMeterManager;
    std::unique_ptr<SpeakerLayoutConstrainer> speakerLayoutConstrainer;
    std::unique_ptr<PendingStateRestores> pendingRestores;
    std::unique_ptr<HeadTracker> headTracker;
    std::unique_ptr<HeadTrackingWorker> headTrackingWorker;
    std::unique_ptr<ListenerResponseService> listenerResponses; // full edition only; outlives the chain
    juce::AudioBuffer<float> workBuffer;
    std::unique_ptr<GracefulUpdatableMainProcessor> mainProcessor;
    juce::ValueTree configState;
    std::shared_ptr<SharedApplicationState> sharedApplicationState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};

} // namespace korvane
