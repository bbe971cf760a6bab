#pragma once

#include "services/HeadTracker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace korvane
{

/** The head tracker's panel (full edition), presented by the modal overlay: receiving a tracker's OSC messages on
    or off, the port, whether other computers may send, the axes a tracker counts the other way round, what the
    receiver is doing (listening where, or why it
    cannot), the counts of messages received, applied and ignored, and "Reset orientation" (the tracker's present
    orientation becomes straight ahead). A change applies at once and is kept in the instance's "ConfigState"
    (saved with the project; the processor applies a restored one). Laid out for 585 x 427 design units, scaled
    with the view's width; its close button hides it, which closes the overlay.

    Threading: message thread only. The tracker and the tree's owner outlive the view.
*/
class HeadTrackingView final : public juce::Component, private juce::Timer
{
public:
    HeadTrackingView (HeadTracker& tracker, juce::ValueTree configState);
    ~HeadTrackingView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ToggleButton& getReceiveToggle() noexcept { return receiveToggle; }
    juce::TextEditor& getPortEditor() noexcept { return portEditor; }
    juce::ToggleButton& getOtherComputersToggle() noexcept { return otherComputersToggle; }

    /** The tracker's axes counted the other way round: yaw, pitch, roll. */
    juce::ToggleButton& getInvertToggle (int axis) noexcept { return invertToggles[(size_t) axis]; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getCountersLabel() noexcept { return countersLabel; }

    /** Reads the tracker's status and counters again (a timer does it refreshHz times a second). */
    void refresh();

    static constexpr int refreshHz = 10;
    static constexpr int designWidth = 585;
    static constexpr int designHeight = 427;
    static constexpr float textHeight = 15.0f;
    static constexpr float titleHeight = 22.0f;

    static const juce::String title;

    /** Design rectangles, scaled with the view's width. */
    static const juce::Rectangle<int> titleArea;
    static const juce::Rectangle<int> receiveArea;
    static const juce::Rectangle<int> portLabelArea;
    static const juce::Rectangle<int> portEditorArea;
    static const juce::Rectangle<int> otherComputersArea;
    static const juce::Rectangle<int> invertArea; // three toggles side by side
    static const juce::Rectangle<int> statusArea;
    static const juce::Rectangle<int> countersArea;
    static const juce::Rectangle<int> hintArea;
    static const juce::Rectangle<int> resetArea;
    static const juce::Rectangle<int> closeArea;

private:
    void timerCallback() override { refresh(); }
    void apply (const HeadTracker::Settings& settings);
    void takePort();
    void showSettings();
    juce::Rectangle<int> scaled (juce::Rectangle<int> designArea) const;

    HeadTracker& tracker;
    juce::ValueTree configState;
    juce::String portError;

    juce::ToggleButton receiveToggle{ "Receive orientation over OSC" };
    juce::Label portLabel{ {}, "Port" };
    juce::TextEditor portEditor;
    juce::ToggleButton otherComputersToggle{ "Accept messages from other computers" };
    std::array<juce::ToggleButton, 3> invertToggles{ juce::ToggleButton ("Invert yaw"),
                                                     juce::ToggleButton ("Invert pitch"),
                                                     juce::ToggleButton ("Invert roll") };
    juce::Label statusLabel, countersLabel;
    juce::Label hintLabel{ {}, "Face your screen, then press Reset orientation." };
    juce::TextButton resetButton{ "Reset orientation" };
    juce::TextButton closeButton{ "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingView)
};

} // namespace korvane
