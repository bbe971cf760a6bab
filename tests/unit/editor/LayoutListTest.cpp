/*
 * Tests the layout list, a combo box that offers the speaker layouts fitting the processor's input
 * bus and follows the channelConfig parameter. The tests change the bus with setBusesLayout or the
 * parameter with setChoiceByName, then wait on the message loop, where the list catches up.
 * Parameter change counters check that the list does not write the parameter back when it follows
 * either one. Further tests cover the full edition's headed groups, the drop-down's colours, and
 * how its fonts scale with the editor.
 */
#include "editor/LayoutList.h"
#include "editor/LayoutListLookAndFeel.h"
#include "editor/SpeakerLayoutView.h"
#include "editor/SpeakerUI.h"
#include "editor/TarnColours.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ParameterIds.h"
#include "support/EditorTestSupport.h"
#include "support/ParameterChangeCounter.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using test::findChild;

// Each test gets a fresh processor and a list bound to its parameters. The list is declared after
// the processor, so it is built after it.
class LayoutChoice : public ::testing::Test
{
protected:
    juce::ComboBox& box() { return list.getComboBox(); }

    // Returns each item's text and ID in order. An ID is the catalogue index plus one, so "Stereo"
    // at index 0 has ID 1.
    std::vector<std::pair<std::string, int>> items()
    {
        std::vector<std::pair<std::string, int>> result;

        for (int i = 0; i < box().getNumItems(); ++i)
            result.emplace_back (box().getItemText (i).toStdString(), box().getItemId (i));

        return result;
    }

    // Sets one input bus of the given set and a stereo output. The assertion fails the test if the
    // processor refuses the layout.
    void setInput (const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    // Returns the parameter's value as text, which is the layout's name.
    juce::String channelConfig() { return processor.getApvtsManager().getParameterText (ParameterIds::channelConfig); }

    AudioPluginAudioProcessor processor;
    LayoutList list{ processor.getApvtsManager(), processor };
};

TEST_F (LayoutChoice, OffersTheLayoutsThatFitTheInputBus)
{
    using Items = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ (items(), (Items{ { "Stereo", 1 }, { "LFE", 41 }, { "LFE2ch", 42 } }));
    EXPECT_EQ (box().getText().toStdString(), "Stereo");

    setInput (juce::AudioChannelSet::mono());
    // The list rebuilds its items on the message thread after the bus change, so the test waits
    // for the new count.
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 1; }));
    EXPECT_EQ (items(), (Items{ { "LFE", 41 } }));

    setInput (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 3; }));
}

TEST_F (LayoutChoice, NarrowingTheBusSelectsTheFirstItemWithoutWritingTheParameter)
{
    auto& parameter = *processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::channelConfig);
    test::ParameterChangeCounter counter (parameter);

    setInput (juce::AudioChannelSet::mono());
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 1; }));
    // Waits a while longer so that a late asynchronous write to the parameter would still be
    // counted.
    test::MessageLoop::runFor (50);

    // The box shows the first offered layout, while the parameter keeps "Stereo" and sees no
    // change.
    EXPECT_EQ (box().getText().toStdString(), "LFE");
    EXPECT_EQ (channelConfig().toStdString(), "Stereo");
    EXPECT_EQ (counter.changes, 0);
}

TEST_F (LayoutChoice, WidenedBusKeepsTheSelectedLayout)
{
    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE2ch");
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getText() == "LFE2ch"; }));

    setInput (juce::AudioChannelSet::stereo()); // the same layout again: still a change message
    test::MessageLoop::runFor (50);
    EXPECT_EQ (box().getText().toStdString(), "LFE2ch");
    // ID 42 is catalogue index 41 plus one: the widened bus keeps the chosen layout instead of
    // falling back to the first item.
    EXPECT_EQ (box().getSelectedId(), 42);
}

TEST_F (LayoutChoice, FollowsChannelConfigWithoutWritingItBack)
{
    auto& parameter = *processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::channelConfig);
    test::ParameterChangeCounter counter (parameter);

    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE");
    EXPECT_EQ (box().getText().toStdString(), "Stereo") << "follows on the message thread, later";

    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getText() == "LFE"; }));
    test::MessageLoop::runFor (50);
    // The one change is the test's own setChoiceByName. No begun gesture means the box did not
    // write the value back.
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.begins, 0);
}

