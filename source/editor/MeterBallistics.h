#pragma once

#include <juce_core/juce_core.h>

namespace korvane
{

/** How the level meters move: per channel, the shown level in dB jumps up to a louder peak at once and falls back
    at 72 dB per second, within -72 dB to +6 dB; an over flag goes up when a channel reaches 0 dBFS and stays up
    until it is cleared. A new number of channels starts every channel at the floor with its flag down.

    Threading: whichever thread owns it (the meter views: the message thread).
*/
class MeterBallistics
{
public:
    static constexpr float floorDb = -72.0f;
    static constexpr float ceilingDb = 6.0f;
    static constexpr float silenceDb = -100.0f;
    static constexpr double fallRateDbPerSecond = 72.0;

    /** Takes the latest linear peaks, one per channel, elapsedSeconds after the previous ones. Returns true when
        a shown level or flag changed.
    */
    bool update (const juce::Array<float>& peaks, double elapsedSeconds);

    void clearOverFlags();

    /** The shown levels in dB, one per channel. */
    const juce::Array<float>& getLevelsDb() const noexcept { return levelsDb; }
    const juce::Array<bool>& getOverFlags() const noexcept { return overFlags; }

private:
    juce::Array<float> levelsDb;
    juce::Array<bool> overFlags;
};

} // namespace korvane
