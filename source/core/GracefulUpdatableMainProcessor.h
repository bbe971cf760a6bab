#pragma once

#include "IGracefulUpdatableMainProcessor.h"
#include "IMainProcessorFactory.h"
#include "rendering/SpeakerLayout.h"

#include <atomic>
#include <memory>

namespace korvane
{

class SpeakerActivityManager;

/** Keeps the rendering chain in step with the "Channel Config" parameter: a 100 ms timer notices a new
    layout, the output fades out, a new chain is built and prepared on the message thread and swapped in, and
    the output fades back in. Until the first chain is ready the input passes through.

    A new chain is swapped in only once its convolution engines render their real responses: the chain is
    settled with silent blocks on the message thread (the audio thread does not touch it while awaiting the
    update), polled on a short timer, for at most settleTimeoutMs.

    Threading: construction, destruction, the timers and the update on the message thread; processBlock on
    the audio thread; prepareToPlay/releaseResources on the message thread or with the message thread locked
    (the plug-in processor holds a MessageManagerLock while a host prepares or releases it), so that they never
    overlap the update.
*/
class GracefulUpdatableMainProcessor final : public IGracefulUpdatableMainProcessor, private juce::Timer
{
public:
    GracefulUpdatableMainProcessor (juce::AudioProcessor& hostProcessor,
                                    SpeakerActivityManager* speakerActivityManager,
                                    std::unique_ptr<IMainProcessorFactory> factory);
    ~GracefulUpdatableMainProcessor() override;

    IMainProcessor* getMainProcessor() override { return mainProcessor.get(); }
    const IMainProcessor* getMainProcessor() const override { return mainProcessor.get(); }

    /** The layout that the current or pending chain is built for; -1 before the first poll. */
    SpeakerLayoutID getLayoutId() const noexcept { return layoutId; }

    static constexpr int pollIntervalMs = 100;
    static constexpr int settleIntervalMs = 2;
    static constexpr int settleTimeoutMs = 2000;

protected:
    void prepareInner (double sampleRate, int maximumBlockSize) override;
    void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseInner() override;
    void performUpdate() override;

private:
    /** Polls the pending chain until its engines are settled, then swaps it in. */
    class SettleTimer : private juce::Timer
    {
    public:
        explicit SettleTimer (GracefulUpdatableMainProcessor& ownerIn)
            : owner (ownerIn)
        {
        }
        ~SettleTimer() override { stopTimer(); }

        void start();
        void stop() { stopTimer(); }

    private:
        void timerCallback() override;

        GracefulUpdatableMainProcessor& owner;
        juce::uint32 startTime = 0;
    };

    void timerCallback() override;
    bool settlePendingChain (bool timedOut);
    void swapInPendingChain();

    juce::AudioProcessor& hostProcessor;
    SpeakerActivityManager* speakerActivityManager = nullptr;
    std::unique_ptr<IMainProcessor> mainProcessor;
    std::unique_ptr<IMainProcessorFactory> factory;
    std::atomic<bool> isMainProcessorReady{ false };
    SpeakerLayoutID layoutId = -1;
    juce::AudioParameterChoice* channelConfigParameter = nullptr;

    std::unique_ptr<IMainProcessor> pendingProcessor;
    SpeakerLayoutID pendingLayoutId = -1;
    SpeakerLayoutID runningLayoutId = -1; // the layout of mainProcessor
    SettleTimer settleTimer{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GracefulUpdatableMainProcessor)
};

} // namespace korvane
