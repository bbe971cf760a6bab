#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace korvane
{

/** A processor whose inner processing can be replaced without clicks: on request it fades its output out
    over 50 ms, goes silent while the replacement is swapped in on the message thread, and fades back in.

    States: Running (the fade gain moves towards 0 dB), FadingOut (towards -48 dB, which is silence) and
    AwaitingUpdate (silent; the inner processor is not called; the update is pending on the message thread).

    Threading: process on the audio thread, which only reads and moves the atomic state and never posts
    messages; requestUpdate from any thread; the update itself (performUpdate, finishUpdate) on the message
    thread, which watches for the end of the fade-out while a cycle is under way; prepare while not
    processing.
*/
class IGracefulUpdatableProcessor : public juce::AsyncUpdater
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

    /** Sets the fade length for the rate; a fade under way goes on from the level it has reached. */
    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    void handleAsyncUpdate() override;

    bool isAwaitingUpdate() const noexcept;
    int getFadeLengthInSamples() const noexcept;

    /** Starts a fade-out/update cycle unless one is already under way. */
    void requestUpdate();

    /** Returns to Running; called at the end of the update. */
    void finishUpdate();

    State getState() const noexcept { return (State) state.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

protected:
    /** Ends any cycle at once, at full level, without a fade (for a replacement installed while not processing). */
    void jumpToRunning();

    virtual void onUpdateRequested() {}
    virtual void onUpdateCompleted() {}
    virtual void prepareInner (double sampleRate, int maximumBlockSize) = 0;
    virtual void processInner (juce::AudioBuffer<float>& buffer) noexcept = 0;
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

    void fadeStep (float targetDb, juce::AudioBuffer<float>& buffer) noexcept;

    std::atomic<int> state{ Running };
    juce::SmoothedValue<float> gainDb;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    FadeOutWatcher fadeOutWatcher{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IGracefulUpdatableProcessor)
};

} // namespace korvane
