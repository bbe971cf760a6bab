/*
 * A settings panel for the head tracker: toggles for receiving, for listening on every address and
 * for inverting each axis, plus a port field, a status line with message counters, and recentre
 * and close buttons. Every change goes through apply. It hands an edited copy of the tracker's
 * settings to the tracker, writes what the tracker then holds into the config state tree, and
 * redraws the controls. refresh always reads the tracker afresh and keeps no copy. Positions are
 * design rectangles scaled by the current width.
 */
#include "HeadTrackingView.h"

#include "TarnColours.h"

namespace korvane
{
namespace
{
// The inclusive range that takePort accepts.
constexpr int lowestPort = 1;
constexpr int highestPort = 65535;
} // namespace

const juce::String HeadTrackingView::title{ "Head tracking" };

const juce::Rectangle<int> HeadTrackingView::titleArea{ 40, 30, 400, 32 };
const juce::Rectangle<int> HeadTrackingView::receiveArea{ 36, 84, 480, 30 };
const juce::Rectangle<int> HeadTrackingView::portLabelArea{ 40, 128, 60, 30 };
const juce::Rectangle<int> HeadTrackingView::portEditorArea{ 104, 128, 90, 30 };
const juce::Rectangle<int> HeadTrackingView::otherComputersArea{ 36, 172, 480, 30 };
const juce::Rectangle<int> HeadTrackingView::invertArea{ 36, 210, 510, 30 };
const juce::Rectangle<int> HeadTrackingView::statusArea{ 40, 252, 505, 24 };
const juce::Rectangle<int> HeadTrackingView::countersArea{ 40, 280, 505, 24 };
const juce::Rectangle<int> HeadTrackingView::hintArea{ 40, 316, 505, 24 };
const juce::Rectangle<int> HeadTrackingView::resetArea{ 40, 356, 200, 40 };
const juce::Rectangle<int> HeadTrackingView::closeArea{ 425, 356, 120, 40 };

HeadTrackingView::HeadTrackingView (HeadTracker& trackerIn, juce::ValueTree configStateIn)
    : tracker (trackerIn)
    , configState (std::move (configStateIn))
{
    // Starts at the design size, so scaled() works at factor 1 until the owner resizes the view.
    setBounds (0, 0, designWidth, designHeight);

    for (auto* toggle :
         { &receiveToggle, &otherComputersToggle, &invertToggles[0], &invertToggles[1], &invertToggles[2] })
    {
        toggle->setColour (juce::ToggleButton::textColourId, TarnColours::inkColour);
        toggle->setColour (juce::ToggleButton::tickColourId, TarnColours::inkColour);
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, TarnColours::labelTextColour);
        addAndMakeVisible (*toggle);
    }

    for (auto* label : { &portLabel, &statusLabel, &countersLabel, &hintLabel })
    {
        // Drawn in the label's own font and colour, not the skin's label style.
        label->setName (TarnColours::defaultDrawMarker);
        // The hint line is drawn in the lighter label colour; the other three use ink.
        label->setColour (juce::Label::textColourId,
                          label == &hintLabel ? TarnColours::labelTextColour : TarnColours::inkColour);
        label->setJustificationType (juce::Justification::centredLeft);
        // A scale of 1 keeps long text from being squeezed horizontally to fit.
        label->setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (*label);
    }

    // Only digits, at most five of them, can be typed; values such as 0 or 70000 still get through
    // and are caught by takePort.
    portEditor.setInputRestrictions (5, "0123456789");
    portEditor.setJustification (juce::Justification::centredLeft);
    portEditor.setColour (juce::TextEditor::textColourId, TarnColours::inkColour);
    portEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    portEditor.setColour (juce::TextEditor::outlineColourId, TarnColours::controlColour);
    // Both Return and focus loss commit the port. A port taken on Return is seen again on focus
    // loss and then only clears the error.
    portEditor.onReturnKey = [this] { takePort(); };
    portEditor.onFocusLost = [this] { takePort(); };
    addAndMakeVisible (portEditor);

    for (auto* button : { &resetButton, &closeButton })
    {
        button->setColour (juce::TextButton::buttonColourId, TarnColours::controlColour);
        button->setColour (juce::TextButton::textColourOffId, TarnColours::inkColour);
        addAndMakeVisible (*button);
    }

    receiveToggle.onClick = [this]
    {
        // Each toggle edits a copy of the tracker's current settings, so only its own field
        // changes.
        auto settings = tracker.getSettings();
        settings.enabled = receiveToggle.getToggleState();
        apply (settings);
    };

    otherComputersToggle.onClick = [this]
    {
        auto settings = tracker.getSettings();
        settings.allowAllAddresses = otherComputersToggle.getToggleState();
        apply (settings);
    };

    // The axis index is captured by value: 0 is yaw, 1 pitch, 2 roll.
    for (size_t axis = 0; axis < invertToggles.size(); ++axis)
        invertToggles[axis].onClick = [this, axis]
        {
            auto settings = tracker.getSettings();
            auto& inversion = settings.inversion;
            (axis == 0       ? inversion.yaw
                 : axis == 1 ? inversion.pitch
                             : inversion.roll) = invertToggles[axis].getToggleState();
            apply (settings);
        };

