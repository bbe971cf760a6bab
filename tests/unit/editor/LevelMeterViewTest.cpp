/*
 * Tests the level meter and the channel list. The meter draws one bar per channel on a dB scale,
 * with a lamp above each bar that stays lit after a full-scale peak until the meter is clicked.
 * The channel list shows one row per loudspeaker of the chosen layout. A fake provider supplies
 * the levels. Each fixture stops the view's timer and calls timerCallback itself, so every call is
 * one tick with the levels the test has just set. Results are read from the views' level and
 * over-flag arrays and from pixels of snapshots.
 */
#include "editor/LevelMeterView.h"
#include "editor/ChannelMeterListView.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/IOLevelProviderInterface.h"
#include "services/ParameterIds.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane
{
namespace
{
/** Levels set by the test. The meters read the second entry of each pair; the first answers nonsense. */
struct FakeLevels final : public IOLevelProviderInterface
{
    // A meter that read these would see four channels at 0.9 and would fail the tests' expected
    // levels and channel counts.
    void getInputLevels (juce::Array<float>& levels) override { levels = { 0.9f, 0.9f, 0.9f, 0.9f }; }
    void getOutputLevels (juce::Array<float>& levels) override { levels = { 0.9f, 0.9f, 0.9f, 0.9f }; }
    void readInputLevels (juce::Array<float>& levels) override { levels = input; }
    void readOutputLevels (juce::Array<float>& levels) override { levels = output; }

    juce::Array<float> input, output;
};

/** A linear peak whose level, as the meter computes it, is exactly that many dB. */
float peakForDb (float db)
{
    // Starts from the exact formula, though float rounding may leave 20·log10 of the result a step
    // away from db.
    auto peak = std::pow (10.0f, db / 20.0f);

    // Nudges the peak one float step at a time toward db, upward if its level is low and downward
    // if high, for at most 64 steps. This lets EXPECT_EQ on a level hold exactly.
    for (int step = 0; step < 64 && 20.0f * std::log10 (peak) != db; ++step)
        peak = std::nextafter (peak, 20.0f * std::log10 (peak) < db ? 1.0e6f : 0.0f);

    return peak;
}

class LevelMeter : public ::testing::Test
{
protected:
    LevelMeter() { meter.stopTimer(); } // the test ticks the meter itself

    void show (std::initializer_list<float> peaks)
    {
        levels.input = juce::Array<float> (peaks.begin(), (int) peaks.size());
        // One tick with the new levels.
        meter.timerCallback();
    }

    juce::Colour pixel (int x, int y) { return test::snapshot (meter).getPixelAt (x, y); }

    /** The first row from the top of the bar area that the bar at x covers. */
    int barTop (int x)
    {
        const auto shot = test::snapshot (meter);

        // Starts below the lamp row so that a lit lamp is not taken for the bar. Returns the
        // height when no bar covers x.
        for (int y = LevelMeterView::spaceAboveBars; y < shot.getHeight(); ++y)
            if (shot.getPixelAt (x, y) != LevelMeterView::backgroundColour)
                return y;

        return shot.getHeight();
    }

    FakeLevels levels;
    LevelMeterView meter{ levels, LevelMeterView::Source::input };
};

TEST_F (LevelMeter, BarsStandInTheirSlotsOnTheDecibelScale)
{
    meter.setSize (28, 287); // the input meter at the editor's opening size: bars 13 wide, 1 apart

    struct Case
    {
        float db;
        int top;
    };

    // Rising levels: a bar jumps up at once but falls back slowly.
    for (const auto& c : { Case{ -72.0f, 287 }, Case{ -36.0f, 148 }, Case{ -12.0f, 54 }, Case{ 0.0f, 8 } })
    {
        // The bars run 279 pixels, from row 287 at -72 dB to row 8 at 0 dB. -36 dB lands at 8 +
        // 279 × 36 / 72 = 147.5, shown as row 148, and -12 dB at row 54.
        show ({ peakForDb (c.db), 0.0f });
        // Columns 0 and 12 are the first bar's edges, and column 14 is the second bar's first
        // column.
        EXPECT_EQ (barTop (0), c.top) << c.db << " dB";
        EXPECT_EQ (barTop (12), c.top) << c.db << " dB";
        EXPECT_EQ (barTop (14), 287) << "the silent channel's bar";
    }

    // The second bar, covering columns 14 to 26, rises to the same row.
    show ({ 0.0f, peakForDb (-36.0f) });
    EXPECT_EQ (barTop (14), 148);
    EXPECT_EQ (barTop (26), 148);

    EXPECT_EQ (pixel (13, 200), LevelMeterView::backgroundColour) << "the gap inside the bar area";
    EXPECT_EQ (pixel (13, 2).getAlpha(), 0) << "the gap between the lamps";
    EXPECT_EQ (pixel (27, 200), LevelMeterView::backgroundColour) << "the slot reaches past the last bar";
    EXPECT_EQ (pixel (27, 2).getAlpha(), 0) << "right of the last lamp";
    EXPECT_EQ (pixel (6, 6).getAlpha(), 0) << "between lamp and bar";
    EXPECT_TRUE (test::isNear (pixel (20, 150), LevelMeterView::barTopColour, 40)) << "cyan bar";
}

TEST_F (LevelMeter, FullScaleLightsTheLampUntilTheMeterIsClicked)
{
    meter.setSize (28, 287);
    // A peak of 1.0 is 0 dB, full scale for the first channel. A peak of 0.5 stays below full
    // scale and leaves the second lamp dark.
    show ({ 1.0f, 0.5f });

    EXPECT_EQ (pixel (6, 2), LevelMeterView::lampColour);
    EXPECT_EQ (pixel (20, 2), LevelMeterView::backgroundColour);
    EXPECT_EQ (barTop (6), 8);
    EXPECT_TRUE (test::isNear (pixel (6, 9), LevelMeterView::barTopColour, 8)) << "0 dB is still cyan";

    show ({ 2.0f, 0.5f }); // above full scale: clamped to +6 dB and red
    EXPECT_FLOAT_EQ (meter.getLevelsDb()[0], 6.0f);
    EXPECT_TRUE (test::isNear (pixel (6, 9), LevelMeterView::overBarTopColour, 8));
    EXPECT_TRUE (test::isNear (pixel (6, 285), LevelMeterView::overBarBottomColour, 8));

    show ({ 0.0f, 0.0f });
    EXPECT_EQ (pixel (6, 2), LevelMeterView::lampColour) << "the lamp stays lit";

    // Saved so the test can check that the click clears only the lamps.
    const auto levelsBefore = meter.getLevelsDb();
    meter.mouseDown (test::makeMouseEvent (meter, { 20.0f, 200.0f }));
    EXPECT_EQ (pixel (6, 2), LevelMeterView::backgroundColour);
    EXPECT_EQ (meter.getLevelsDb(), levelsBefore) << "the bars are not affected";
}

TEST_F (LevelMeter, BarsFallBackAt72DecibelsPerSecondAndJumpUpAtOnce)
{
    show ({ 1.0f, 0.5f });
    juce::Thread::sleep (250);
    // Over 250 ms at 72 dB per second, the bar falls about 18 dB from 0 dB. The lower bound allows
    // a sleep of up to about 360 ms.
    show ({ 0.0f, 0.0f });

    // 250 ms at 72 dB per second; a busy machine may sleep longer, never shorter.
    EXPECT_LE (meter.getLevelsDb()[0], -17.5f);
    EXPECT_GE (meter.getLevelsDb()[0], -26.0f);
    // Both bars fall by the same amount, so they stay 6.02 dB apart, which is the level of 0.5.
    EXPECT_NEAR (meter.getLevelsDb()[1] - meter.getLevelsDb()[0], -6.02f, 0.1f);
    EXPECT_TRUE (meter.getOverFlags()[0]);

    // -3 dB lies above the fallen bar, so the bar jumps there at once, and exactly, because of
    // peakForDb.
    show ({ peakForDb (-3.0f), 0.0f });
    EXPECT_EQ (meter.getLevelsDb()[0], -3.0f);

    juce::Thread::sleep (1050);
    show ({ 0.0f, 0.0f });
    // After 1050 ms, a bar starting from -3 dB would fall past -72 dB, so the level stops at that
    // floor.
    EXPECT_EQ (meter.getLevelsDb()[0], -72.0f);
    EXPECT_EQ (meter.getLevelsDb()[1], -72.0f);
}

TEST_F (LevelMeter, NewChannelCountResetsBarsAndLampsBeforeTheNewLevels)
{
    meter.setSize (28, 287);
    show ({ 1.0f, 1.0f });
    ASSERT_TRUE (meter.getOverFlags()[0]);

    // A third channel makes a new count. The second channel restarts at -72 dB instead of falling
    // from 0 dB, and every lamp is cleared before the new levels apply.
    show ({ 0.5f, 0.0f, 0.25f });
    EXPECT_EQ (meter.getLevelsDb().size(), 3);
    EXPECT_NEAR (meter.getLevelsDb()[0], -6.02f, 0.01f);
    EXPECT_EQ (meter.getLevelsDb()[1], -72.0f) << "not left over from the previous second channel";
    EXPECT_NEAR (meter.getLevelsDb()[2], -12.04f, 0.01f);
    EXPECT_EQ (meter.getOverFlags(), juce::Array<bool> ({ false, false, false }));
}

TEST_F (LevelMeter, NarrowMeterShowsTheLoudestChannelInOneBar)
{
    meter.setSize (2, 287); // narrower than its three channels
    show ({ peakForDb (-36.0f), peakForDb (-12.0f), 1.0f });
    show ({ peakForDb (-36.0f), peakForDb (-12.0f), 0.0f }); // the third channel falls a little, lamp lit

    EXPECT_EQ (pixel (0, 2), LevelMeterView::lampColour);
    EXPECT_EQ (pixel (1, 2), LevelMeterView::lampColour);
    // The third channel has fallen only a little below 0 dB, so the single bar stands above row 54
    // (-12 dB) rather than at the first channel's -36 dB.
    EXPECT_LT (barTop (1), 54) << "the loudest level, not the first channel's";
}

TEST_F (LevelMeter, OutputMeterReadsTheOutputLevelsAndEmptyMeterDrawsNothing)
{
    LevelMeterView output (levels, LevelMeterView::Source::output);
    output.stopTimer();
    output.setSize (28, 287);

    // Before any output levels arrive there are no channels, and the meter leaves its pixels
    // transparent.
    output.timerCallback();
    EXPECT_EQ (output.getLevelsDb().size(), 0);
    const auto shot = test::snapshot (output);
    EXPECT_EQ (shot.getPixelAt (6, 200).getAlpha(), 0);

    levels.output = { 0.5f, 0.25f };
    // The input is given one channel, so a meter that read it would report one level instead of
    // two.
    levels.input = { 1.0f };
    output.timerCallback();
    ASSERT_EQ (output.getLevelsDb().size(), 2);
    EXPECT_NEAR (output.getLevelsDb()[0], -6.02f, 0.01f);
    EXPECT_NEAR (output.getLevelsDb()[1], -12.04f, 0.01f);
}

/** The full edition's input meters on a 24-channel bus, where every layout of the catalogue fits. */
class ChannelMeterList : public ::testing::Test
{
protected:
    // The 22.2 bus is the widest, so every layout selected later fits it.
    ChannelMeterList()
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (getLayoutChannelSet (getSpeakerLayoutByName ("22.2ch").id));
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.setBusesLayout (buses));
        list.stopTimer(); // the test ticks the list itself
    }

    // Sets the parameter, then waits until the rows carry the layout's speaker names in order.
    void select (const juce::String& name)
    {
        juce::StringArray names;

        for (const auto& speaker : getSpeakerLayoutByName (name).speakers)
            names.add (speaker.name);

        processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, name);
        ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return list.getRowLabels() == names; })) << name;
    }

    void show (std::initializer_list<float> peaks)
    {
        levels.input = juce::Array<float> (peaks.begin(), (int) peaks.size());
        list.timerCallback();
    }

    AudioPluginAudioProcessor processor{ Edition::full() };
    FakeLevels levels;
    ChannelMeterListView list{ levels, processor.getApvtsManager() };
};

