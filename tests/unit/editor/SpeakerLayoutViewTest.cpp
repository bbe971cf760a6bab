/*
 * Tests the speaker diagram: a SpeakerLayoutView that builds one SpeakerUI icon per speaker of the
 * layout chosen by the channel-config parameter and places the icons around a listener point.
 * Icons are found among the view's children. Layout changes are awaited on the message loop,
 * because the view rebuilds there after the parameter changes. The fixtures pair a processor with
 * a view built on its parameter and speaker-activity managers, so presses on icons change activity
 * in the manager and the tests read it back from there. Tests also cover icon geometry, pictures,
 * hit areas, every full-edition layout on a 24-channel bus, the hover image and a head-orientation
 * pointer.
 */
#include "editor/SpeakerLayoutView.h"
#include "editor/SpeakerUI.h"
#include "rendering/Edition.h"
#include "rendering/HeadOrientation.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using test::makeMouseEvent;

/** The speaker icons a diagram shows, in child order. */
std::vector<SpeakerUI*> iconsOf (juce::Component& view)
{
    std::vector<SpeakerUI*> result;

    // Children that are not icons are skipped, so the result keeps the icons' child order.
    for (auto* child : view.getChildren())
        if (auto* icon = dynamic_cast<SpeakerUI*> (child))
            result.push_back (icon);

    return result;
}

// Uses the default edition's processor on a 399 x 480 view. Several tests press the L30 and R30
// icons without choosing a layout first.
class SpeakerDiagram : public ::testing::Test
{
protected:
    SpeakerDiagram()
    {
        view.setBounds (0, 0, 399, 480);
        view.setVisible (true);
    }

    std::vector<SpeakerUI*> icons() { return iconsOf (view); }

    // Throws for a missing label, so the test fails instead of returning a bad reference.
    SpeakerUI& icon (const juce::String& label)
    {
        for (auto* i : icons())
            if (i->getSpeaker().name == label)
                return *i;

        throw std::runtime_error ("no icon " + label.toStdString());
    }

    // The rebuild runs on the message thread after the parameter change, so the loop runs until
    // the icon count and the first speaker's name match the catalogue layout. A count alone could
    // match the previous layout.
    void selectLayout (const juce::String& name)
    {
        processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, name);
        ASSERT_TRUE (test::MessageLoop::runUntil (
            [&]
            {
                return (int) icons().size() == (int) getSpeakerLayoutByName (name).speakers.size()
                    && icons().front()->getSpeaker().name == getSpeakerLayoutByName (name).speakers.front().name;
            }));
    }

    // Maps a label to its speaker id in the named layout and asks the activity manager. An unknown
    // label throws.
    bool isActive (const juce::String& layout, const juce::String& label)
    {
        const auto& l = getSpeakerLayoutByName (layout);

        for (const auto& speaker : l.speakers)
            if (speaker.name == label)
                return activity().isSpeakerActive (l.id, speaker.id);

        throw std::runtime_error ("no speaker " + label.toStdString());
    }

    void press (SpeakerUI& target, juce::ModifierKeys modifiers = test::leftButton)
    {
        // (35, 25) is inside the badge at half size, as the hit test further down confirms.
        target.mouseDown (makeMouseEvent (target, { 35.0f, 25.0f }, modifiers));
    }

    SpeakerActivityManager& activity() { return processor.getSpeakerActivityManager(); }

    AudioPluginAudioProcessor processor;
    // Declared after the processor, so the managers it refers to exist when the view is built.
    SpeakerLayoutView view{ processor.getApvtsManager(), processor.getSpeakerActivityManager() };
};

