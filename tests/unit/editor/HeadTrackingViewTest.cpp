#include "editor/HeadTrackingView.h"
#include "editor/ListenerView.h"
#include "editor/ModalView.h"
#include "editor/SpeakerLayoutView.h"
#include "support/EditorTestSupport.h"
#include "support/LoopbackSender.h"
#include "support/OscWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane
{
namespace
{
juce::Button* findHeadTrackingButton (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == AudioPluginAudioProcessorEditor::headTrackingButtonText)
                return button;

    return nullptr;
}

// The full edition's header has a button that opens the panel over the editor; the Lite edition has none.
TEST (HeadTrackingPanel, TheHeadersButtonOpensItInTheFullEditionOnly)
{
    test::OpenEditor lite;
    EXPECT_EQ (findHeadTrackingButton (*lite.editor), nullptr);

    test::OpenEditor full (Edition::full());
    auto* button = findHeadTrackingButton (*full.editor);
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());

    button->triggerClick();
    auto* modal = test::findChild<ModalView> (*full.editor);
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return modal != nullptr && modal->isVisible(); }));
    auto* panel = dynamic_cast<HeadTrackingView*> (modal->getContent());
    ASSERT_NE (panel, nullptr);

    panel->getCloseButton().triggerClick();
    EXPECT_TRUE (test::MessageLoop::runUntil ([&] { return ! modal->isVisible(); }));

    // Again, after the about panel took the overlay.
    full.editor->aboutButtonClicked (nullptr);
    EXPECT_NE (modal->getContent(), panel);
    button->triggerClick();
    EXPECT_TRUE (test::MessageLoop::runUntil ([&] { return modal->isVisible() && modal->getContent() == panel; }));
}

// The title bar holds the listener's HRTF and EQ boxes and, beside them, the head tracking button: at both sizes
// the two do not overlap, stay above the diagram and inside the editor, and the button's text fits it.
TEST (HeadTrackingPanel, TheHeadersButtonSitsBesideTheListenersBoxesAtBothSizes)
{
    test::OpenEditor full (Edition::full());
    auto* button = findHeadTrackingButton (*full.editor);
    auto* listener = full.editor->getListenerView();
    ASSERT_NE (button, nullptr);
    ASSERT_NE (listener, nullptr);
    auto* diagram = test::findChild<SpeakerLayoutView> (*full.editor);
    ASSERT_NE (diagram, nullptr);

    for (const auto& [width, height] : { std::pair{ 826, 539 }, std::pair{ 1652, 1078 } })
    {
        SCOPED_TRACE (width);
        full.editor->setSize (width, height);

        EXPECT_TRUE (button->isVisible());
        EXPECT_FALSE (button->getBounds().intersects (listener->getBounds()));
        EXPECT_TRUE (full.editor->getLocalBounds().contains (button->getBounds()));
        EXPECT_LE (button->getBottom(), diagram->getY());

        // JUCE's own measure of the text at the button's height.
        juce::HyperlinkButton measure (button->getButtonText(), juce::URL());
        measure.setSize (1, button->getHeight());
        measure.changeWidthToFitText();
        EXPECT_LE (measure.getWidth(), button->getWidth());
    }
}

/** A panel on a full-edition processor's tracker. */
class HeadTrackingPanelTest : public ::testing::Test
{
protected:
    HeadTracker& tracker() { return *processor.getHeadTracker(); }

    /** Clicks as a user does (the click arrives through the message loop). */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        test::MessageLoop::runFor (30);
    }

    void enterPort (const juce::String& text)
    {
        panel.getPortEditor().setText (text, false);
        panel.getPortEditor().onReturnKey();
    }

    AudioPluginAudioProcessor processor{ Edition::full() };
    HeadTrackingView panel{ tracker(), processor.getConfigState() };
};

