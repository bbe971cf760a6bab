/*
 * Tests the modal overlay, which dims the editor and centres one content component, and the About
 * panel shown inside it. A fixture puts a hidden ModalView over an 826 x 539 parent and attaches
 * the About view on demand. The overlay tests cover centring, replacing and forgetting content,
 * when presses and Escape close the overlay, what the close button does, and the pixels of the
 * scrim, shadow and panel. The AboutView tests check the text layout: four blocks with fixed line
 * counts, every line fitting the credits area and clearing the emblem, and the version drawn
 * left-aligned in the label text colour.
 */
#include "editor/AboutView.h"
#include "editor/ModalView.h"
#include "editor/SharedApplicationState.h"
#include "editor/TarnColours.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
// addChildComponent attaches the overlay without making it visible, so each test starts with the
// overlay hidden until show is called.
class ModalOverlay : public ::testing::Test
{
protected:
    ModalOverlay()
    {
        parent.setSize (826, 539);
        parent.setVisible (true);
        parent.addChildComponent (modal);
        modal.setBounds (parent.getLocalBounds());
    }

    // Members are destroyed in reverse order, so the About view goes before the overlay. Detaching
    // it here first leaves the overlay with no content by then.
    ~ModalOverlay() override { modal.setContent (nullptr); }

    // The content is attached before show, so the panel is in place when the overlay appears.
    void showAbout()
    {
        modal.setContent (&about);
        modal.show();
    }

    juce::Component parent;
    ModalView modal;
    AboutView about;
};

TEST_F (ModalOverlay, CentresItsOnlyContent)
{
    showAbout();
    EXPECT_TRUE (modal.isVisible());
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (121, 56, 585, 427)); // 413 - 292, 269 - 213

    juce::Component other;
    other.setSize (100, 51);
    modal.setContent (&other);
    EXPECT_EQ (about.getParentComponent(), nullptr) << "the previous content is detached first";
    EXPECT_EQ (modal.getNumChildComponents(), 1);
    // A 100 x 51 component centres at 413 - 50 = 363 and 269 - 25 = 244, with the halves rounded
    // down as for the About panel.
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (363, 244, 100, 51));

    modal.setContent (nullptr);
    // Clearing the content removes the child and leaves getContent null.
    EXPECT_EQ (modal.getNumChildComponents(), 0);
    EXPECT_EQ (modal.getContent(), nullptr);

    // Components that are no longer the content do not close the overlay.
    other.setVisible (false);
    about.setVisible (false);
    EXPECT_TRUE (modal.isVisible());
}

TEST_F (ModalOverlay, PressesAndEscapeCloseItOnlyWhenDismissible)
{
    showAbout();
    const auto press = test::makeMouseEvent (modal, { 10.0f, 10.0f });
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // By default the overlay is not dismissible. A press is swallowed and Escape is reported as
    // not handled, so the overlay stays up.
    modal.mouseDown (press);
    EXPECT_FALSE (modal.keyPressed (escape));
    EXPECT_TRUE (modal.isVisible());
    EXPECT_EQ (parent.getComponentAt (10, 10), &modal) << "the overlay takes the press, not what is behind";

    modal.setDismissible (true);
    // Once the overlay is dismissible, the same press hides it.
    modal.mouseDown (press);
    EXPECT_FALSE (modal.isVisible());

    modal.show();
    // Only Escape is consumed. Any other key returns false, so it can reach other handlers.
    EXPECT_FALSE (modal.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (modal.keyPressed (escape));
    EXPECT_FALSE (modal.isVisible());
    EXPECT_TRUE (about.isVisible()) << "hiding the overlay leaves its content attached and visible";
    EXPECT_EQ (about.getParentComponent(), &modal);
}

TEST_F (ModalOverlay, CloseButtonHidesTheContentAndTheOverlay)
{
    showAbout();
    // Calling the close button's handler directly hides the content and the overlay together.
    about.getCloseButton().onClick();
    EXPECT_FALSE (about.isVisible());
    EXPECT_FALSE (modal.isVisible());

    // show makes the content visible again as well as the overlay.
    modal.show();
    EXPECT_TRUE (about.isVisible());
    EXPECT_TRUE (modal.isVisible());
}

TEST_F (ModalOverlay, ContentDestroyedWhileAttachedIsForgotten)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (100, 50);
    modal.setContent (content.get());
    modal.show();

    // Destroying the content while it is attached clears both the overlay's content pointer and
    // its child list.
    content.reset();
    EXPECT_EQ (modal.getContent(), nullptr);
    EXPECT_EQ (modal.getNumChildComponents(), 0);
    test::snapshot (modal); // paints the scrim alone
    // The overlay still accepts new content after forgetting the old one.
    modal.setContent (&about);
    EXPECT_EQ (about.getParentComponent(), &modal);
}