TEST_F (SpeakerDiagram, IconsSitAroundTheListenerScaledByTheViewsHeight)
{
    struct Case
    {
        const char* layout;
        juce::Rectangle<int> viewBounds;
        const char* speaker;
        juce::Rectangle<int> expected;
    };

    // At 399 x 480 the scale is 1 and an icon on the listener has its top left at (164, 177).
    const Case cases[] = {
        { "Stereo", { 0, 0, 399, 480 }, "L30", { 78, 28, 71, 50 } },
        { "Stereo", { 0, 0, 399, 480 }, "R30", { 250, 28, 71, 50 } },
        { "Stereo", { 0, 0, 798, 960 }, "L30", { 156, 55, 142, 100 } },
        { "Stereo", { 0, 0, 798, 960 }, "R30", { 500, 55, 142, 100 } }, // 500.5 rounds to even
        { "Stereo", { 0, 0, 1000, 480 }, "L30", { 378, 28, 71, 50 } }, // wider: only the centre moves
        { "LFE", { 0, 0, 399, 480 }, "LFE", { 57, 416, 71, 50 } },
        { "LFE2ch", { 0, 0, 399, 480 }, "LFEL40", { 25, 416, 71, 50 } },
        { "LFE2ch", { 0, 0, 399, 480 }, "LFER40", { 90, 416, 71, 50 } },
    };

    // The layout is chosen before the bounds are set, so each case measures icons laid out for its
    // own size.
    for (const auto& c : cases)
    {
        selectLayout (c.layout);
        view.setBounds (c.viewBounds);
        EXPECT_EQ (icon (c.speaker).getBounds(), c.expected)
            << c.layout << " " << c.speaker << " in " << c.viewBounds.toString();
    }
}

TEST_F (SpeakerDiagram, IconPicturesAreHalvedAtNominalSizeAndNeverEnlarged)
{
    // At nominal size the 142 x 100 picture is drawn into a 71 x 50 icon. Here the icon is
    // enlarged to check that the picture is not.
    auto& left = icon ("L30");
    const auto picture = left.getSpeaker().getActiveImage();
    ASSERT_EQ (picture.getWidth(), 142);
    ASSERT_EQ (picture.getHeight(), 100);

    // At 142 x 100 the picture fills the icon one to one. At 200 x 160 it keeps its size and is
    // centred, offset by (200 - 142) / 2 = 29 and (160 - 100) / 2 = 30.
    for (const auto& [size, offset] : { std::pair{ juce::Point<int> (142, 100), juce::Point<int> (0, 0) },
                                        std::pair{ juce::Point<int> (200, 160), juce::Point<int> (29, 30) } })
    {
        left.setSize (size.x, size.y);
        const auto shot = test::snapshot (left);

        // The picture's centre, a point on its left outline and a point above the centre are
        // compared with the matching snapshot pixels.
        for (const auto& p : { juce::Point<int> (71, 50), juce::Point<int> (23, 50), juce::Point<int> (71, 21) })
            EXPECT_TRUE (test::isNear (shot.getPixelAt (p.x + offset.x, p.y + offset.y), picture.getPixelAt (p.x, p.y)))
                << "icon " << size.toString() << " picture pixel " << p.toString();
    }
}

TEST_F (SpeakerDiagram, PressesSoloAndRestoreAndShiftPressAdds)
{
    // Pressing R30 while both speakers are on solos it.
    press (icon ("R30"));
    EXPECT_TRUE (isActive ("Stereo", "R30"));
    EXPECT_FALSE (isActive ("Stereo", "L30"));

    press (icon ("R30")); // the only active one: everything on again
    EXPECT_TRUE (isActive ("Stereo", "R30"));
    EXPECT_TRUE (isActive ("Stereo", "L30"));

    press (icon ("R30"));
    press (icon ("L30")); // a switched-off speaker becomes the only active one
    EXPECT_TRUE (isActive ("Stereo", "L30"));
    EXPECT_FALSE (isActive ("Stereo", "R30"));

    press (icon ("L30"), test::shift); // shift never switches one off
    EXPECT_TRUE (isActive ("Stereo", "L30"));
    EXPECT_FALSE (isActive ("Stereo", "R30"));

    press (icon ("R30"), test::shift);
    EXPECT_TRUE (isActive ("Stereo", "L30"));
    EXPECT_TRUE (isActive ("Stereo", "R30"));
}

TEST_F (SpeakerDiagram, SwitchedOffSpeakerShowsItsGreyPicture)
{
    // Soloing R30 switches L30 off.
    press (icon ("R30"));
    auto& left = icon ("L30");
    // At the picture's own size, pixels compare one to one.
    left.setSize (142, 100);

    const auto shot = test::snapshot (left);
    const auto grey = left.getSpeaker().getInactiveImage();
    const auto lit = left.getSpeaker().getActiveImage();
    const juce::Point<int> outline (23, 50);

    // The two pictures must differ at this point, or the next check would prove nothing.
    ASSERT_FALSE (test::isNear (grey.getPixelAt (outline.x, outline.y), lit.getPixelAt (outline.x, outline.y), 20));
    EXPECT_TRUE (test::isNear (shot.getPixelAt (outline.x, outline.y), grey.getPixelAt (outline.x, outline.y)));
}