    resetButton.onClick = [this] { tracker.recentre(); };
    // Closing only hides the panel; it stays alive and keeps its timer.
    closeButton.onClick = [this] { setVisible (false); };

    // Fills the port field and the toggles from the tracker before the first paint.
    showSettings();
    refresh();
    startTimerHz (refreshHz);
}

HeadTrackingView::~HeadTrackingView() = default;

juce::Rectangle<int> HeadTrackingView::scaled (juce::Rectangle<int> designArea) const
{
    // At twice the design width, titleArea {40, 30, 400, 32} becomes {80, 60, 800, 64}; fractional
    // results grow to the enclosing pixels.
    const auto s = (double) getWidth() / (double) designWidth;
    return designArea.toDouble().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer();
}

void HeadTrackingView::apply (const HeadTracker::Settings& settings)
{
    // An earlier port error is dropped on any accepted change.
    portError.clear();
    tracker.setSettings (settings);
    // The tree gets the settings read back from the tracker after setSettings, not the requested
    // copy, so it stores what the tracker holds.
    HeadTracker::writeSettings (tracker.getSettings(), configState);
    showSettings();
    refresh();
}

void HeadTrackingView::takePort()
{
    const auto text = portEditor.getText().trim();
    const auto port = text.getIntValue();

    // Empty text, "0" or "70000" fail here. The editor goes back to the current port before the
    // error is set, so the message stays until the next change or a taken valid port.
    if (text.isEmpty() || port < lowestPort || port > highestPort)
    {
        showSettings();
        portError = "The port must be a whole number from 1 to 65535.";
        refresh();
        return;
    }

    // Taking the same port again skips apply, so the tracker gets no new settings; it only clears
    // a stale error.
    if (port == tracker.getSettings().port)
    {
        portError.clear();
        refresh();
        return;
    }

    auto settings = tracker.getSettings();
    settings.port = port;
    apply (settings);
}

void HeadTrackingView::showSettings()
{
    // Sent without a change message, so rewriting the field doesn't trigger anything.
    portEditor.setText (juce::String (tracker.getSettings().port), false);
}

void HeadTrackingView::refresh()
{
    const auto settings = tracker.getSettings();
    const auto status = tracker.getStatus();
    juce::String text;

    // The settings may also change elsewhere (a restored project); the port's text only when taken.
    receiveToggle.setToggleState (settings.enabled, juce::dontSendNotification);
    otherComputersToggle.setToggleState (settings.allowAllAddresses, juce::dontSendNotification);
    invertToggles[0].setToggleState (settings.inversion.yaw, juce::dontSendNotification);
    invertToggles[1].setToggleState (settings.inversion.pitch, juce::dontSendNotification);
    invertToggles[2].setToggleState (settings.inversion.roll, juce::dontSendNotification);
    // Recentring is offered only while receiving is on.
    resetButton.setEnabled (settings.enabled);

    if (portError.isNotEmpty())
        text = portError;
    else if (! settings.enabled)
        text = "Off: the head follows the Yaw, Pitch and Roll parameters only.";
    else if (status.listening)
        text = juce::String ("Listening on ") + (settings.allowAllAddresses ? "every network address" : "127.0.0.1")
            + ", port " + juce::String (status.port) + ".";
    else
        text = "Not listening: " + status.error;

    statusLabel.setText (text, juce::dontSendNotification);

    const auto counters = tracker.getCounters();
    countersLabel.setText ("Messages received " + juce::String (counters.packets) + ", applied "
                               + juce::String (counters.applied) + ", ignored " + juce::String (counters.getIgnored()),
                           juce::dontSendNotification);
}

void HeadTrackingView::paint (juce::Graphics& g)
{
    g.setColour (TarnColours::inkColour);
    // The title font grows with the width in the same ratio as scaled().
    g.setFont (juce::Font (titleHeight * (float) getWidth() / (float) designWidth, juce::Font::bold));
    g.drawText (title, scaled (titleArea), juce::Justification::centredLeft, true);
}

void HeadTrackingView::resized()
{
    const auto font = juce::Font (textHeight * (float) getWidth() / (float) designWidth);

    for (auto* label : { &portLabel, &statusLabel, &countersLabel, &hintLabel })
        label->setFont (font);

    portEditor.setFont (font);
    // setFont alone affects only text typed afterwards, so the text already shown is restyled too.
    portEditor.applyFontToAllText (font);

    receiveToggle.setBounds (scaled (receiveArea));
    portLabel.setBounds (scaled (portLabelArea));
    portEditor.setBounds (scaled (portEditorArea));
    otherComputersToggle.setBounds (scaled (otherComputersArea));

    auto inverts = scaled (invertArea);
    // Integer division splits the row evenly and leaves any remainder unused: 766 pixels give
    // three toggles of 255 and one pixel to spare.
    const auto invertWidth = inverts.getWidth() / (int) invertToggles.size();

    for (auto& toggle : invertToggles)
        toggle.setBounds (inverts.removeFromLeft (invertWidth));
    statusLabel.setBounds (scaled (statusArea));
    countersLabel.setBounds (scaled (countersArea));
    hintLabel.setBounds (scaled (hintArea));
    resetButton.setBounds (scaled (resetArea));
    closeButton.setBounds (scaled (closeArea));
}

} // namespace korvane