TEST_F (ChannelMeterList, ShowsOneReadableRowPerLoudspeakerInsideTheView)
{
    const char* layouts[] = { "LFE", "5.1ch", "7.1.4ch (Tp 30\xc2\xb0)", "22.2ch" };

    // The editor's view at its opening size, in between and at full size.
    for (const auto& size : { juce::Point<int> (120, 306), juce::Point<int> (180, 459), juce::Point<int> (240, 612) })
    {
        list.setSize (size.x, size.y);
        const auto bounds = list.getLocalBounds().toFloat();
        // The three sizes are 1, 1.5 and 2 times the opening width of 120.
        const auto scale = (float) size.x / 120.0f;

        for (const auto* name : layouts)
        {
            select (juce::String::fromUTF8 (name));
            const auto where = juce::String::fromUTF8 (name) + " at " + size.toString();

            for (int i = 0; i < list.getRowLabels().size(); ++i)
            {
                const auto row = list.getRow (i);
                // Each row's label, bar and lamp lie inside the view and run left to right in that
                // order.
                EXPECT_TRUE (bounds.contains (row.label) && bounds.contains (row.bar) && bounds.contains (row.lamp))
                    << where << " row " << i;
                EXPECT_LT (row.label.getRight(), row.bar.getX()) << where;
                EXPECT_LT (row.bar.getRight(), row.lamp.getX()) << where;

                // The whole label in a font of at least 8 pixels at the opening size.
                EXPECT_GE (row.fontHeight, 8.0f * scale) << where;
                EXPECT_LE (juce::Font (row.fontHeight).getStringWidthFloat (list.getRowLabels()[i]),
                           row.label.getWidth())
                    << where << " " << list.getRowLabels()[i];

                if (i > 0)
                {
                    const auto above = list.getRow (i - 1);
                    // Labels may touch, within a float tolerance, but bars must not.
                    EXPECT_LE (above.label.getBottom(), row.label.getY() + 0.01f) << where << " row " << i;
                    EXPECT_LT (above.bar.getBottom(), row.bar.getY()) << where << " row " << i;
                }
            }
        }
    }
}