TEST_F (ModalOverlay, DimsTheWindowAndDrawsTheLightPanelBehindTheContent)
{
    // The shared state is held for the whole test, as in the other painting tests, so the panel is
    // drawn with its look and feel.
    const auto shared = SharedApplicationState::getInstance();
    showAbout();
    const auto shot = test::snapshot (modal);

    // (20, 20) lies outside the panel, which starts at (121, 56), so only the scrim is there,
    // within a tolerance of 3.
    EXPECT_TRUE (test::isNear (shot.getPixelAt (20, 20), ModalView::scrimColour, 3));
    EXPECT_EQ (shot.getPixelAt (121 + 20, 56 + 400), TarnColours::panelColour) << "inside the panel, below the text";
    // 121 + 292 is the panel's horizontal centre and 56 - 4 is just above its top edge. There the
    // shadow adds opacity on top of the scrim.
    EXPECT_GT (shot.getPixelAt (121 + 292, 56 - 4).getAlpha(), ModalView::scrimColour.getAlpha()) << "shadow";
    EXPECT_NE (shot.getPixelAt (121, 56), TarnColours::panelColour) << "rounded corner";
}

TEST (AboutView, ShowsVersionAndCreditsInFourBlocks)
{
    EXPECT_EQ (AboutView::getVersionText().toStdString(), "Version 3.3.2");

    const auto text = AboutView::getAboutText();
    juce::StringArray blocks;
    // Blocks are separated by two blank lines. Each run of three newlines becomes a bar and the
    // text is split on it, so a run of four would leave a stray newline inside a block.
    blocks.addTokens (text.replace ("\n\n\n", "|"), "|", "");

    ASSERT_EQ (blocks.size(), 4) << text;
    EXPECT_FALSE (text.contains ("\n\n\n\n"));
    // The expected line counts per block are 1, 2, 2 and 4.
    EXPECT_EQ (juce::StringArray::fromLines (blocks[0]).size(), 1);
    EXPECT_EQ (juce::StringArray::fromLines (blocks[1]).size(), 2);
    EXPECT_EQ (juce::StringArray::fromLines (blocks[2]).size(), 2);
    EXPECT_EQ (juce::StringArray::fromLines (blocks[3]).size(), 4);

    EXPECT_TRUE (blocks[0].contains ("Korvane"));

    // Each credit must appear in the second block.
    for (const auto* credit : { "KEMAR", "Bill Gardner", "Keith Martin", "MIT Media Lab" })
        EXPECT_TRUE (blocks[1].contains (credit)) << credit;

    EXPECT_TRUE (blocks[2].contains ("VST")) << blocks[2];
    EXPECT_TRUE (blocks[2].contains ("ASIO")) << blocks[2];
}

TEST (AboutView, EveryCreditLineFitsBesideTheEmblem)
{
    const auto shared = SharedApplicationState::getInstance(); // the Roboto typeface the panel draws with
    // The font is built at the panel's text height, so the measured widths, ascent and descent
    // match what the panel draws.
    const juce::Font font (AboutView::textHeight);
    const auto lines = juce::StringArray::fromLines (AboutView::getAboutText());
    const auto credits = AboutView::creditsArea;
    const auto emblem = AboutView::emblemArea;

    // Lines include the blank separators. These have zero width, so they pass the width checks.
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto width = font.getStringWidthFloat (lines[i]);
        // Line i sits one text height plus the leading below line i - 1. The first baseline is at
        // the top of the credits area.
        const auto baseline = (float) credits.getY() + (float) i * (AboutView::textHeight + AboutView::creditsLeading);
        const auto top = baseline - font.getAscent();

        EXPECT_LE (width, (float) credits.getWidth()) << "wraps: " << lines[i];
        EXPECT_LE (baseline + font.getDescent(), (float) credits.getBottom()) << lines[i];

        // Only lines whose span from ascent to descent overlaps the emblem vertically must end
        // left of the emblem.
        if (top < (float) emblem.getBottom() && baseline + font.getDescent() > (float) emblem.getY())
        {
            EXPECT_LE ((float) credits.getX() + width, (float) emblem.getX()) << "runs into the emblem: " << lines[i];
        }
    }
}

TEST (AboutView, DrawsTheVersionAtTheTopLeftOfItsBoxInLabelTextColour)
{
    const auto shared = SharedApplicationState::getInstance();
    AboutView about;
    const auto shot = test::snapshot (about);

    // Counts the pixels in an area that are more than half opaque and, taken at full alpha, within
    // 12 of the label text colour.
    auto inkIn = [&] (juce::Rectangle<int> area)
    {
        auto count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getAlpha() > 128)
                    count += test::isNear (c.withAlpha (1.0f), TarnColours::labelTextColour, 12) ? 1 : 0;

        return count;
    };

    const auto version = AboutView::versionArea;
    // Ink in the first 50 pixels but none beyond 100 shows left alignment. The 30 pixels below the
    // box must stay empty.
    EXPECT_GT (inkIn (version.withWidth (50)), 0);
    EXPECT_EQ (inkIn (version.withTrimmedLeft (100)), 0) << "left-aligned, not centred";
    EXPECT_EQ (inkIn (version.withY (version.getBottom()).withHeight (30)), 0);
    EXPECT_GT (inkIn ({ 39, 100, 200, 15 }), 0) << "first credit line above its baseline at 112";
}

} // namespace
} // namespace korvane
