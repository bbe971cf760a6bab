/*
 * Checks the editor shell. It covers each child's bounds at the opening size (half the 1652 x 1078
 * picture) and at full size, the size limits derived from the display's user area, and the
 * stacking order of the children. It also covers the full edition's per-channel input meter panel
 * and the about panel shown through the modal overlay. A last test runs repeated close and reopen
 * cycles that must keep showing the processor's state. Full-size rectangles are exactly twice the
 * opening ones, so every child scales with the picture.
 */
#include "editor/AboutView.h"
#include "editor/BackgroundImageView.h"
#include "editor/ChannelMeterListView.h"
#include "editor/ControlView.h"
#include "editor/DraggableLabelView.h"
#include "editor/LayoutList.h"
#include "editor/LevelMeterView.h"
#include "editor/ModalView.h"
#include "editor/SpeakerLayoutView.h"
#include "editor/TarnSlider.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using test::findChild;
using test::OpenEditor;

// The expected rectangle of every child, in editor coordinates, plus the gain slider's grab width.
struct ChildBounds
{
    juce::Rectangle<int> background, speakerLayout, gainSlider, inputMeter, outputMeter, controlView, gainLabel,
        layoutList, modal;
    int grabWidth;
};

// The first level meter found is taken as the input meter and the second as the output meter.
void expectChildBounds (AudioPluginAudioProcessorEditor& editor, const ChildBounds& expected)
{
    EXPECT_EQ (findChild<BackgroundImageView> (editor)->getBounds(), expected.background);
    EXPECT_EQ (findChild<SpeakerLayoutView> (editor)->getBounds(), expected.speakerLayout);
    EXPECT_EQ (findChild<TarnSlider> (editor)->getBounds(), expected.gainSlider);
    EXPECT_EQ (findChild<LevelMeterView> (editor, 0)->getBounds(), expected.inputMeter);
    EXPECT_EQ (findChild<LevelMeterView> (editor, 1)->getBounds(), expected.outputMeter);
    EXPECT_EQ (findChild<ControlView> (editor)->getBounds(), expected.controlView);
    EXPECT_EQ (findChild<DraggableLabelView> (editor)->getBounds(), expected.gainLabel);
    EXPECT_EQ (findChild<LayoutList> (editor)->getBounds(), expected.layoutList);
    EXPECT_EQ (findChild<ModalView> (editor)->getBounds(), expected.modal);
    EXPECT_EQ (findChild<TarnSlider> (editor)->getGrabWidth(), expected.grabWidth);
}

// Opened, the editor is at half the picture's size; at any size, every child sits on its rectangle of the
// picture, scaled.
TEST (EditorShell, EveryChildHasItsPictureRectangleAtTheOpeningAndTheFullSize)
{
    struct Case
    {
        int width, height;
        ChildBounds expected;
    };
    // Every full-size value doubles the opening one, e.g. the speaker layout 200, 42, 399, 480
    // becomes 400, 84, 798, 960, and the grab width 24 becomes 48.
    const Case cases[] = {
        { 826,
          539,
          { { 0, 0, 826, 539 },
            { 200, 42, 399, 480 },
            { 656, 125, 62, 317 },
            { 87, 137, 28, 287 },
            { 725, 137, 28, 287 },
            { 210, 450, 377, 62 },
            { 670, 446, 90, 20 },
            { 53, 446, 98, 22 },
            { 0, 0, 826, 539 },
            24 } },
        { 1652,
          1078,
          { { 0, 0, 1652, 1078 },
            { 400, 84, 798, 960 },
            { 1312, 250, 124, 634 },
            { 174, 274, 56, 574 },
            { 1450, 274, 56, 574 },
            { 420, 900, 754, 124 },
            { 1340, 892, 180, 40 },
            { 106, 892, 196, 44 },
            { 0, 0, 1652, 1078 },
            48 } },
    };

    OpenEditor open;
    auto& editor = *open.editor;
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 826, 539)) << "the opening size";

    // The trace names the size, so a failing rectangle reports which case it came from.
    for (const auto& [width, height, expected] : cases)
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        editor.setSize (width, height);
        expectChildBounds (editor, expected);
    }
}

TEST (EditorShell, KeepsTheAspectRatioWithinItsLimitsWhenResized)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto* constrainer = editor.getConstrainer();

    // No display here: the limits hold the picture at its full size.
    EXPECT_EQ (constrainer->getMinimumWidth(), 826);
    EXPECT_EQ (constrainer->getMinimumHeight(), 539);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1652);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1078);
    // The fixed ratio is the picture's own, about 1.532, so resizing never distorts the layout.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1652.0 / 1078.0);
    EXPECT_TRUE (editor.isResizable());

    // An oversized request clamps to the maximum and a tiny one to the minimum, both keeping the
    // ratio.
    editor.setBoundsConstrained ({ 0, 0, 3000, 2000 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1652, 1078));

    editor.setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 826, 539));
}