TEST_F (LayoutChoice, ParameterLayoutThatIsNotOfferedLeavesTheBoxEmpty)
{
    setInput (juce::AudioChannelSet::mono());
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 1; }));

    // Neither "LFE2ch" nor "Stereo", to which the processor then falls back, is offered on a mono bus.
    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE2ch");
    // ID 0 means that no item is selected in a JUCE combo box.
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getSelectedId() == 0; }));
    test::MessageLoop::runFor (50);
    EXPECT_TRUE (box().getText().isEmpty());
    EXPECT_EQ (channelConfig().toStdString(), "Stereo") << "clearing the box writes nothing";
}

TEST_F (LayoutChoice, DropDownHasItsOwnDarkColours)
{
    auto& lookAndFeel = box().getLookAndFeel();
    // The box draws with a look and feel of its own, not the default one.
    EXPECT_NE (&lookAndFeel, &juce::LookAndFeel::getDefaultLookAndFeel());

    const std::pair<int, juce::Colour> colours[] = {
        { juce::ComboBox::outlineColourId, juce::Colour (0xEE222230) },
        { juce::ComboBox::focusedOutlineColourId, juce::Colour (0xEE222230) },
        { juce::ComboBox::backgroundColourId, juce::Colour (0xEE222230) },
        { juce::ComboBox::textColourId, TarnColours::indicatorColour },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFFF9898) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF232323) },
        { juce::PopupMenu::backgroundColourId, juce::Colour (0xEE222230) },
    };

    for (const auto& [id, colour] : colours)
        EXPECT_EQ (lookAndFeel.findColour (id), colour) << "colour id " << std::hex << id;

    // The pop-up's ordinary items keep the stock text colour.
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::textColourId),
               juce::LookAndFeel_V4().findColour (juce::PopupMenu::textColourId));
}

TEST (LayoutChoiceInEditor, PickingALayoutSetsChannelConfigAndTheDiagramFollows)
{
    test::OpenEditor open;
    auto& box = findChild<LayoutList> (*open.editor)->getComboBox();
    auto& diagram = *findChild<SpeakerLayoutView> (*open.editor);

    box.setSelectedId (42); // what a pick in the pop-up does: the change is announced asynchronously

    ASSERT_TRUE (test::MessageLoop::runUntil (
        [&]
        {
            // All three must hold at once, since the parameter, the diagram's two speakers and
            // their order each update asynchronously.
            return open.processor->getApvtsManager().getParameterText (ParameterIds::channelConfig) == "LFE2ch"
                && diagram.getNumChildComponents() == 2
                && dynamic_cast<SpeakerUI*> (diagram.getChildComponent (0))->getSpeaker().name == "LFEL40";
        }));

    EXPECT_EQ (box.getText().toStdString(), "LFE2ch");
    EXPECT_EQ (dynamic_cast<SpeakerUI*> (diagram.getChildComponent (1))->getSpeaker().name.toStdString(), "LFER40");
}

/** The pop-up's entries in order: a heading as "# name", an item as "name=id". */
std::vector<std::string> entries (juce::ComboBox& box)
{
    std::vector<std::string> result;

    // Walks the root menu's entries in order. Headings are section headers, and their IDs are not
    // recorded.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        result.push_back (item.isSectionHeader ? "# " + item.text.toStdString()
                                               : item.text.toStdString() + "=" + std::to_string (item.itemID));
    }

    return result;
}

/** The entries the full edition's list should show: each heading, then its layouts by ID. */
std::vector<std::string> expectedEntries (std::initializer_list<std::pair<const char*, std::vector<int>>> groups)
{
    std::vector<std::string> result;

    for (const auto& [heading, layoutIds] : groups)
    {
        // A null heading stands for a plain group, as used by short lists that show no headings.
        if (heading != nullptr)
            result.push_back (std::string ("# ") + heading);

        // Combo box IDs must be non-zero in JUCE, so each catalogue index appears as index plus
        // one. For example, index 40 becomes "LFE=41".
        for (const auto id : layoutIds)
            result.push_back (getSpeakerLayout (id).name.toStdString() + "=" + std::to_string (id + 1));
    }

    return result;
}

