/*
 * Tests the view that shows the listener's HRTF choice, the headphone EQ choice and the last
 * message of the listener response service inside the plugin editor. The first test checks three
 * things: only the full edition creates the view, its bounds follow the editor's listener area
 * scaled by width over 1652, and the longest known texts fit their areas once squeezed to the
 * view's minimum horizontal scale. The second test gives the service a bad EQ file and then a good
 * one. For each, it waits on the message loop until the view shows the result, and it then checks
 * the bypass marker.
 */
#include "editor/ListenerView.h"
#include "services/ListenerResponseService.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using test::findChild;
using test::OpenEditor;

// Service work finishes asynchronously, so each wait polls the message loop for up to 20 seconds
// before failing.
constexpr int messageTimeoutMs = 20000;

TEST (ListenerViewInEditor, TheFullEditionShowsItInTheTitleBarAtBothSizesAndTheLiteEditionDoesNot)
{
    {
        // The lite editor lives in its own scope, so it is destroyed before the full one opens.
        OpenEditor lite;
        EXPECT_EQ (findChild<ListenerView> (*lite.editor), nullptr);
        EXPECT_EQ (lite.editor->getListenerView(), nullptr);
    }

    OpenEditor full (Edition::full());
    auto* view = findChild<ListenerView> (*full.editor);
    ASSERT_NE (view, nullptr);
    EXPECT_TRUE (view->isVisible());

    // Texts the view shows, the longest of each kind a user meets: each fits its area at both sizes (squeezed
    // at most to the view's limit), in either skin (the skins change colours, not geometry).
    const juce::String boxTexts[] = { "HRTF: Reference",
                                      "HRTF: subject_165_hrir_48k",
                                      "Headphone EQ: none",
                                      "EQ: Over-ear studio ParametricEQ (bypassed)" };
    const juce::String messages[] = {
        "Making the responses... 100%",
        "The SOFA file \"subject_165.sofa\" is missing: \"Reference\" plays instead.",
        "The headphone EQ file \"ParametricEQ.txt\" cannot be used: line 12: Q must be from 0.01 to 100.",
    };

    // 826 x 539 is exactly half of 1652 x 1078, so the scale is 0.5 in the first pass and 1 in the
    // second.
    for (const auto& [width, height] : { std::pair{ 826, 539 }, std::pair{ 1652, 1078 } })
    {
        SCOPED_TRACE (width);
        full.editor->setSize (width, height);
        // The scale comes from the width alone: at 826 it is 826 / 1652 = 0.5. The expected
        // rectangle is the listener area with position and size scaled, then widened to whole
        // pixels.
        const auto scale = (float) width / 1652.0f;
        EXPECT_EQ (view->getBounds(),
                   AudioPluginAudioProcessorEditor::listenerArea
                       .withPosition (AudioPluginAudioProcessorEditor::listenerArea.getPosition() * scale)
                       .withSize (AudioPluginAudioProcessorEditor::listenerArea.getWidth() * scale,
                                  AudioPluginAudioProcessorEditor::listenerArea.getHeight() * scale)
                       .getSmallestIntegerContainer());

        const auto font = view->getFont();
        EXPECT_LE (font.getHeight(), view->getMessageArea().getHeight());
        EXPECT_LE (font.getHeight(), view->getHrtfTextArea().getHeight());

        // Each text's width, multiplied by the smallest horizontal squeeze the view allows, must
        // not exceed its area's width. Box texts are checked against the EQ text area and messages
        // against the message area.
        for (const auto& text : boxTexts)
            EXPECT_LE (font.getStringWidthFloat (text) * ListenerView::minimumHorizontalScale,
                       view->getEqTextArea().getWidth())
                << text;

        for (const auto& text : messages)
            EXPECT_LE (font.getStringWidthFloat (text) * ListenerView::minimumHorizontalScale,
                       view->getMessageArea().getWidth())
                << text;
    }
}

TEST (ListenerViewInEditor, ShowsTheChoiceAndTheLastErrorOfTheService)
{
    OpenEditor full (Edition::full());
    auto* view = full.editor->getListenerView();
    ASSERT_NE (view, nullptr);
    auto& service = *full.processor->getListenerResponses();

    EXPECT_EQ (view->getHrtfText(), "HRTF: Reference");
    EXPECT_EQ (view->getEqText(), "Headphone EQ: none");
    EXPECT_TRUE (view->getMessageText().isEmpty());

    // The bad file's name must show up in the message, while the EQ choice stays as it was.
    const auto bad = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarn-view-bad.txt");
    bad.replaceWithText ("nothing an equaliser would say\n");
    service.loadEqFile (bad);
    // loadEqFile returns before the work ends, so the test waits for the status to leave the
    // working state.
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return ! service.getStatus().isWorking; }, messageTimeoutMs));
    EXPECT_TRUE (view->getMessageText().contains ("tarn-view-bad.txt")) << view->getMessageText();
    EXPECT_EQ (view->getEqText(), "Headphone EQ: none") << "a bad file changes nothing";

    const auto good = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarn-view-good.txt");
    good.replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n");
    service.loadEqFile (good);
    // The EQ label uses the file name without its extension. The wait covers both the end of the
    // work and the view's update.
    ASSERT_TRUE (test::MessageLoop::runUntil (
        [&] { return ! service.getStatus().isWorking && view->getEqText() == "EQ: tarn-view-good"; },
        messageTimeoutMs))
        << view->getEqText() << " / " << view->getMessageText();
    EXPECT_TRUE (view->getMessageText().isEmpty()) << view->getMessageText();

    // Bypassing keeps the loaded file and appends a marker to the EQ label.
    service.setEqBypassed (true);
    ASSERT_TRUE (
        test::MessageLoop::runUntil ([&] { return view->getEqText().endsWith ("(bypassed)"); }, messageTimeoutMs));
}

} // namespace
} // namespace korvane
