/*
 * Shows one horizontal level bar per speaker of the selected layout, with the speaker's name on
 * the left, an over lamp on the right and a decibel scale above. A timer polls the provider's
 * input peaks and passes them to the ballistics together with the measured elapsed time. The view
 * repaints only when the ballistics report a change. A change of the channel configuration
 * parameter goes through the notifier to rebuildRows. All geometry is worked out in design units
 * from the current size and scaled by width / designWidth.
 */
#include "ChannelMeterListView.h"

#include "LevelMeterView.h"
#include "MessageThreadNotifier.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/IOLevelProviderInterface.h"
#include "services/IProcessorStateProvider.h"
#include "services/ParameterIds.h"

#include <cmath>

namespace korvane
{
namespace
{
constexpr float labelFontPerPitch = 0.72f;
constexpr float barHeightPerPitch = 0.5f;
constexpr float scaleTickLength = 5.0f;
// These levels get a number on the scale; the faint grid lines are drawn separately, every 12 dB.
constexpr float labelledDecibels[] = { -72.0f, -48.0f, -24.0f, 0.0f };

// The value is truncated to an integer: -48 gives the sign followed by "48", and any value at or
// above 0 gives "0".
juce::String decibelText (float db)
{
    // The skin's scales use the minus sign, not the hyphen.
    return db < 0.0f ? juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String ((int) -db) : juce::String ("0");
}
} // namespace

const juce::Colour ChannelMeterListView::labelColour{ 0xFFB4BEC7 };
const juce::Colour ChannelMeterListView::scaleColour{ 0xC79BA6AF };
const juce::Colour ChannelMeterListView::gridColour{ 0x1F9BB4C8 };

ChannelMeterListView::ChannelMeterListView (IOLevelProviderInterface& providerIn, IProcessorStateProvider& parametersIn)
    : provider (&providerIn)
    , parameters (&parametersIn)
    , lastUpdate (std::chrono::steady_clock::now())
    , rebuildRequests (std::make_unique<MessageThreadNotifier> (*this, [this] { rebuildRows(); }))
{
    parameters->addParameterListener (ParameterIds::channelConfig, this);
    rebuildRows();
    startTimerHz (timerRateHz);
}

ChannelMeterListView::~ChannelMeterListView()
{
    // The timer and the listener are removed before the notifier is destroyed, so nothing can
    // reach a freed notifier.
    stopTimer();
    parameters->removeParameterListener (ParameterIds::channelConfig, this);
    rebuildRequests.reset();
}

void ChannelMeterListView::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == ParameterIds::channelConfig)
        rebuildRequests->notify();
}

void ChannelMeterListView::rebuildRows()
{
    const auto& layout = getSpeakerLayout (parameters->getSelectedLayoutId());
    // Cleared first, so no name from the previous layout survives; a layout with no speakers
    // leaves the view blank.
    labels.clearQuick();
    widestLabelPerUnitFont = 0.0f;

    // Measured at a large size: the width of a text grows in proportion to its font's height.
    constexpr float measuringHeight = 100.0f;
    const juce::Font font (measuringHeight);

    for (const auto& speaker : layout.speakers)
    {
        labels.add (speaker.name);
        // Stores the ratio of width to font height. A name 150 pixels wide at 100 gives 1.5, so
        // with a 10-pixel font the column is 15 plus labelGap.
        widestLabelPerUnitFont =
            juce::jmax (widestLabelPerUnitFont, font.getStringWidthFloat (speaker.name) / measuringHeight);
    }

    repaint();
}

void ChannelMeterListView::timerCallback()
{
    provider->readInputLevels (peaks);

    const auto now = std::chrono::steady_clock::now();
    const auto dt = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now - lastUpdate).count() / 1.0e9;
    lastUpdate = now;

    // Repaints only when the ballistics report a change, so idle meters draw nothing.
    if (ballistics.update (peaks, dt))
        repaint();
}

void ChannelMeterListView::mouseDown (const juce::MouseEvent&)
{
    ballistics.clearOverFlags();
    repaint();
}

float ChannelMeterListView::getScale() const noexcept
{
    return (float) getWidth() / designWidth;
}

float ChannelMeterListView::getRowPitch() const noexcept
{
    const auto s = getScale();

    if (labels.isEmpty() || s <= 0.0f)
        return maxRowPitch;

    // The design height left below the scale strip is shared among the rows. 240 units and eight
    // labels give 30, unless maxRowPitch is lower; a view shorter than the strip clamps the pitch
    // to 0.
    const auto available = (float) getHeight() / s - scaleHeight;
    return juce::jlimit (0.0f, maxRowPitch, available / (float) labels.size());
}

float ChannelMeterListView::getLabelColumnWidth() const noexcept
{
    const auto fontHeight = juce::jmin (maxLabelFontHeight, getRowPitch() * labelFontPerPitch);
    // With a pitch of 30 the font is 21.6, unless maxLabelFontHeight is lower. A widest ratio of
    // 1.5 then gives a column of 32.4 plus labelGap.
    return widestLabelPerUnitFont * fontHeight + labelGap;
}

