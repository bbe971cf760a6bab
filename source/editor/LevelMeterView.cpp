#include "LevelMeterView.h"

#include "services/IOLevelProviderInterface.h"

#include <cmath>

namespace korvane
{

const juce::Colour LevelMeterView::backgroundColour{ 0xFF2D2D2D };
const juce::Colour LevelMeterView::lampColour{ 0.030555556f, 0.513f, 0.817f, 1.0f };
const juce::Colour LevelMeterView::barTopColour{ 0.51111114f, 0.783f, 0.883f, 1.0f };
const juce::Colour LevelMeterView::barBottomColour{ 0.53055555f, 0.81f, 0.75f, 1.0f };
const juce::Colour LevelMeterView::overBarTopColour{ 0.0027777778f, 0.513f, 0.817f, 1.0f };
const juce::Colour LevelMeterView::overBarBottomColour{ 0.022222223f, 0.54f, 0.95f, 1.0f };

LevelMeterView::LevelMeterView (IOLevelProviderInterface& providerIn, Source sourceIn)
    : provider (&providerIn)
    , source (sourceIn)
{
    startTimerHz (timerRateHz);
    lastUpdate = std::chrono::steady_clock::now();
}

LevelMeterView::~LevelMeterView()
{
    stopTimer();
}

void LevelMeterView::timerCallback()
{
    if (source == Source::input)
        provider->readInputLevels (peaks);
    else
        provider->readOutputLevels (peaks);

    const auto now = std::chrono::steady_clock::now();
    const auto dt = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now - lastUpdate).count() / 1.0e9;
    lastUpdate = now;

    if (ballistics.update (peaks, dt))
        repaint();
}

void LevelMeterView::mouseDown (const juce::MouseEvent&)
{
    ballistics.clearOverFlags();
    repaint();
}

void LevelMeterView::paint (juce::Graphics& g)
{
    const auto& levelsDb = ballistics.getLevelsDb();
    const auto& overFlags = ballistics.getOverFlags();

    if (levelsDb.isEmpty())
        return;

    const auto top = juce::jmin (spaceAboveBars, getHeight());
    const auto barAreaHeight = getHeight() - top;
    const auto n = levelsDb.size();
    const auto w = getWidth();

    double barWidth = 0.0;
    double gap = 0.0;
    double totalWidth = 0.0;
    auto numBars = n;
    auto singleBar = false;

    if (w >= 2 * n)
    {
        gap = 1.0;
        barWidth = (double) (w - n) / (double) n;
        totalWidth = (barWidth + 1.0) * (double) n;
    }
    else if (w >= n)
    {
        barWidth = (double) w / (double) n;
        totalWidth = (double) w;
    }
    else
    {
        singleBar = true;
        numBars = 1;
        barWidth = (double) w;
        totalWidth = (double) w;
    }

    g.setColour (backgroundColour);
    g.fillRect (juce::Rectangle<float> (0.0f, (float) top, (float) totalWidth, (float) barAreaHeight));

    const juce::ColourGradient
        normalGradient (barTopColour, 0.0f, 0.0f, barBottomColour, 0.0f, (float) barAreaHeight, false);
    const juce::ColourGradient
        overGradient (overBarTopColour, 0.0f, 0.0f, overBarBottomColour, 0.0f, (float) barAreaHeight, false);

    for (int i = 0; i < numBars; ++i)
    {
        auto level = levelsDb.getUnchecked (i);
        auto lampLit = overFlags.getUnchecked (i);

        if (singleBar)
        {
            for (int c = 0; c < n; ++c)
            {
                level = juce::jmax (level, levelsDb.getUnchecked (c));
                lampLit = lampLit || overFlags.getUnchecked (c);
            }
        }

        const auto x = (float) ((barWidth + gap) * (double) i);

        g.setColour (lampLit ? lampColour : backgroundColour);
        g.fillRect (juce::Rectangle<float> (x, 0.0f, (float) barWidth, (float) lampHeight));

        // 0 dB at the top of the bar area, the floor at its bottom; halves away from zero.
        const auto scaleRange = (double) -floorDb;
        const auto offset = std::round ((1.0 - ((double) level + scaleRange) / scaleRange) * (double) barAreaHeight);
        const auto barTop = juce::jlimit (top, top + barAreaHeight, top + (int) offset);

        g.setGradientFill (level > 0.0f ? overGradient : normalGradient);
        g.fillRect (juce::Rectangle<float> (x, (float) barTop, (float) barWidth, (float) barAreaHeight));
    }
}

} // namespace korvane
