#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace korvane
{

class IOLevelProviderInterface;

/** A level meter: one vertical bar per channel on a decibel scale from -72 dB (bottom) to 0 dB (top), with an
    over lamp above each bar that lights when the channel reaches 0 dBFS and stays lit until the meter is
    clicked. 30 times a second it reads the provider's linear peaks, jumps up to a louder peak at once and
    falls back at 72 dB per second.

    Threading: message thread only (timer, painting, mouse). The provider must outlive the view.
*/
class LevelMeterView final : public juce::Component, public juce::Timer
{
public:
    enum class Source
    {
        input = 0,
        output = 1
    };

    LevelMeterView (IOLevelProviderInterface& provider, Source source);
    ~LevelMeterView() override;

    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The displayed levels in dB, one per channel. */
    const juce::Array<float>& getLevelsDb() const noexcept { return levelsDb; }
    const juce::Array<bool>& getOverFlags() const noexcept { return overFlags; }

    static constexpr float floorDb = -72.0f;
    static constexpr float ceilingDb = 6.0f;
    static constexpr float silenceDb = -100.0f;
    static constexpr double fallRateDbPerSecond = 72.0;
    static constexpr int timerRateHz = 30;
    static constexpr int lampHeight = 5;
    static constexpr int spaceAboveBars = 8;

    static const juce::Colour backgroundColour;
    static const juce::Colour lampColour;
    static const juce::Colour barTopColour;
    static const juce::Colour barBottomColour;
    static const juce::Colour overBarTopColour;
    static const juce::Colour overBarBottomColour;

private:
    IOLevelProviderInterface* provider;
    Source source;
    juce::Array<float> levelsDb;
    juce::Array<float> peaks;
    juce::Array<bool> overFlags;
    std::chrono::steady_clock::time_point lastUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterView)
};

} // namespace korvane
