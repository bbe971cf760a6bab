#pragma once

#include "ProcessorBase.h"

#include <atomic>

namespace korvane
{

/** A processor whose inner processing can be replaced without clicks: on request it fades its output out
    over 50 ms, goes silent while the replacement is built on the message thread, and fades back in.

    States: Running (the fade gain moves towards 0 dB), FadingOut (towards -48 dB, which is silence) and
    AwaitingUpdate (silent; the inner processor is not called; the update is pending on the message thread).

    Threading: processBlock on the audio thread, which only reads and moves the atomic state and never posts
    messages; requestUpdate from any thread; the update itself (performUpdate, finishUpdate) on the message
    thread, which watches for the end of the fade-out while a cycle is under way.
*/
class IGracefulUpdatableProcessor : public ProcessorBase, public juce::AsyncUpdater
{
public:
    enum State
    {
        FadingOut = 0,
        AwaitingUpdate = 1,
        Running = 2
    };

    IGracefulUpdatableProcessor();
    ~IGracefulUpdatableProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

    void handleAsyncUpdate() override;

    virtual bool isAwaitingUpdate() const;
    virtual int getFadeLengthInSamples() const;

    /** Starts a fade-out/rebuild cycle unless one is already under way. */
    void requestUpdate();

    /** Returns to Running; called at the end of the update. */
    void finishUpdate();

    State getState() const noexcept { return (State) state.load(); }

protected:
    virtual void onUpdateRequested() {}
    virtual void onUpdateCompleted() {}
    virtual void prepareInner (double sampleRate, int blockSize) = 0;
    virtual void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void releaseInner() {}
    virtual void performUpdate() = 0;

private:
    /** Watches, on the message thread, for the audio thread to finish the fade-out. */
    class FadeOutWatcher : private juce::Timer
    {
    public:
        explicit FadeOutWatcher (IGracefulUpdatableProcessor& ownerIn)
            : owner (ownerIn)
        {
        }
        ~FadeOutWatcher() override { stopTimer(); }

        void watch() { startTimer (pollIntervalMs); }
        void stop() { stopTimer(); }

    private:
        void timerCallback() override;

        static constexpr int pollIntervalMs = 5;
        IGracefulUpdatableProcessor& owner;
    };

    void fadeStep (float targetDb, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    std::atomic<int> state{ Running };
    juce::SmoothedValue<float> gainDb;
    FadeOutWatcher fadeOutWatcher{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IGracefulUpdatableProcessor)
};

} // namespace korvane