TEST_F (SpeakerDiagram, OnlyTheBadgeTakesPressesNotItsShadow)
{
    auto& right = icon ("R30");
    const auto origin = right.getPosition();

    // The badge covers x 22 to 120 and y 20 to 80 of the 142 x 100 picture, at half size here.
    EXPECT_TRUE (right.hitTest (35, 25));
    // The badge's x 22 to 120 and y 20 to 80 halve to 11 to 60 and 10 to 40, so x 20 is inside
    // while x 3 and y 47 are not.
    EXPECT_TRUE (right.hitTest (20, 25));
    EXPECT_FALSE (right.hitTest (3, 25)); // shadow left of the badge
    EXPECT_FALSE (right.hitTest (35, 47)); // shadow below it
    EXPECT_FALSE (right.hitTest (-1, 25));

    // A press in the shadow goes to whatever lies below the icon.
    EXPECT_EQ (view.getComponentAt (origin + juce::Point<int> (35, 25)), &right);
    EXPECT_EQ (view.getComponentAt (origin + juce::Point<int> (3, 25)), &view);

    // The shape stays the same while the speaker is switched off.
    press (icon ("L30"));
    EXPECT_TRUE (right.hitTest (35, 25));
    EXPECT_FALSE (right.hitTest (3, 25));
}

TEST_F (SpeakerDiagram, FollowsChannelConfigOnTheMessageThreadAfterTheChange)
{
    // The view defers its rebuild, so straight after the change it still holds the two stereo
    // icons.
    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE");
    EXPECT_EQ (icons().size(), 2u) << "rebuilt inside parameterChanged";

    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return icons().size() == 1; }));
    EXPECT_EQ (icons().front()->getSpeaker().name.toStdString(), "LFE");
    // The single LFE icon lands where the geometry table puts it.
    EXPECT_EQ (icons().front()->getBounds(), juce::Rectangle<int> (57, 416, 71, 50));

    // Activity survives a rebuild: it lives in the activity state.
    press (*icons().front()); // the only speaker of "LFE": stays on
    selectLayout ("Stereo");
    // Solos L30 in stereo. Visiting another layout and coming back must keep that.
    press (icon ("L30"));
    selectLayout ("LFE2ch");
    selectLayout ("Stereo");
    EXPECT_TRUE (isActive ("Stereo", "L30"));
    EXPECT_FALSE (isActive ("Stereo", "R30"));
}

TEST_F (SpeakerDiagram, ActivityChangesRepaintEveryIcon)
{
    // A change made elsewhere (e.g. by another editor of the same processor) shows up here.
    auto& left = icon ("L30");
    left.setSize (142, 100);
    const auto& stereo = getSpeakerLayoutByName ("Stereo");
    // Soloing through the manager directly, not through a press, must still grey L30.
    activity().soloSpeaker (stereo.id, icon ("R30").getSpeaker().id);

    const auto grey = left.getSpeaker().getInactiveImage();
    EXPECT_TRUE (test::isNear (test::snapshot (left).getPixelAt (23, 50), grey.getPixelAt (23, 50)));
}

/** The full edition's diagram on a 24-channel bus, where every layout of the catalogue fits. */
class FullEditionDiagram : public ::testing::Test
{
protected:
    FullEditionDiagram()
    {
        juce::AudioProcessor::BusesLayout buses;
        // The input bus takes the 22.2 channel set so that the catalogue's largest layout fits,
        // and the setter must accept it.
        buses.inputBuses.add (getLayoutChannelSet (getSpeakerLayoutByName ("22.2ch").id));
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.setBusesLayout (buses));
        view.setVisible (true);
    }

    std::vector<SpeakerUI*> icons() { return iconsOf (view); }

    // Besides the count, the first and last speaker ids must match, since layouts can share a
    // speaker count and a first speaker.
    void selectLayout (const SpeakerLayout& layout)
    {
        processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, layout.name);
        ASSERT_TRUE (test::MessageLoop::runUntil (
            [&]
            {
                const auto shown = icons();
                return shown.size() == layout.speakers.size()
                    && shown.front()->getSpeaker().id == layout.speakers.front().id
                    && shown.back()->getSpeaker().id == layout.speakers.back().id;
            }))
            << layout.name;
    }

    /** The icon's badge in the view's coordinates. */
    static juce::Rectangle<float> badge (SpeakerUI& icon) { return icon.getBadgeArea() + icon.getPosition().toFloat(); }

    AudioPluginAudioProcessor processor{ Edition::full() };
    SpeakerLayoutView view{ processor.getApvtsManager(), processor.getSpeakerActivityManager() };
};

