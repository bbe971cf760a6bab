#pragma once

#include "ChainBuilder.h"
#include "IGracefulUpdatableProcessor.h"
#include "IMainProcessorFactory.h"

#include <atomic>
#include <memory>

namespace korvane
{

class ChainParameters;
class ListenerResponseService;

/** Keeps the rendering chain in step with the host's preparation and the "Channel Config" parameter.

    Ready when prepared: prepare builds the chain for the current layout there and then (from responses the
    ResponseCache may already hold), so the first block after any preparation is the binaural render; a
    preparation at the same rate and largest block keeps the running chain and its state.

    A layout change: a 100 ms poll notices the new layout and has the ChainBuilder build its chain on its own
    thread while the old chain plays on; once the new chain is complete, the output fades out over 50 ms, the
    chains are swapped on the message thread while the audio thread is silent, and the output fades back in.
    A build that fails is tried again a little later; the old chain plays on meanwhile.

    The listener's own responses (a SOFA file, a headphone EQ) take the same path: the poll asks the
    ListenerResponseService, if there is one, for the responses of the wanted layout and rate; while they are
    being made the running chain plays on, and once they are ready their chain is built and swapped in with the
    same fade. A preparation whose responses are not ready yet builds the embedded responses' chain there and
    then, and the listener's chain follows once made.

    Threading: construction, destruction, the poll and the swap on the message thread; process on the audio
    thread (it only uses the current chain, and only in states in which the message thread leaves it alone);
    prepare and release on the thread the host prepares on, with the message thread held still (the plug-in
    processor holds a MessageManagerLock) and never during process; reset on any thread (it only raises a flag
    that the next process call acts on).
*/
class GracefulUpdatableMainProcessor final : public IGracefulUpdatableProcessor, private juce::Timer
{
public:
    GracefulUpdatableMainProcessor (const ChainParameters& parameters,
                                    std::unique_ptr<IMainProcessorFactory> factory,
                                    ListenerResponseService* listenerResponses = nullptr);
    ~GracefulUpdatableMainProcessor() override;

    /** The current chain, or null before the first preparation. [message thread, or while not processing] */
    IMainProcessor* getMainProcessor() noexcept { return mainProcessor.get(); }
    const IMainProcessor* getMainProcessor() const noexcept { return mainProcessor.get(); }

    /** The layout of the running chain, -1 without one. */
    SpeakerLayoutID getLayoutId() const noexcept;

    /** For tests: the layout poll runs one tick now. [message thread] */
    void pollNow() { timerCallback(); }

    /** Forgets the signal so far (the host stopped processing): the running chain starts its next block from
        silence. [any thread; it never touches the chain itself, which the message thread may be swapping]
    */
    void reset() noexcept;

    /** The host's input bus, for the chains prepared from now on. [before prepare, while not processing] */
    void setInputBus (const juce::AudioChannelSet& bus) { inputBus = bus; }

    static constexpr int pollIntervalMs = 100;
    static constexpr int retryDelayMs = 500;

protected:
    void prepareInner (double sampleRate, int maximumBlockSize) override;
    void processInner (juce::AudioBuffer<float>& buffer) noexcept override;
    void performUpdate() override;

private:
    /** Brings a finished build from the builder's thread to the message thread. */
    struct BuildNotifier final : public juce::AsyncUpdater
    {
        explicit BuildNotifier (GracefulUpdatableMainProcessor& ownerIn)
            : owner (ownerIn)
        {
        }
        ~BuildNotifier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.takeFinishedBuild(); }
        GracefulUpdatableMainProcessor& owner;
    };

    void timerCallback() override;
    void takeFinishedBuild();
    /** The chain wanted now; isPending tells whether its listener responses are still being made. */
    ChainSettings getWantedSettings (bool* isPending = nullptr) const;

    const ChainParameters& parameters;
    std::unique_ptr<IMainProcessorFactory> factory;
    ListenerResponseService* listenerResponses;
    std::unique_ptr<IMainProcessor> mainProcessor;
    std::unique_ptr<IMainProcessor> pendingProcessor;
    std::unique_ptr<BuildNotifier> buildNotifier;
    std::unique_ptr<ChainBuilder> builder;

    juce::AudioChannelSet inputBus = juce::AudioChannelSet::stereo();
    ChainSettings requested; // the build under way, if any
    std::atomic<bool> resetPending{ false }; // reset asked for; the audio thread does it before its next block
    juce::uint32 retryAfter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GracefulUpdatableMainProcessor)
};

} // namespace korvane
