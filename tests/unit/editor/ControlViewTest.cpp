/*
 * Checks the control strip under the editor: where its caption, skin switch and two buttons sit at
 * three widths; the skin switch flipping "isDark" in a settings tree and showing the matching
 * picture; the info and help buttons notifying every registered listener; presses on empty parts
 * of the strip passing through; and the caption's text. A second fixture opens a whole editor and
 * compares snapshot pixels with the embedded skin pictures. This confirms that the switch, a
 * restored state and a reopened editor all show the same skin, and that two instances keep
 * separate skins.
 */
#include "editor/ControlView.h"
#include "editor/BackgroundImageView.h"
#include "rendering/EmbeddedImageCache.h"
#include "support/EditorTestSupport.h"

#include <TarnUiResources.h>
#include <gtest/gtest.h>

namespace korvane
{
namespace
{
// The picture the skin switch is expected to show for a skin, fetched from the same image cache
// the view reads, so tests can compare images directly.
juce::Image skinSwitchPicture (bool dark)
{
    return dark
        ? EmbeddedImageCache::get (TarnUiResources::Dark_Mode_Active_png, TarnUiResources::Dark_Mode_Active_pngSize)
        : EmbeddedImageCache::get (TarnUiResources::Light_Mode_Active_png, TarnUiResources::Light_Mode_Active_pngSize);
}

// Stores each callback's name with the view that sent it, in arrival order, so a test can check
// who was told, what, and in which order.
struct RecordingListener final : public ControlViewListener
{
    void aboutButtonClicked (ControlView* view) override { calls.push_back ({ "about", view }); }
    void helpButtonClicked (ControlView* view) override { calls.push_back ({ "help", view }); }

    std::vector<std::pair<std::string, ControlView*>> calls;
};

// The settings tree starts with no properties, and members are built in declaration order: the
// processor and tree exist before the view that is constructed from them.
class ControlStrip : public ::testing::Test
{
protected:
    AudioPluginAudioProcessor processor; // for the value tree state and the look and feel
    juce::ValueTree settings{ "ConfigState" };
    ControlView view{ processor.getApvtsManager().getValueTreeState(), settings };
};

TEST_F (ControlStrip, LaysOutItsChildrenByTheStripsWidth)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> label, skinSwitch, info, help;
    };

    // The 754-wide case is exactly twice the 377-wide one, e.g. the caption goes from 161, 25, 45,
    // 16 to 322, 50, 90, 32. The skin switch starts above the strip (negative y) and is taller
    // than the strip.
    const Case cases[] = {
        { 377, 62, { 161, 25, 45, 16 }, { 180, -2, 121, 75 }, { 309, 25, 20, 20 }, { 339, 25, 20, 20 } },
        { 754, 124, { 322, 50, 90, 32 }, { 361, -3, 243, 151 }, { 618, 50, 40, 40 }, { 678, 50, 40, 40 } },
        { 500, 82, { 213, 33, 61, 22 }, { 239, -2, 161, 100 }, { 409, 33, 28, 27 }, { 449, 33, 28, 27 } },
    };

    for (const auto& c : cases)
    {
        // Only the size is set, so the view must lay out its children on resize, with no explicit
        // layout call.
        view.setSize (c.width, c.height);
        EXPECT_EQ (view.getModeLabel().getBounds(), c.label) << c.width;
        EXPECT_EQ (view.getSkinSwitch().getBounds(), c.skinSwitch) << c.width;
        EXPECT_EQ (view.getInfoButton().getBounds(), c.info) << c.width;
        EXPECT_EQ (view.getHelpButton().getBounds(), c.help) << c.width;
    }
}