TEST_F (FullEditionDiagram, EveryLayoutShowsEachSpeakerOnItsPlaceWithBadgesInsideAndApart)
{
    // The editor's view at its opening and its full size.
    for (const auto& size : { juce::Rectangle<int> (0, 0, 399, 480), juce::Rectangle<int> (0, 0, 798, 960) })
    {
        view.setBounds (size);
        // s is 1 at 399 x 480, where the listener is at (199.5, 240 - 38) = (199.5, 202). At 798 x
        // 960 both s and every offset double.
        const auto s = (float) size.getHeight() / SpeakerLayoutView::designHeight;
        const juce::Point<float> listener ((float) size.getWidth() * 0.5f, (float) size.getHeight() * 0.5f - 38.0f * s);

        for (const auto& layout : Edition::full().getLayouts())
        {
            selectLayout (layout);
            const auto shown = icons();
            const auto where = layout.name + " at " + size.toString();

            for (size_t i = 0; i < shown.size(); ++i)
            {
                const auto a = badge (*shown[i]);
                const auto& speaker = shown[i]->getSpeaker();
                // Icons follow the catalogue's speaker order.
                EXPECT_EQ (speaker.id, layout.speakers[i].id) << where;
                EXPECT_TRUE (view.getLocalBounds().toFloat().contains (a)) << where << " " << speaker.name;

                // Centred on the catalogue position, to the pixel.
                const auto expectedCentre = listener + speaker.position * s;
                EXPECT_NEAR (a.getCentreX(), expectedCentre.x, 1.0f) << where << " " << speaker.name;
                EXPECT_NEAR (a.getCentreY(), expectedCentre.y, 1.0f) << where << " " << speaker.name;

                for (size_t j = i + 1; j < shown.size(); ++j)
                {
                    const auto b = badge (*shown[j]);

                    // Speakers that share a position may overlap; all others must not.
                    if (speaker.position != shown[j]->getSpeaker().position)
                    {
                        EXPECT_FALSE (a.intersects (b))
                            << where << " " << speaker.name << " and " << shown[j]->getSpeaker().name;
                    }
                }
            }

            // Small enough to keep apart, large enough to read: a badge is at least 34 x 21 units.
            EXPECT_GE (SpeakerLayoutView::getIconScale (layout), 0.7f) << layout.name;
        }
    }
}

TEST_F (FullEditionDiagram, EverySpeakerOf222TakesThePressOnItsBadgeAndSolos)
{
    view.setBounds (0, 0, 399, 480);
    const auto& layout = getSpeakerLayoutByName ("22.2ch");
    selectLayout (layout);
    auto& activity = processor.getSpeakerActivityManager();

    for (auto* icon : icons())
    {
        // The badge centre, rounded to a pixel, must hit this icon and not a neighbour.
        const auto centre = badge (*icon).getCentre().roundToInt();
        ASSERT_EQ (view.getComponentAt (centre), icon) << icon->getSpeaker().name;

        // The event position is made relative to the icon.
        icon->mouseDown (test::makeMouseEvent (*icon, (centre - icon->getPosition()).toFloat()));

        // After the first press only this speaker is active. The second press restores all of
        // them.
        for (const auto& speaker : layout.speakers)
            EXPECT_EQ (activity.isSpeakerActive (layout.id, speaker.id), speaker.id == icon->getSpeaker().id)
                << icon->getSpeaker().name << " soloed, " << speaker.name;

        icon->mouseDown (test::makeMouseEvent (*icon, (centre - icon->getPosition()).toFloat()));

        for (const auto& speaker : layout.speakers)
            EXPECT_TRUE (activity.isSpeakerActive (layout.id, speaker.id)) << icon->getSpeaker().name << " restored";
    }
}

