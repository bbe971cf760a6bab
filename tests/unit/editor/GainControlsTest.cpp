/*
 * Drives the gain slider and its dB read-out with synthetic mouse and wheel events on a
 * processor's master gain parameter, with no editor around them. The tests cover the mapping
 * between normalised value and thumb y, the grab band that limits which presses and wheel moves
 * act, and press, drag and release counted as gestures. They also cover Ctrl returning to the
 * default, the read-out's 200-pixel drag range, and the read-out's text and colour. Sizes are
 * those the editor gives the slider at its opening size.
 */
#include "editor/DraggableLabelView.h"
#include "editor/TarnColours.h"
#include "editor/TarnSlider.h"
#include "services/ParameterIds.h"
#include "support/EditorTestSupport.h"
#include "support/ParameterChangeCounter.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using test::makeMouseEvent;
using test::makeWheel;

class GainControls : public ::testing::Test
{
protected:
    // The slider's size and grab width are those the editor gives it at the opening size, so the
    // pixel numbers below match the editor.
    GainControls()
    {
        slider.setBounds (0, 0, 62, 317); // the editor's opening size
        slider.setGrabWidth (24);
        readOut.setBounds (0, 0, 90, 20);
    }

    juce::AudioProcessorValueTreeState& state() { return processor.getApvtsManager().getValueTreeState(); }
    juce::RangedAudioParameter& gain() { return *state().getParameter (ParameterIds::masterGain); }
    // Converts the parameter's normalised value to dB through its own range.
    float gainDb() { return gain().convertFrom0to1 (gain().getValue()); }
    // Goes through the host-notifying setter, so the controls see the change as they would any
    // outside change.
    void setGainDb (float db) { gain().setValueNotifyingHost (gain().convertTo0to1 (db)); }

    void pressSlider (int x, int y, juce::ModifierKeys modifiers = test::leftButton)
    {
        slider.mouseDown (makeMouseEvent (slider, { (float) x, (float) y }, modifiers));
    }

    // The event carries fromY as its press position and toY as its current one, so a control can
    // measure the drag from the press.
    void dragSlider (int x, int fromY, int toY)
    {
        slider.mouseDrag (makeMouseEvent (slider,
                                          { (float) x, (float) toY },
                                          test::leftButton,
                                          juce::Point<float> ((float) x, (float) fromY)));
    }

    juce::MouseListener& readOutMouse() { return readOut.getLabelMouseListener(); }

    void dragReadOut (float fromY, float toY, juce::ModifierKeys modifiers = test::leftButton)
    {
        readOutMouse().mouseDrag (
            makeMouseEvent (readOut.label, { 45.0f, toY }, modifiers, juce::Point<float> (45.0f, fromY)));
    }

    AudioPluginAudioProcessor processor;
    // Declared after the processor, so both controls are built from a state that already exists.
    TarnSlider slider{ state(), ParameterIds::masterGain };
    DraggableLabelView readOut{ state(), ParameterIds::masterGain };
};

TEST_F (GainControls, ThumbTravelsBetweenHalfAThumbFromEitherEnd)
{
    // The 124 x 148 thumb at the slider's width of 62: 62 x 74, travel 317 - 74 = 243.
    EXPECT_FLOAT_EQ (slider.valueToY (1.0f), 37.0f);
    EXPECT_FLOAT_EQ (slider.valueToY (0.0f), 280.0f);
    // 0.8 lands at 280 - 0.8 * 243 = 85.6.
    EXPECT_NEAR (slider.valueToY (0.8f), 85.6f, 1.0e-4f); // 0 dB, the default
    EXPECT_NEAR (slider.yToValue (85.6f), 0.8f, 1.0e-6f);
    EXPECT_EQ (slider.yToValue (0.0f), 1.0f);
    EXPECT_EQ (slider.yToValue (400.0f), 0.0f);

    const auto shot = test::snapshot (slider);
    // Column 31 is the middle of the 62-wide slider.
    EXPECT_GT (shot.getPixelAt (31, 86).getAlpha(), 200) << "thumb centred on y 85.6";
    EXPECT_EQ (shot.getPixelAt (31, 30).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (31, 140).getAlpha(), 0);

    // A 60-high slider is shorter than the 74-high thumb, so there is no travel and every y maps
    // to 0.
    slider.setSize (62, 60); // shorter than the thumb: no travel
    EXPECT_EQ (slider.yToValue (30.0f), 0.0f);
}

