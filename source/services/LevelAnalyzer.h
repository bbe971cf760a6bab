#pragma once

#include "ChannelRing.h"

#include <juce_events/juce_events.h>

namespace korvane
{

/** Measures the per-channel peak level of one signal: the audio thread copies samples into one ring per
    channel; a 60 Hz timer takes a window of samples from the rings and computes each channel's peak (largest
    absolute value, linear). When no full window arrives for longer than the silence timeout, the timer
    analyses what arrived, or resets the peaks to 0 when nothing did.

    Threading: pushSamples on the audio thread, lock-free. The timer and getLevels on the message thread,
    under the analyser's lock. setNumChannels and setWindow replace the rings; the owner keeps the audio thread
    out meanwhile, and they take the analyser's lock so that they never overlap the timer or a read.
*/
class LevelAnalyzer final : private juce::Timer
{
public:
    LevelAnalyzer();
    ~LevelAnalyzer() override;

    void setNumChannels (int numChannels);
    void setWindow (double sampleRate, juce::int64 windowMs, juce::int64 silenceTimeoutMs);

    /** [audio thread] */
    void pushSamples (const juce::AudioBuffer<float>& block) noexcept;

    /** Ring i takes the block's channel sourceChannels[i] (a missing or negative entry leaves ring i alone). */
    void pushSamples (const juce::AudioBuffer<float>& block, const std::vector<int>& sourceChannels) noexcept;

    /** The latest peaks, one per channel. */
    void getLevels (juce::Array<float>& levels) const;

    int getWindowSize() const;

    /** Runs one analysis tick now (the timer does this every 16 ms). */
    void analyseNow() { timerCallback(); }

private:
    void timerCallback() override;
    void analyse (int numSamples);

    juce::Array<float> peakLevels;
    juce::OwnedArray<ChannelRing> rings;
    int windowSize = 4096;
    juce::int64 silenceTimeoutMs = 60;
    juce::int64 elapsedMs = 0;
    juce::int64 lastAnalysisTimeMs = 0;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelAnalyzer)
};

} // namespace korvane