// Switching OSC on listens on the loopback address and says so; the port takes whole numbers from 1 to 65535 and
// refuses anything else, changing nothing; both are kept in the project and a restored project applies them.
TEST_F (HeadTrackingPanelTest, SettingsApplyAtOnceAndAreSavedWithTheProject)
{
    EXPECT_FALSE (tracker().getSettings().enabled);
    EXPECT_TRUE (panel.getStatusLabel().getText().startsWith ("Off")) << panel.getStatusLabel().getText();

    // A port nothing else uses: the one a probe socket is given, then closed.
    const auto freePort = []
    {
        HeadTracker probe;
        HeadTracker::Settings settings;
        settings.enabled = true;
        settings.port = 0;
        probe.setSettings (settings);
        return probe.getStatus().port;
    }();
    ASSERT_GT (freePort, 0);

    enterPort (juce::String (freePort));
    click (panel.getReceiveToggle());
    EXPECT_TRUE (tracker().getSettings().enabled);
    EXPECT_EQ (tracker().getSettings().port, freePort);
    EXPECT_TRUE (tracker().getStatus().listening) << tracker().getStatus().error;
    EXPECT_EQ (panel.getStatusLabel().getText(), "Listening on 127.0.0.1, port " + juce::String (freePort) + ".");

    for (const auto* bad : { "0", "70000", "" })
    {
        enterPort (bad);
        EXPECT_EQ (tracker().getSettings().port, freePort) << "'" << bad << "'";
        EXPECT_TRUE (panel.getStatusLabel().getText().contains ("from 1 to 65535")) << "'" << bad << "'";
        EXPECT_EQ (panel.getPortEditor().getText(), juce::String (freePort)) << "'" << bad << "'";
    }

    click (panel.getInvertToggle (0));
    EXPECT_TRUE (tracker().getSettings().inversion.yaw);
    EXPECT_FALSE (tracker().getSettings().inversion.pitch || tracker().getSettings().inversion.roll);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    click (panel.getReceiveToggle()); // off here, so that the restored instance can take the port
    EXPECT_FALSE (tracker().getStatus().listening);

    AudioPluginAudioProcessor restored (Edition::full());
    restored.restoreState (state);
    EXPECT_TRUE (restored.getHeadTracker()->getSettings().enabled);
    EXPECT_EQ (restored.getHeadTracker()->getSettings().port, freePort);
    EXPECT_TRUE (restored.getHeadTracker()->getStatus().listening);
    EXPECT_TRUE (restored.getHeadTracker()->getSettings().inversion.yaw);

    // A project saved without them turns a listening tracker off.
    juce::MemoryBlock plain;
    AudioPluginAudioProcessor (Edition::full()).getStateInformation (plain);
    restored.restoreState (plain);
    EXPECT_FALSE (restored.getHeadTracker()->getStatus().listening);
}

// A tracker's messages show in the counters, and "Reset orientation" makes the present orientation straight ahead.
TEST_F (HeadTrackingPanelTest, CountsTheMessagesAndResetsTheOrientation)
{
    HeadTracker::Settings settings;
    settings.enabled = true;
    settings.port = 0;
    tracker().setSettings (settings);
    panel.refresh();
    ASSERT_TRUE (tracker().getStatus().listening);
    EXPECT_TRUE (panel.getResetButton().isEnabled());

    test::LoopbackSender sender;
    ASSERT_TRUE (sender.send (tracker().getStatus().port, test::OscWriter::message ("/ypr", { 30.0f, 0.0f, 0.0f })));
    ASSERT_TRUE (sender.send (tracker().getStatus().port, test::OscWriter::message ("/nonsense", { 1.0f })));
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return tracker().getCounters().packets >= 2; }));
    panel.refresh();
    EXPECT_EQ (panel.getCountersLabel().getText(), "Messages received 2, applied 1, ignored 1");

    HeadTracker::Reading reading;
    ASSERT_TRUE (tracker().read (reading));
    EXPECT_NEAR (reading.orientation.toYawPitchRoll().yaw, 30.0, 1.0e-3);

    click (panel.getResetButton());
    ASSERT_TRUE (tracker().read (reading));
    EXPECT_NEAR (reading.orientation.angleTo (HeadOrientation()), 0.0, 1.0e-6);
}

// Every text of the panel fits its place at the design size (the panel is shown at that size at any window size).
TEST_F (HeadTrackingPanelTest, EveryTextFitsItsPlace)
{
    // The longest texts the status and counter lines show.
    const juce::String longest[] = { "Listening on every network address, port 65535.",
                                     "The port must be a whole number from 1 to 65535.",
                                     "Off: the head follows the Yaw, Pitch and Roll parameters only.",
                                     "Messages received 999999999, applied 999999999, ignored 999999999" };

    for (const auto& text : longest)
    {
        const auto& label = panel.getStatusLabel();
        EXPECT_LE (label.getFont().getStringWidthFloat (text), (float) label.getWidth() - 2.0f * 5.0f) << text;
    }

    for (auto* toggle : { &panel.getReceiveToggle(),
                          &panel.getOtherComputersToggle(),
                          &panel.getInvertToggle (0),
                          &panel.getInvertToggle (1),
                          &panel.getInvertToggle (2) })
    {
        // JUCE draws a toggle's text at up to 15 px right of its tick box.
        const auto fontSize = juce::jmin (15.0f, (float) toggle->getHeight() * 0.75f);
        const auto room = (float) toggle->getWidth() - (std::round (fontSize * 1.1f) + 10.0f) - 2.0f;
        EXPECT_LE (juce::Font (fontSize).getStringWidthFloat (toggle->getButtonText()), room)
            << toggle->getButtonText();
    }

    for (auto* button : { &panel.getResetButton(), &panel.getCloseButton() })
    {
        const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
        EXPECT_LE (font.getStringWidthFloat (button->getButtonText()), (float) button->getWidth() - 8.0f)
            << button->getButtonText();
    }

    const auto titleFont = juce::Font (HeadTrackingView::titleHeight, juce::Font::bold);
    EXPECT_LE (titleFont.getStringWidthFloat (HeadTrackingView::title), (float) HeadTrackingView::titleArea.getWidth());
}

} // namespace
} // namespace korvane