TEST (EditorShell, SizeLimitsFollowTheDisplaysUserArea)
{
    struct Case
    {
        std::optional<juce::Rectangle<int>> userArea;
        int maximumWidth, maximumHeight;
    };

    // The maximum is the picture scaled down to fit the user area, never larger than full size and
    // never below the minimum. For example, 1040 high allows 1040 * 1652 / 1078 ≈ 1594 wide, and
    // 1280 wide allows 1280 * 1078 / 1652 ≈ 835 high.
    const Case cases[] = {
        { std::nullopt, 1652, 1078 }, // no display: the picture counts as fitting
        { juce::Rectangle<int> (0, 0, 2560, 1400), 1652, 1078 },
        { juce::Rectangle<int> (0, 0, 1652, 1078), 1652, 1078 },
        { juce::Rectangle<int> (0, 0, 1920, 1040), 1594, 1040 }, // 1040 / 1078 of the picture
        { juce::Rectangle<int> (0, 0, 1280, 1024), 1280, 835 }, // width-bound
        { juce::Rectangle<int> (0, 0, 800, 600), 826, 539 }, // fits only at 522 high: not resizable
    };

    for (const auto& c : cases)
    {
        // A static function, so the limits can be checked for any display without one being
        // present.
        const auto limits = AudioPluginAudioProcessorEditor::calculateSizeLimits (1652, 1078, c.userArea);
        const auto name = c.userArea.has_value() ? c.userArea->toString() : juce::String ("no display");
        EXPECT_EQ (limits.minimumWidth, 826) << name;
        EXPECT_EQ (limits.minimumHeight, 539) << name;
        EXPECT_EQ (limits.maximumWidth, c.maximumWidth) << name;
        EXPECT_EQ (limits.maximumHeight, c.maximumHeight) << name;
    }
}

TEST (EditorShell, ChildrenAreStackedBackgroundFirstControlStripLast)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // At rest the modal overlay sits just below the control strip, which is last; showing the
    // about panel moves the overlay above it, as a later test checks.
    std::vector<juce::Component*> expected{
        findChild<BackgroundImageView> (editor), findChild<SpeakerLayoutView> (editor),
        findChild<LevelMeterView> (editor, 0),   findChild<LevelMeterView> (editor, 1),
        findChild<LayoutList> (editor),          findChild<DraggableLabelView> (editor),
        findChild<TarnSlider> (editor),          findChild<ModalView> (editor),
        findChild<ControlView> (editor)
    };

    std::vector<juce::Component*> views;

    // Children outside the list are skipped, so only the relative order of these views is
    // compared.
    for (auto* child : editor.getChildren())
        if (std::find (expected.begin(), expected.end(), child) != expected.end())
            views.push_back (child);

    EXPECT_EQ (views, expected);
    // The overlay exists from the start but stays hidden until a panel is shown.
    EXPECT_FALSE (findChild<ModalView> (editor)->isVisible());
    EXPECT_TRUE (editor.isOpaque());

    auto& label = findChild<DraggableLabelView> (editor)->label;
    EXPECT_EQ (label.getName().toStdString(), "GainVolumeLabel@indicator");
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
}

TEST (FullEditionEditor, InputPanelHasAMeterRowPerChannelOfTheTracksLayoutAndTheWideLayoutList)
{
    OpenEditor open (Edition::full());
    // The input bus is set to the 22.2ch layout's channel set, which the meter panel must follow.
    open.setInputBus (getLayoutChannelSet (getSpeakerLayoutByName ("22.2ch").id));
    auto& editor = *open.editor;

    auto* meters = findChild<ChannelMeterListView> (editor);
    ASSERT_NE (meters, nullptr);
    EXPECT_NE (findChild<LevelMeterView> (editor), nullptr) << "the output meter";
    EXPECT_EQ (findChild<LevelMeterView> (editor, 1), nullptr) << "no two-bar input meter";

    // The bus selects "22.2ch"; the meters follow it and the level service's 24 channels.
    ASSERT_TRUE (test::MessageLoop::runUntil (
        [&] { return meters->getRowLabels().size() == 24 && meters->getLevelsDb().size() == 24; }));
    // The first and last row labels pin the channel order of the layout.
    EXPECT_EQ (meters->getRowLabels()[0].toStdString(), "FL45");
    EXPECT_EQ (meters->getRowLabels()[23].toStdString(), "BtFR45");

    struct Case
    {
        int width, height;
        juce::Rectangle<int> meters, layoutList;
    };

    for (const auto& c : { Case{ 826, 539, { 42, 122, 120, 306 }, { 36, 446, 132, 22 } },
                           Case{ 1652, 1078, { 84, 244, 240, 612 }, { 72, 892, 264, 44 } } })
    {
        editor.setSize (c.width, c.height);
        EXPECT_EQ (meters->getBounds(), c.meters) << c.width;
        EXPECT_EQ (findChild<LayoutList> (editor)->getBounds(), c.layoutList) << c.width;
        // The speaker diagram holds one child per channel of the layout, 24 here at both sizes.
        EXPECT_EQ (findChild<SpeakerLayoutView> (editor)->getNumChildComponents(), 24) << c.width;
    }
}

