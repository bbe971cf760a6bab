/*
 * Tests for the layout drop-down: which speaker layouts it offers for the processor's input bus,
 * how it follows the channelConfig parameter, and that it never writes that parameter on its own.
 * The fixture pairs a real processor with a LayoutList bound to the processor's parameters and bus
 * state. Updates reach the box on the message thread, so the tests pump the loop with
 * MessageLoop::runUntil or runFor before checking. The last test opens the whole editor and checks
 * that a pick reaches both the parameter and the speaker diagram.
 */
#include "editor/LayoutList.h"
#include "EditorTestSupport.h"
#include "editor/SpeakerLayoutView.h"
#include "editor/SpeakerUI.h"
#include "editor/TarnColours.h"
#include "services/ParameterIds.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using test::findChild;

/** Counts the value changes of one parameter, whoever makes them. */
struct ChangeCounter final : public juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so it must not outlive the
    // parameter.
    explicit ChangeCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~ChangeCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    // Only gesture starts are counted, so a begin and end pair counts as one.
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

    juce::AudioProcessorParameter& parameter;
    // Atomic because parameter listeners are called on whichever thread changes the value.
    std::atomic<int> changes{ 0 };
    std::atomic<int> gestures{ 0 };
};

class LayoutChoice : public ::testing::Test
{
protected:
    juce::ComboBox& box() { return list.getComboBox(); }

    std::vector<std::pair<std::string, int>> items()
    {
        std::vector<std::pair<std::string, int>> result;

        for (int i = 0; i < box().getNumItems(); ++i)
            result.emplace_back (box().getItemText (i).toStdString(), box().getItemId (i));

        return result;
    }

    void setInput (const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    juce::String channelConfig() { return processor.getApvtsManager().getParameterText (ParameterIds::channelConfig); }

    // Declared before list so that it is built first and destroyed last, because the list is built
    // from its parameters and bus state.
    AudioPluginAudioProcessor processor;
    LayoutList list{ processor.getApvtsManager(), processor };
};

TEST_F (LayoutChoice, OffersTheLayoutsThatFitTheInputBus)
{
    using Items = std::vector<std::pair<std::string, int>>;
    // A stereo input bus offers three layouts, listed as text and item ID, with Stereo selected at
    // the start.
    EXPECT_EQ (items(), (Items{ { "Stereo", 1 }, { "LFE", 41 }, { "LFE2ch", 42 } }));
    EXPECT_EQ (box().getText().toStdString(), "Stereo");

    setInput (juce::AudioChannelSet::mono());
    // The box rebuilds on the message thread after the bus change, hence the wait until it has one
    // item.
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 1; }));
    EXPECT_EQ (items(), (Items{ { "LFE", 41 } }));

    setInput (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 3; }));
}

TEST_F (LayoutChoice, NarrowingTheBusSelectsTheFirstItemWithoutWritingTheParameter)
{
    auto& parameter = *processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::channelConfig);
    ChangeCounter counter (parameter);

    setInput (juce::AudioChannelSet::mono());
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 1; }));
    // Extra time lets any late write to the parameter show up in the counter.
    test::MessageLoop::runFor (50);

    EXPECT_EQ (box().getText().toStdString(), "LFE");
    // The parameter keeps its old value while the box shows the first item it offers.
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
    // Both the text and the item ID stay on LFE2ch after the rebuild.
    EXPECT_EQ (box().getSelectedId(), 42);
}

TEST_F (LayoutChoice, FollowsChannelConfigWithoutWritingItBack)
{
    auto& parameter = *processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::channelConfig);
    ChangeCounter counter (parameter);

    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE");
    EXPECT_EQ (box().getText().toStdString(), "Stereo") << "follows on the message thread, later";

    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getText() == "LFE"; }));
    test::MessageLoop::runFor (50);
    // The one change counted is the test's own setChoiceByName; the box adds none when it follows.
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.gestures, 0);
}

TEST_F (LayoutChoice, ParameterLayoutThatIsNotOfferedLeavesTheBoxEmpty)
{
    setInput (juce::AudioChannelSet::mono());
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getNumItems() == 1; }));

    // Neither "LFE2ch" nor "Stereo", to which the processor then falls back, is offered on a mono bus.
    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE2ch");
    // Selected ID 0 means no item is selected.
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return box().getSelectedId() == 0; }));
    test::MessageLoop::runFor (50);
    EXPECT_TRUE (box().getText().isEmpty());
    EXPECT_EQ (channelConfig().toStdString(), "Stereo") << "clearing the box writes nothing";
}

TEST_F (LayoutChoice, DropDownHasItsOwnDarkColours)
{
    auto& lookAndFeel = box().getLookAndFeel();
    // The box uses a look and feel of its own rather than the global default.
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

    // Colour ids are printed in hex when a check fails.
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
            // All three must hold at once: the parameter text, two speakers in the diagram, and
            // the first speaker named LFEL40.
            return open.processor->getApvtsManager().getParameterText (ParameterIds::channelConfig) == "LFE2ch"
                && diagram.getNumChildComponents() == 2
                && dynamic_cast<SpeakerUI*> (diagram.getChildComponent (0))->getSpeaker().name == "LFEL40";
        }));

    EXPECT_EQ (box.getText().toStdString(), "LFE2ch");
    EXPECT_EQ (dynamic_cast<SpeakerUI*> (diagram.getChildComponent (1))->getSpeaker().name.toStdString(), "LFER40");
}

} // namespace
} // namespace korvane