TEST (FullEditionLayoutList, OffersTheLayoutsThatFitTheBusGroupedWithTheTracksLayoutSelected)
{
    AudioPluginAudioProcessor processor (Edition::full());
    LayoutList list (processor.getApvtsManager(), processor, Edition::full());
    auto& box = list.getComboBox();

    struct Case
    {
        juce::AudioChannelSet bus;
        const char* selected;
        std::vector<std::string> expected;
    };

    // Catalogue indices 16 to 37, the 22 layouts of the 22.2 bus's "With height" group.
    std::vector<int> withHeight;

    for (int id = 16; id <= 37; ++id)
        withHeight.push_back (id);

    const Case cases[] = {
        // Short lists stay plain, as in the Lite edition.
        { juce::AudioChannelSet::stereo(), "Stereo", expectedEntries ({ { nullptr, { 0, 40, 41 } } }) },
        { getLayoutChannelSet (5),
          "5.1ch",
          expectedEntries ({ { "Stereo & surround", { 0, 1, 2, 3, 4, 5, 6 } }, { "LFE", { 40, 41 } } }) },
        { getLayoutChannelSet (27),
          "7.1.4ch (Tp 30\xc2\xb0)",
          expectedEntries ({ { "Stereo & surround", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15 } },
                             { "With height", { 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29 } },
                             { "Cube", { 12, 13 } },
                             { "LFE", { 40, 41 } } }) },
        { getLayoutChannelSet (39),
          "22.2ch",
          expectedEntries ({ { "Stereo & surround", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15 } },
                             { "With height", withHeight },
                             { "Immersive / 22.2", { 38, 39 } },
                             { "Cube", { 12, 13 } },
                             { "LFE", { 40, 41 } } }) },
    };

    // The processor persists across cases, so each case widens the bus left by the case before it.
    for (const auto& c : cases)
    {
        const auto selected = juce::String::fromUTF8 (c.selected);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.bus);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout)) << c.selected;

        // The bus selects its layout (the constrainer follows the track), and the list shows it.
        ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box.getText() == selected; })) << c.selected;
        EXPECT_EQ (entries (box), c.expected) << c.selected;
        // The selected ID is the selected layout's catalogue index plus one.
        EXPECT_EQ (box.getSelectedId(), getSpeakerLayoutByName (selected).id + 1) << c.selected;
    }

    // The last case, 22.2, offers 14 + 22 + 2 + 2 + 2 = 42 items. Its five headings add none.
    EXPECT_EQ (box.getNumItems(), 42) << "headings are not items";
}

// The sizes are 1, 1.5 and 2 times the opening size. At 1.5 the box font is 16 × 1.5 = 24 and the
// pop-up font is 17 × 1.5 = 25.5.
TEST (LayoutListFont, BoxAndPopUpTextsScaleWithTheEditor)
{
    test::OpenEditor open;
    auto& box = findChild<LayoutList> (*open.editor)->getComboBox();
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);

    struct Case
    {
        int width, height;
        float boxFont, popUpFont;
    };

    const Case cases[] = {
        { 826, 539, 16.0f, 17.0f }, // JUCE's stock sizes at the opening size
        { 1239, 808, 24.0f, 25.5f },
        { 1652, 1078, 32.0f, 34.0f },
    };

    for (const auto& c : cases)
    {
        open.editor->setSize (c.width, c.height);
        EXPECT_NEAR (label->getFont().getHeight(), c.boxFont, 0.01f) << c.width;
        EXPECT_NEAR (box.getLookAndFeel().getPopupMenuFont().getHeight(), c.popUpFont, 0.01f) << c.width;

        // In proportion to the box, the text and its margins keep their size.
        EXPECT_NEAR (label->getFont().getHeight() / (float) box.getHeight(), 16.0f / 22.0f, 0.01f) << c.width;
        // The looser tolerance allows for the border being measured in whole pixels.
        EXPECT_NEAR ((float) label->getBorderSize().getLeft() / (float) box.getHeight(), 5.0f / 22.0f, 0.02f)
            << c.width;
    }
}

TEST (LayoutListFont, EveryOfferedNameFitsItsBoxWithoutBeingCut)
{
    for (const auto* edition : { &Edition::lite(), &Edition::full() })
    {
        test::OpenEditor open (*edition);
        auto& box = findChild<LayoutList> (*open.editor)->getComboBox();
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);

        for (const auto width : { 826, 1652 })
        {
            open.editor->setSize (width, width == 826 ? 539 : 1078);
            // The width left for text inside the label's border.
            const auto area = (float) label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth();

            for (const auto& layout : edition->getLayouts())
            {
                // fitFont may choose a smaller font for a long name. The label may also squeeze
                // text horizontally down to minimumHorizontalScale, so a name fits if its width at
                // that squeeze stays within the area.
                const auto font = LayoutListLookAndFeel::fitFont (label->getFont(), layout.name, area);
                EXPECT_LE (font.getStringWidthFloat (layout.name) * LayoutListLookAndFeel::minimumHorizontalScale, area)
                    << layout.name << " at " << width;

                // The Lite edition's names keep the box's font: its box looks as it always did.
                if (! edition->isFull())
                {
                    EXPECT_EQ (font.getHeight(), label->getFont().getHeight()) << layout.name << " at " << width;
                }
            }
        }
    }
}

} // namespace
} // namespace korvane