class EditorAboutPanel : public ::testing::Test
{
protected:
    // Runs the info button's handler directly, without a real click.
    void clickInformationButton() { findChild<ControlView> (*open.editor)->getInfoButton().onClick(); }

    OpenEditor open;
};

TEST_F (EditorAboutPanel, InformationButtonShowsTheAboutPanelCentredOverTheWindow)
{
    auto& modal = *findChild<ModalView> (*open.editor);
    clickInformationButton();

    ASSERT_TRUE (modal.isVisible());
    auto* about = dynamic_cast<AboutView*> (modal.getContent());
    ASSERT_NE (about, nullptr);
    EXPECT_TRUE (about->isVisible());
    // Centred over the 826 x 539 window: (826 - 585) / 2 = 120.5, drawn at 121, and (539 - 427) /
    // 2 = 56.
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (121, 56, 585, 427));
    // The close button's rectangle is relative to the about panel.
    EXPECT_EQ (about->getCloseButton().getBounds(), juce::Rectangle<int> (516, 27, 32, 32));

    // The overlay is in front of every view, the control strip included.
    auto* controls = findChild<ControlView> (*open.editor);
    EXPECT_GT (open.editor->getIndexOfChildComponent (&modal), open.editor->getIndexOfChildComponent (controls));
    // (400, 480) lies both on the control strip and inside the panel, so the panel must win; (20,
    // 20) lies outside the panel but is caught by the overlay, which blocks the views beneath it.
    EXPECT_EQ (open.editor->getComponentAt (400, 480), about);
    EXPECT_EQ (open.editor->getComponentAt (20, 20), &modal);
}

TEST_F (EditorAboutPanel, ClosingAndReopeningShowsTheSamePanelAgain)
{
    auto& modal = *findChild<ModalView> (*open.editor);
    clickInformationButton();
    auto* about = dynamic_cast<AboutView*> (modal.getContent());
    ASSERT_NE (about, nullptr);

    about->getCloseButton().onClick();
    EXPECT_FALSE (about->isVisible());
    EXPECT_FALSE (modal.isVisible());

    // A second click while the panel is shown must not add another panel: the content stays the
    // same object and the overlay keeps one child.
    clickInformationButton();
    clickInformationButton();
    EXPECT_EQ (modal.getContent(), about);
    EXPECT_TRUE (modal.isVisible());
    EXPECT_TRUE (about->isVisible());
    EXPECT_EQ (modal.getNumChildComponents(), 1);
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (121, 56, 585, 427));
}

TEST_F (EditorAboutPanel, EditorDestroyedWhileThePanelIsShownLeavesNothingBehind)
{
    clickInformationButton();
    ASSERT_TRUE (findChild<ModalView> (*open.editor)->isVisible());

    // Running the loop after closing lets deferred work from the destroyed editor run before a new
    // one opens.
    open.close();
    test::MessageLoop::runFor (50);

    // JUCE's leak detector and assertions (which fail the test) watch the rest.
    open.open();
    // A fresh editor starts with its overlay hidden, even though the last one closed with the
    // panel shown.
    EXPECT_FALSE (findChild<ModalView> (*open.editor)->isVisible());
}

TEST (EditorShell, ManyOpenAndCloseCyclesShowTheSameStateEveryTime)
{
    OpenEditor open;
    auto& processor = *open.processor;
    // Set on the processor before any cycle, so every new editor must read the layout and skin
    // from it.
    processor.getApvtsManager().setChoiceByName ("Channel Config", "LFE2ch");
    processor.getConfigState().setProperty ("isDark", true, nullptr);

    for (int cycle = 0; cycle < 25; ++cycle)
    {
        open.close();
        open.open();

        // Every fifth cycle leaves the about panel shown and a repaint pending, so the editor is
        // destroyed with work outstanding.
        if (cycle % 5 == 0)
        {
            findChild<ControlView> (*open.editor)->getInfoButton().onClick();
            findChild<TarnSlider> (*open.editor)->repaint();
        }

        test::MessageLoop::runFor (5);

        auto& list = findChild<LayoutList> (*open.editor)->getComboBox();
        ASSERT_EQ (list.getText().toStdString(), "LFE2ch") << "cycle " << cycle;
        // The LFE2ch diagram has two speaker children; a stale or doubled diagram would change the
        // count.
        ASSERT_EQ (findChild<SpeakerLayoutView> (*open.editor)->getNumChildComponents(), 2) << "cycle " << cycle;
    }

    open.close();
    test::MessageLoop::runFor (50);
}

} // namespace
} // namespace korvane
