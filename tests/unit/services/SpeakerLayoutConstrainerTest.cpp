#include "services/SpeakerLayoutConstrainer.h"
#include "services/MessageThreadTask.h"
#include "services/ParameterIds.h"
#include "support/MessageLoop.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
class SpeakerLayoutConstrainerTest : public ::testing::Test
{
protected:
    juce::String chosen() const { return host.parameters.getParameterText (ParameterIds::channelConfig); }
    void choose (const char* layout) { host.parameters.setChoiceByName (ParameterIds::channelConfig, layout); }

    test::ParameterHost host;
    test::FakeAudioState audioState;
    SpeakerLayoutConstrainer constrainer{ audioState, host.parameters };
};

TEST_F (SpeakerLayoutConstrainerTest, ChoicesThatFitTheInputBusStay)
{
    const std::tuple<int, const char*, const char*> cases[] = {
        { 2, "LFE2ch", "LFE2ch" }, { 2, "LFE", "LFE" },       { 2, "Stereo", "Stereo" }, { 1, "LFE2ch", "Stereo" },
        { 1, "LFE", "LFE" },       { 1, "Stereo", "Stereo" }, { 0, "LFE", "Stereo" },    { 0, "LFE2ch", "Stereo" },
    };

    for (const auto& [channels, choice, expected] : cases)
    {
        audioState.setInputChannels (channels);
        choose ("Stereo");
        choose (choice);

        // The parameter's listener only raises a flag (hosts may call it on the audio thread); the check runs
        // on the message thread a moment later.
        test::MessageLoop::runFor (3 * MessageThreadTask::pollIntervalMs);
        EXPECT_EQ (chosen(), expected) << channels << " input channels, chose " << choice;
    }
}

TEST_F (SpeakerLayoutConstrainerTest, NarrowedBusResetsTheChoiceOnItsChangeMessage)
{
    audioState.setInputChannels (2);
    choose ("LFE2ch");

    audioState.setInputChannels (1);
    EXPECT_EQ (chosen(), "LFE2ch") << "nothing happens before the bus change is announced";

    juce::ChangeBroadcaster stranger;
    stranger.addChangeListener (&constrainer);
    stranger.sendSynchronousChangeMessage();
    stranger.removeChangeListener (&constrainer);
    EXPECT_EQ (chosen(), "LFE2ch") << "other broadcasters are ignored";

    audioState.sendChangeMessage();
    EXPECT_TRUE (test::MessageLoop::runUntil ([this] { return chosen() == "Stereo"; }));
}

/** The full edition's constrainer, on a bus the test sets. */
class FullEditionLayoutSelection : public ::testing::Test
{
protected:
    juce::String chosen() const { return host.parameters.getParameterText (ParameterIds::channelConfig); }
    void choose (const juce::String& layout) { host.parameters.setChoiceByName (ParameterIds::channelConfig, layout); }

    void changeBus (const juce::AudioChannelSet& bus)
    {
        audioState.setInputBus (bus);
        audioState.sendChangeMessage();
        test::MessageLoop::runFor (3 * MessageThreadTask::pollIntervalMs);
    }

    test::ParameterHost host{ Edition::full() };
    test::FakeAudioState audioState;
    SpeakerLayoutConstrainer constrainer{ audioState, host.parameters, Edition::full() };
};

TEST_F (FullEditionLayoutSelection, FollowsTheTrackKeepsAFittingChoiceAndFallsBack)
{
    using X = juce::AudioChannelSet;
    const juce::String tp30 = juce::String::fromUTF8 ("7.1.4ch (Tp 30\xc2\xb0)");
    const juce::String tp45 = juce::String::fromUTF8 ("7.1.4ch (Tp 45\xc2\xb0)");

    // Inserted on a 7.1.4 track: the layout follows the bus.
    changeBus (X::create7point1point4());
    EXPECT_EQ (chosen(), tp30);

    // The track becomes 5.1: still following, so the layout does too.
    changeBus (X::create5point1());
    EXPECT_EQ (chosen(), "5.1ch");

    // The user picks a layout that fits the bus: it stays, through a bus change that it still fits.
    choose ("LCR");
    test::MessageLoop::runFor (3 * MessageThreadTask::pollIntervalMs);
    EXPECT_EQ (chosen(), "LCR");
    changeBus (X::create7point1point4());
    EXPECT_EQ (chosen(), "LCR");

    choose (tp45);
    test::MessageLoop::runFor (3 * MessageThreadTask::pollIntervalMs);
    EXPECT_EQ (chosen(), tp45);

    // A bus too narrow for the choice: a named arrangement selects its layout, anything else falls back to Stereo.
    changeBus (X::create5point1());
    EXPECT_EQ (chosen(), "5.1ch");
    choose ("22.2ch");
    test::MessageLoop::runFor (3 * MessageThreadTask::pollIntervalMs);
    EXPECT_EQ (chosen(), "Stereo") << "22.2 needs 24 channels, the bus has 6";

    // The choice returns when the bus is wide enough again (a host that restores a project before it sets the
    // track's bus), and falls back again when the bus narrows.
    changeBus (X::discreteChannels (24));
    EXPECT_EQ (chosen(), "22.2ch");
    changeBus (X::discreteChannels (8));
    EXPECT_EQ (chosen(), "Stereo");

    // A choice made between a bus change and its notice is the user's too: the track does not override it.
    audioState.setInputBus (X::create7point1());
    choose ("Cube");
    audioState.sendChangeMessage();
    test::MessageLoop::runFor (3 * MessageThreadTask::pollIntervalMs);
    EXPECT_EQ (chosen(), "Cube");
}

} // namespace
} // namespace korvane