TEST_F (GainControls, OnlyPressesInsideTheGrabBandMoveTheThumb)
{
    struct Case
    {
        int grabWidth, x;
        bool moves;
    };

    // With a width of 24 the band covers x 19 to 43, centred on 31; with a width of 0 only x 31
    // counts.
    const Case cases[] = {
        { 24, 18, false }, { 24, 19, true }, { 24, 31, true }, { 24, 43, true },
        { 24, 44, false }, { 0, 30, false }, { 0, 31, true },  { 0, 32, false }, // before the editor sets a width
    };

    for (const auto& c : cases)
    {
        // Reset for each case, so a case that does not move the thumb must leave 0 dB.
        setGainDb (0.0f);
        slider.setGrabWidth (c.grabWidth);
        pressSlider (c.x, 37); // the top of the travel: +12 dB
        slider.mouseUp (makeMouseEvent (slider, { (float) c.x, 37.0f }));
        EXPECT_EQ (gainDb(), c.moves ? 12.0f : 0.0f) << "grab width " << c.grabWidth << ", x " << c.x;
    }
}

TEST_F (GainControls, PressJumpsDragFollowsAndEachMouseEventIsOneGesture)
{
    test::ParameterChangeCounter counter (gain());

    pressSlider (31, 280); // the bottom: -48 dB
    EXPECT_EQ (gainDb(), -48.0f);

    dragSlider (31, 280, 280); // no vertical move: nothing written
    dragSlider (31, 280, 158);
    // y 158 is 121 pixels below the top of the travel: 1 - 121 / 243 ≈ 0.502.
    EXPECT_NEAR (gain().getValue(), 1.0f - (158.0f - 37.0f) / 243.0f, 1.0e-6f);
    // Far above the slider, the value clamps at the top, +12 dB.
    dragSlider (31, 280, -100);
    EXPECT_EQ (gainDb(), 12.0f);
    slider.mouseUp (makeMouseEvent (slider, { 31.0f, -100.0f }));

    dragSlider (31, 280, 200); // after the release a drag does nothing
    EXPECT_EQ (gainDb(), 12.0f);

    // Three events wrote a value: the press and the two moving drags; each opened and closed its
    // own gesture.
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.ends, 3);
}

TEST_F (GainControls, CtrlPressResetsToTheDefaultAndDragsFromThere)
{
    setGainDb (-24.0f);
    // With Ctrl the press at y 200 sets the default, 0 dB, instead of jumping to the value under
    // the pointer.
    pressSlider (31, 200, test::ctrl);
    EXPECT_EQ (gainDb(), 0.0f);

    // The pointer keeps its distance from the thumb: 24 pixels up from the press moves the thumb 24 pixels up.
    dragSlider (31, 200, 176);
    EXPECT_NEAR (slider.valueToY (gain().getValue()), 85.6f - 24.0f, 1.0e-3f);
}