TEST_F (ChannelMeterList, EachRowShowsItsOwnChannelsLevelAndLamp)
{
    list.setSize (240, 612);
    select ("5.1ch"); // L30 R30 C LFE Ls110 Rs110

    // Row 3 (LFE) gets -24 dB and row 5 gets full scale. The other rows are silent.
    show ({ 0.0f, 0.0f, 0.0f, peakForDb (-24.0f), 0.0f, 1.0f });
    ASSERT_EQ (list.getLevelsDb().size(), 6);

    const auto shot = test::snapshot (list);
    const auto at = [&] (float x, float y) { return shot.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)); };
    const auto lfe = list.getRow (3);
    // The x position of -24 dB on the bar scale. The pixels two to its left must be lit and the
    // pixels two to its right must not.
    const auto edge = list.getLevelX (-24.0f);

    EXPECT_NE (at (lfe.bar.getX() + 1.0f, lfe.bar.getCentreY()), LevelMeterView::backgroundColour);
    EXPECT_NE (at (edge - 2.0f, lfe.bar.getCentreY()), LevelMeterView::backgroundColour) << "lit up to -24 dB";
    EXPECT_EQ (at (edge + 2.0f, lfe.bar.getCentreY()), LevelMeterView::backgroundColour) << "and no further";

    for (const auto silent : { 0, 2, 4 })
        EXPECT_EQ (at (list.getRow (silent).bar.getX() + 1.0f, list.getRow (silent).bar.getCentreY()),
                   LevelMeterView::backgroundColour)
            << "row " << silent;

    EXPECT_EQ (at (list.getRow (5).lamp.getCentreX(), list.getRow (5).lamp.getCentreY()), LevelMeterView::lampColour);
    EXPECT_EQ (at (lfe.lamp.getCentreX(), lfe.lamp.getCentreY()), LevelMeterView::backgroundColour);

    // One click anywhere on the list clears every row's lamp.
    list.mouseDown (test::makeMouseEvent (list, { 20.0f, 200.0f }));
    const auto after = test::snapshot (list);
    const auto lamp = list.getRow (5).lamp.getCentre().roundToInt();
    EXPECT_EQ (after.getPixelAt (lamp.x, lamp.y), LevelMeterView::backgroundColour) << "a click puts the lamps out";
    EXPECT_EQ (list.getOverFlags(), juce::Array<bool> ({ false, false, false, false, false, false }));
}

} // namespace
} // namespace korvane
