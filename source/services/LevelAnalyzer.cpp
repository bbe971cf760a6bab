#include "LevelAnalyzer.h"

namespace korvane
{
namespace
{
constexpr int initialWindowSize = 4096;
constexpr int analysisRateHz = 60;
} // namespace

LevelAnalyzer::LevelAnalyzer()
{
    rings.add (new ChannelRing (initialWindowSize));
    peakLevels.add (0.0f);
    startTimerHz (analysisRateHz);
}

LevelAnalyzer::~LevelAnalyzer()
{
    stopTimer();
}

void LevelAnalyzer::setNumChannels (int numChannels)
{
    const juce::ScopedLock scopedLock (lock);
    rings.clear();
    peakLevels.clear();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        rings.add (new ChannelRing (windowSize));
        peakLevels.add (0.0f);
    }
}

void LevelAnalyzer::setWindow (double sampleRate, juce::int64 windowMs, juce::int64 timeoutMs)
{
    const juce::ScopedLock scopedLock (lock);
    windowSize = juce::jmax (1, juce::roundToInt ((double) windowMs * sampleRate * 0.001));
    silenceTimeoutMs = timeoutMs;

    for (auto* ring : rings)
        ring->setSize (windowSize);
}

int LevelAnalyzer::getWindowSize() const
{
    const juce::ScopedLock scopedLock (lock);
    return windowSize;
}

void LevelAnalyzer::pushSamples (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), rings.size());

    for (int channel = 0; channel < numChannels; ++channel)
        rings.getUnchecked (channel)->write (block.getReadPointer (channel), block.getNumSamples());
}

void LevelAnalyzer::pushSamples (const juce::AudioBuffer<float>& block, const std::vector<int>& sourceChannels) noexcept
{
    const auto numRings = juce::jmin ((int) sourceChannels.size(), rings.size());

    for (int ring = 0; ring < numRings; ++ring)
        if (const auto channel = sourceChannels[(size_t) ring]; channel >= 0 && channel < block.getNumChannels())
            rings.getUnchecked (ring)->write (block.getReadPointer (channel), block.getNumSamples());
}

void LevelAnalyzer::getLevels (juce::Array<float>& levels) const
{
    const juce::ScopedLock scopedLock (lock);
    levels = peakLevels;
}

void LevelAnalyzer::timerCallback()
{
    const juce::ScopedLock scopedLock (lock);

    if (rings.isEmpty())
    {
        peakLevels.clear();
        return;
    }

    const auto now = (juce::int64) juce::Time::currentTimeMillis();
    const auto* first = rings.getFirst();
    const auto ready = first->getNumReady();

    if (ready == 0 && elapsedMs > silenceTimeoutMs)
    {
        for (auto& peak : peakLevels)
            peak = 0.0f;

        elapsedMs = 0;
        lastAnalysisTimeMs = now;
        return;
    }

    const auto wanted = juce::jmin (windowSize, first->getTotalSize() - 1);

    if (ready >= wanted)
    {
        analyse (wanted);
        elapsedMs = 0;
        lastAnalysisTimeMs = now;
        return;
    }

    if (elapsedMs > silenceTimeoutMs)
    {
        analyse (ready);
        elapsedMs = 0;
        lastAnalysisTimeMs = now;
        return;
    }

    elapsedMs = now - lastAnalysisTimeMs;
}

void LevelAnalyzer::analyse (int numSamples)
{
    juce::HeapBlock<float> samples ((size_t) juce::jmax (1, numSamples));

    for (int channel = 0; channel < rings.size(); ++channel)
    {
        const auto numRead = rings.getUnchecked (channel)->read (samples.get(), numSamples);
        auto peak = 0.0f;

        if (numRead > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples.get(), numRead);
            peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        }

        if (channel < peakLevels.size())
            peakLevels.setUnchecked (channel, peak);
    }
}

} // namespace korvane