TEST_F (GainControls, WheelMovesTheValueInsideTheBandOnly)
{
    setGainDb (0.0f); // 0.8
    // A wheel delta of 0.1 adds 0.015, a step of 0.15 per unit of delta.
    slider.mouseWheelMove (makeMouseEvent (slider, { 31.0f, 100.0f }), makeWheel (0.1f));
    EXPECT_NEAR (gain().getValue(), 0.815f, 1.0e-6f);

    // The flagged wheel event moves the value back by the same step.
    slider.mouseWheelMove (makeMouseEvent (slider, { 31.0f, 100.0f }), makeWheel (0.1f, true));
    EXPECT_NEAR (gain().getValue(), 0.8f, 1.0e-6f);

    // x 50 is outside the band of x 19 to 43, so the wheel is ignored.
    slider.mouseWheelMove (makeMouseEvent (slider, { 50.0f, 100.0f }), makeWheel (0.5f));
    EXPECT_NEAR (gain().getValue(), 0.8f, 1.0e-6f) << "outside the band";

    // A large delta clamps at 1.
    slider.mouseWheelMove (makeMouseEvent (slider, { 31.0f, 100.0f }), makeWheel (5.0f));
    EXPECT_EQ (gain().getValue(), 1.0f);

    // From 1.0, a delta of -1 lowers the value by 0.15 to 0.85, even at a point the slider's band
    // would exclude.
    readOutMouse().mouseWheelMove (makeMouseEvent (readOut.label, { 5.0f, 5.0f }), makeWheel (-1.0f));
    EXPECT_NEAR (gain().getValue(), 0.85f, 1.0e-6f) << "the read-out has no band";
}

TEST_F (GainControls, DraggingTheReadOutUp200PixelsCoversTheRange)
{
    test::ParameterChangeCounter counter (gain());
    // -6 dB is 0.7 normalised.
    setGainDb (-6.0f); // 0.7
    readOutMouse().mouseDown (makeMouseEvent (readOut.label, { 45.0f, 10.0f }));
    EXPECT_EQ (counter.begins, 0) << "a press writes nothing";

    // At 200 pixels per full range, 60 pixels up adds 0.3, which reaches 1.0, i.e. +12 dB.
    dragReadOut (10.0f, -50.0f); // 60 pixels up
    EXPECT_EQ (gainDb(), 12.0f);

    dragReadOut (10.0f, -150.0f);
    EXPECT_EQ (gainDb(), 12.0f);

    dragReadOut (10.0f, 30.0f); // 20 pixels down from the press: 0.7 - 0.1
    EXPECT_NEAR (gainDb(), -12.0f, 1.0e-3f);
    // The press wrote nothing and each of the three drags was its own gesture.
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.ends, 3);
}

TEST_F (GainControls, CtrlOnTheReadOutCountsFromTheDefaultOnceThePointerMoves)
{
    setGainDb (-24.0f);
    // The Ctrl press alone leaves the value where it was.
    readOutMouse().mouseDown (makeMouseEvent (readOut.label, { 45.0f, 10.0f }, test::ctrl));
    EXPECT_EQ (gainDb(), -24.0f);

    // Counted from the 0.8 default, 20 pixels up adds 0.1, giving 0.9, i.e. +6 dB.
    dragReadOut (10.0f, -10.0f, test::ctrl); // 20 pixels up from 0 dB
    EXPECT_NEAR (gainDb(), 6.0f, 1.0e-3f);

    // A double click is two presses and releases, nothing more.
    readOutMouse().mouseDoubleClick (makeMouseEvent (readOut.label, { 45.0f, 10.0f }, test::leftButton, {}, 2));
    EXPECT_NEAR (gainDb(), 6.0f, 1.0e-3f);
}

TEST_F (GainControls, ReadOutShowsTheValueTextInTheIndicatorColour)
{
    EXPECT_EQ (readOut.label.getText().toStdString(), "0.0 dB");
    EXPECT_EQ (readOut.label.getBounds(), readOut.getLocalBounds());
    EXPECT_EQ (readOut.label.findColour (juce::Label::textColourId), TarnColours::indicatorColour);

    setGainDb (-6.0f);
    // The read-out text is polled through the message loop, as it follows the parameter there
    // rather than at once.
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return readOut.label.getText() == "-6.0 dB"; }));

    slider.setGrabWidth (24);
    // A press at the top of the travel sets +12 dB, which the read-out must then show.
    pressSlider (31, 37);
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return readOut.label.getText() == "12.0 dB"; }));
}

} // namespace
} // namespace korvane