TEST_F (ControlStrip, SkinSwitchFlipsIsDarkAndShowsTheCurrentSkin)
{
    // A fresh tree has no "isDark", and the view must treat that as the light skin.
    ASSERT_FALSE (settings.hasProperty ("isDark"));
    EXPECT_EQ (view.getSkinSwitch().getNormalImage(), skinSwitchPicture (false));

    // Calling the handler directly runs it at once, with no message loop involved.
    view.getSkinSwitch().onClick();
    EXPECT_TRUE (settings.hasProperty ("isDark"));
    EXPECT_TRUE ((bool) settings["isDark"]);
    EXPECT_EQ (view.getSkinSwitch().getNormalImage(), skinSwitchPicture (true));
    // The down image changes too, so holding the switch pressed never flashes the other skin's
    // picture.
    EXPECT_EQ (view.getSkinSwitch().getDownImage(), skinSwitchPicture (true));

    view.getSkinSwitch().onClick();
    EXPECT_FALSE ((bool) settings["isDark"]);
    EXPECT_EQ (view.getSkinSwitch().getNormalImage(), skinSwitchPicture (false));

    // The tree may change from elsewhere too (a restored state).
    settings.setProperty ("isDark", true, nullptr);
    EXPECT_EQ (view.getSkinSwitch().getNormalImage(), skinSwitchPicture (true));
}

TEST_F (ControlStrip, ButtonsTellEveryListener)
{
    RecordingListener first, second;
    view.addListener (&first);
    view.addListener (&second);
    view.addListener (&second); // ignored: already registered

    view.getInfoButton().onClick();
    view.getHelpButton().onClick();
    // Removed after two clicks, so the first listener misses only the last info click.
    view.removeListener (&first);
    view.getInfoButton().onClick();

    using Calls = std::vector<std::pair<std::string, ControlView*>>;
    EXPECT_EQ (first.calls, (Calls{ { "about", &view }, { "help", &view } }));
    EXPECT_EQ (second.calls, (Calls{ { "about", &view }, { "help", &view }, { "about", &view } }));
    // No property at all, not even "isDark" set to false, shows that the buttons wrote nothing to
    // the tree.
    EXPECT_TRUE (settings.getNumProperties() == 0) << "the buttons leave the skin alone";
}

TEST_F (ControlStrip, StripLetsPressesOutsideItsChildrenThrough)
{
    juce::Component parent;
    parent.setSize (600, 200);
    parent.setVisible (true);
    parent.addAndMakeVisible (view);
    view.setBounds (100, 100, 377, 62);

    // Local point (10, 50) is inside the strip's 377 x 62 bounds but on none of its children, so
    // the hit falls through to the parent.
    EXPECT_EQ (parent.getComponentAt (110, 150), &parent);
    // Local (319, 35) lies inside the info button's 309, 25, 20, 20 rectangle; (349, 35) lies
    // inside the help button's 339, 25, 20, 20.
    EXPECT_EQ (parent.getComponentAt (100 + 319, 100 + 35), &view.getInfoButton());
    EXPECT_EQ (parent.getComponentAt (100 + 349, 100 + 35), &view.getHelpButton());
}

TEST_F (ControlStrip, ModeCaptionIsNamedForTheControlColour)
{
    EXPECT_EQ (view.getModeLabel().getText().toStdString(), "Mode");
    EXPECT_EQ (view.getModeLabel().getName().toStdString(), "SkinMode@control");
    EXPECT_EQ (view.getModeLabel().getJustificationType(), juce::Justification (juce::Justification::centredLeft));
}

/** The skin of an open editor: its background picture and its skin switch. */
class EditorSkin : public ::testing::Test
{
protected:
    // The background picture for each skin, used as the reference that the editor's snapshot is
    // compared against.
    static juce::Image skinPicture (bool dark)
    {
        return dark
            ? EmbeddedImageCache::get (TarnUiResources::Dark_Mode_Skin_png, TarnUiResources::Dark_Mode_Skin_pngSize)
            : EmbeddedImageCache::get (TarnUiResources::Light_Mode_Skin_png, TarnUiResources::Light_Mode_Skin_pngSize);
    }