TEST (SpeakerUI, HoverPictureIsBrighterWithTheSameShape)
{
    // The hover image must keep alpha within 1. For opaque pixels, brightness must rise by a
    // factor of 1.7, capped at 1. Translucent pixels are checked for alpha only.
    const auto& left = getSpeaker (1);
    const auto picture = left.getInactiveImage();
    const auto hover = SpeakerUI::createHoverImage (picture);

    ASSERT_EQ (hover.getBounds(), picture.getBounds());

    for (const auto& p : { juce::Point<int> (23, 50), juce::Point<int> (71, 50), juce::Point<int> (5, 5) })
    {
        const auto before = picture.getPixelAt (p.x, p.y);
        const auto after = hover.getPixelAt (p.x, p.y);
        EXPECT_NEAR (after.getAlpha(), before.getAlpha(), 1) << p.toString();

        if (before.getAlpha() == 255)
        {
            EXPECT_NEAR (after.getBrightness(), juce::jmin (1.0f, before.getBrightness() * 1.7f), 0.02f)
                << p.toString();
        }
    }

    // An empty image yields an invalid hover image.
    EXPECT_FALSE (SpeakerUI::createHoverImage ({}).isValid());
}

// The full edition's diagram shows where the listener faces, seen from above: a pointer from the headphones that
// turns with the head and follows it as it moves (the parameters and a tracker alike reach it through the source).
TEST (SpeakerDiagramHead, APointerShowsWhereTheListenerFaces)
{
    AudioPluginAudioProcessor processor (Edition::full());
    SpeakerLayoutView view (processor.getApvtsManager(), processor.getSpeakerActivityManager());
    view.setBounds (0, 0, 399, 480);
    view.setVisible (true);

    // At 399 x 480 the listener sits at (199.5, 202); the pointer runs from 24 to 50 units away from it.
    const juce::Point<float> listener (199.5f, 202.0f);
    // 30 lies inside the pointer's range of 24 to 50 units.
    constexpr float probeDistance = 30.0f;
    const auto isPointerAt = [&] (juce::Point<float> direction)
    {
        const auto image = view.createComponentSnapshot (view.getLocalBounds());
        const auto at = listener + direction * probeDistance;
        const auto pixel = image.getPixelAt ((int) at.x, (int) at.y);
        // Pointer pixels are opaque and reddish: red above 200 and green below 200.
        return pixel.getAlpha() > 200 && pixel.getRed() > 200 && pixel.getGreen() < 200;
    };

    const juce::Point<float> up (0.0f, -1.0f), left (-1.0f, 0.0f), right (1.0f, 0.0f), down (0.0f, 1.0f);
    EXPECT_FALSE (isPointerAt (up)) << "nothing without a source (the Lite edition)";

    HeadOrientation head;
    // The source captures head by reference, so assigning head below changes what the view reads.
    view.setHeadOrientationSource ([&] { return head; });

    struct Case
    {
        const char* name;
        double yaw, pitch;
        juce::Point<float> pointsTo;
    };

    // Positive yaw turns to the left and negative yaw to the right. With the head turned round, 40
    // degrees of pitch still leaves the pointer below the listener.
    const Case cases[] = {
        { "straight ahead", 0.0, 0.0, up },
        { "turned 90 degrees to the left", 90.0, 0.0, left },
        { "turned 90 degrees to the right", -90.0, 0.0, right },
        { "turned round, nose up 40 degrees", 180.0, 40.0, down },
    };

    for (const auto& c : cases)
    {
        head = HeadOrientation::fromYawPitchRoll (c.yaw, c.pitch, 0.0);
        // The view reads the source on the message thread, so the loop runs until the pointer
        // appears.
        EXPECT_TRUE (test::MessageLoop::runUntil ([&] { return isPointerAt (c.pointsTo); })) << c.name;

        // No other direction may show the pointer at the same time.
        for (const auto other : { up, left, right, down })
        {
            if (other != c.pointsTo)
            {
                EXPECT_FALSE (isPointerAt (other)) << c.name;
            }
        }
    }
}

} // namespace
} // namespace korvane