ChannelMeterListView::Row ChannelMeterListView::getRow (int index) const
{
    const auto s = getScale();
    const auto pitch = getRowPitch();
    const auto barHeight = juce::jmin (maxBarHeight, pitch * barHeightPerPitch);
    const auto labelColumn = getLabelColumnWidth();
    // Rows stack below the scale strip; at pitch 30, row 2 is centred 75 units below it.
    const auto centreY = scaleHeight + pitch * ((float) index + 0.5f);
    const auto barRight = designWidth - lampWidth - lampGap;

    const auto toPixels = [s] (juce::Rectangle<float> design)
    { return design.transformedBy (juce::AffineTransform::scale (s)).toNearestIntEdges().toFloat(); };

    Row row;
    row.fontHeight = juce::jmin (maxLabelFontHeight, pitch * labelFontPerPitch) * s;
    row.label = juce::Rectangle<float> (0.0f, centreY - pitch * 0.5f, labelColumn - labelGap, pitch)
                    .transformedBy (juce::AffineTransform::scale (s));
    row.bar = toPixels ({ labelColumn, centreY - barHeight * 0.5f, barRight - labelColumn, barHeight });
    row.lamp = toPixels ({ designWidth - lampWidth, centreY - barHeight * 0.5f, lampWidth, barHeight });
    return row;
}

float ChannelMeterListView::getLevelX (float db) const
{
    const auto s = getScale();
    const auto left = getLabelColumnWidth() * s;
    const auto right = (designWidth - lampWidth - lampGap) * s;
    const auto floor = MeterBallistics::floorDb;
    // Maps floorDb to the bar's left end and 0 dB to its right end. Levels outside that range
    // clamp to the ends, and halfway between the two lands mid-bar.
    const auto proportion = juce::jlimit (0.0f, 1.0f, (db - floor) / -floor);
    // Rounded so that ticks, grid lines and level ends fall on the same whole pixels as the
    // snapped bars.
    return std::round (left + proportion * (right - left));
}

void ChannelMeterListView::paint (juce::Graphics& g)
{
    if (labels.isEmpty() || getWidth() <= 0)
        return;

    const auto s = getScale();
    const auto& levels = ballistics.getLevelsDb();
    const auto& overs = ballistics.getOverFlags();
    const auto first = getRow (0);
    const auto last = getRow (labels.size() - 1);

    // The scale: the unit, the labelled levels and a tick under each.
    const auto scaleBottom = first.label.getY();
    const juce::Font scaleFont (scaleFontHeight * s);
    const auto tick = scaleTickLength * s;
    g.setFont (scaleFont);
    g.setColour (scaleColour);
    g.drawText ("dB",
                juce::Rectangle<float> (0.0f, 0.0f, first.bar.getX(), scaleBottom - tick),
                juce::Justification::centredLeft,
                false);

    for (const auto db : labelledDecibels)
    {
        const auto x = getLevelX (db);
        const auto text = decibelText (db);
        const auto width = scaleFont.getStringWidthFloat (text) + 2.0f;
        // Clamped so labels near the ends stay inside the view; the 0 dB label is shifted left as
        // far as needed.
        const auto left = juce::jlimit (0.0f, (float) getWidth() - width, x - width * 0.5f);
        g.drawText (text,
                    juce::Rectangle<float> (left, 0.0f, width, scaleBottom - tick),
                    juce::Justification::centred,
                    false);
        g.fillRect (juce::Rectangle<float> (x - 0.5f * s, scaleBottom - tick, juce::jmax (1.0f, s), tick * 0.8f));
    }

    // The tracks, with faint lines every 12 dB, then the levels and lamps.
    for (int i = 0; i < labels.size(); ++i)
    {
        const auto row = getRow (i);
        // All tracks and lamp backgrounds are filled first, so the grid lines lie over every track
        // but under the level fills.
        g.setColour (LevelMeterView::backgroundColour);
        g.fillRect (row.bar);
        g.fillRect (row.lamp);
    }

    g.setColour (gridColour);

    // Draws lines at -60, -48, -36, -24 and -12 dB, each spanning all the bars.
    for (auto db = -60.0f; db < 0.0f; db += 12.0f)
        g.fillRect (
            juce::Rectangle<float> (getLevelX (db), first.bar.getY(), 1.0f, last.bar.getBottom() - first.bar.getY()));

    const auto barLeft = first.bar.getX();
    const auto barRight = first.bar.getRight();
    // The gradients run across the shared bar span, so a bar's colour at any x depends only on the
    // level there.
    const juce::ColourGradient
        normal (LevelMeterView::barBottomColour, barLeft, 0.0f, LevelMeterView::barTopColour, barRight, 0.0f, false);
    const juce::ColourGradient over (LevelMeterView::overBarBottomColour,
                                     barLeft,
                                     0.0f,
                                     LevelMeterView::overBarTopColour,
                                     barRight,
                                     0.0f,
                                     false);

    for (int i = 0; i < labels.size(); ++i)
    {
        const auto row = getRow (i);
        // Rows beyond the ballistics' channel count read as the floor and draw no fill.
        const auto level = i < levels.size() ? levels.getUnchecked (i) : MeterBallistics::floorDb;
        const auto lit = i < overs.size() && overs.getUnchecked (i);

        if (level > MeterBallistics::floorDb)
        {
            g.setGradientFill (level > 0.0f ? over : normal);
            g.fillRect (row.bar.withRight (getLevelX (level)));
        }

        if (lit)
        {
            g.setColour (LevelMeterView::lampColour);
            g.fillRect (row.lamp);
        }

        g.setColour (labelColour);
        g.setFont (juce::Font (row.fontHeight));
        g.drawText (labels[i], row.label, juce::Justification::centredLeft, false);
    }
}

} // namespace korvane
