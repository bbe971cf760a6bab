/*
 * Tests that SpeakerLayoutConstrainer sets channelConfig back to Stereo when the chosen layout
 * needs more input channels than the bus has. A fake audio state lets the test set the input
 * channel count. The constrainer reacts to a parameter change after a poll on the message thread,
 * and to a bus change only on the audio state's own change message.
 */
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
    // Declared last so the parameters and the audio state it is built from already exist.
    SpeakerLayoutConstrainer constrainer{ audioState, host.parameters };
};

TEST_F (SpeakerLayoutConstrainerTest, ChoicesThatFitTheInputBusStay)
{
    // Each case gives the input channel count, the choice and the expected parameter text: with no
    // input channels only Stereo stays, and with one channel LFE2ch is refused.
    const std::tuple<int, const char*, const char*> cases[] = {
        { 2, "LFE2ch", "LFE2ch" }, { 2, "LFE", "LFE" },       { 2, "Stereo", "Stereo" }, { 1, "LFE2ch", "Stereo" },
        { 1, "LFE", "LFE" },       { 1, "Stereo", "Stereo" }, { 0, "LFE", "Stereo" },    { 0, "LFE2ch", "Stereo" },
    };

    for (const auto& [channels, choice, expected] : cases)
    {
        audioState.setInputChannels (channels);
        // Starting each case from Stereo makes the next choice a real change, so the listener
        // fires even when the previous case ended on the same layout.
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
    // The change message is delivered asynchronously, so the reset shows only once the loop runs.
    EXPECT_TRUE (test::MessageLoop::runUntil ([this] { return chosen() == "Stereo"; }));
}

} // namespace
} // namespace korvane