    /** Whether the editor shows that skin, checked on pixels of the background that differ between skins. */
    ::testing::AssertionResult showsSkin (bool dark)
    {
        auto& editor = *open.editor;
        // Drawn through the editor, so the background's cached picture is used as on screen.
        const auto shot = test::snapshot (editor);
        const auto picture = skinPicture (dark);
        // Picture pixels per editor pixel: 2 at the 826-wide opening size for the 1652-wide
        // picture, 1 at full size. Picture point (1600, 1050) is then read from the snapshot at
        // (800, 525).
        const auto scale = (float) picture.getWidth() / (float) editor.getWidth();

        for (const auto& p : { juce::Point<int> (10, 10), juce::Point<int> (60, 300), juce::Point<int> (1600, 1050) })
        {
            const auto expected = picture.getPixelAt (p.x, p.y);
            const auto actual = shot.getPixelAt ((int) ((float) p.x / scale), (int) ((float) p.y / scale));

            // A tolerance of 6 absorbs the small differences that scaling the picture introduces.
            if (! test::isNear (actual, expected, 6))
                return ::testing::AssertionFailure() << "at " << p.toString() << ": " << actual.toDisplayString (true)
                                                     << " instead of " << expected.toDisplayString (true);
        }

        // Background and switch must agree, so a skin change that reaches only one of them fails
        // here.
        const auto switchPicture = test::findChild<ControlView> (editor)->getSkinSwitch().getNormalImage();

        if (switchPicture != skinSwitchPicture (dark))
            return ::testing::AssertionFailure() << "the skin switch shows the other skin";

        return ::testing::AssertionSuccess();
    }

    // Builds a state from a separate processor whose "isDark" is removed, then set only if given,
    // and restores it into the open editor's processor, as loading a project would.
    void restoreConfig (std::optional<bool> isDark)
    {
        AudioPluginAudioProcessor other;
        // Removed first, so the nullopt case yields a state that truly lacks the property.
        other.getConfigState().removeProperty ("isDark", nullptr);

        if (isDark.has_value())
            other.getConfigState().setProperty ("isDark", *isDark, nullptr);

        juce::MemoryBlock state;
        other.getStateInformation (state);
        open.processor->restoreState (state);
    }

    test::OpenEditor open;
};

TEST_F (EditorSkin, NewInstanceIsLightAndTheSwitchTurnsBothPicturesDark)
{
    ASSERT_TRUE (showsSkin (false));

    test::findChild<ControlView> (*open.editor)->getSkinSwitch().onClick();
    EXPECT_TRUE ((bool) open.processor->getConfigState()["isDark"]);
    EXPECT_TRUE (showsSkin (true));

    // The size is one at which the scale above becomes 1.
    open.editor->setSize (1652, 1078); // pixel for pixel at full size
    EXPECT_TRUE (showsSkin (true));

    test::findChild<ControlView> (*open.editor)->getSkinSwitch().onClick();
    EXPECT_TRUE (showsSkin (false));
}

TEST_F (EditorSkin, RestoredStateSwitchesAnOpenEditor)
{
    restoreConfig (true);
    EXPECT_TRUE (showsSkin (true));

    restoreConfig (std::nullopt); // a state without "isDark" is light
    EXPECT_TRUE (showsSkin (false));

    restoreConfig (true);
    open.close();
    open.open(); // a new editor shows the instance's skin
    EXPECT_TRUE (showsSkin (true));
}

TEST_F (EditorSkin, EachInstanceKeepsItsOwnSkin)
{
    test::OpenEditor other;
    // The click goes to the second instance's editor only; the first editor must still be light.
    test::findChild<ControlView> (*other.editor)->getSkinSwitch().onClick();

    EXPECT_TRUE (showsSkin (false));
    EXPECT_TRUE ((bool) other.processor->getConfigState()["isDark"]);
}

TEST (BackgroundImageView, PictureSizeIsTheLayoutsCoordinateSpaceWhateverTheSkin)
{
    juce::ValueTree settings ("ConfigState");
    // Layout coordinates come from the picture size, which must be 1652 x 1078 for both skins, so
    // switching skins never moves a child.
    BackgroundImageView view (settings);

    for (const auto dark : { false, true })
    {
        settings.setProperty ("isDark", dark, nullptr);
        EXPECT_EQ (view.getImageWidth(), 1652);
        EXPECT_EQ (view.getImageHeight(), 1078);
    }
}

} // namespace
} // namespace korvane
