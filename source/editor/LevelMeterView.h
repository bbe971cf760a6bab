#pragma once

#include "MeterBallistics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace korvane
{

class IOLevelProviderInterface;

/** A level meter: one vertical bar per channel on a decibel scale from -72 dB (bottom) to 0 dB (top), with an
    over lamp above each bar that lights when the channel reaches 0 dBFS and stays lit until the meter is
    clicked. 30 times a second it reads the provider's linear peaks and moves the bars by MeterBallistics (up at
    once, down at 72 dB per second).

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
    const juce::Array<float>& getLevelsDb() const noexcept { return ballistics.getLevelsDb(); }
    const juce::Array<bool>& getOverFlags() const noexcept { return ballistics.getOverFlags(); }

    static constexpr float floorDb = MeterBallistics::floorDb;
    static constexpr float ceilingDb = MeterBallistics::ceilingDb;
    static constexpr float silenceDb = MeterBallistics::silenceDb;
    static constexpr double fallRateDbPerSecond = MeterBallistics::fallRateDbPerSecond;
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
    MeterBallistics ballistics;
    juce::Array<float> peaks;
    std::chrono::steady_clock::time_point lastUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterView)
};

} // namespace korvane
