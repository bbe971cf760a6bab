/*
 * Checks SpeakerActivityManager, which keeps an active flag and a fade gain for each speaker of
 * each layout it holds. Solo, toggle and activate calls change the flags and notify the listeners
 * with the layout. nextGainRamp, called per audio block, moves a speaker's gain toward on or off
 * and returns the block's start and end gains. createXml and restoreFromXml save and restore only
 * the flags, by layout and speaker label. The fixture adds one counting listener for each test and
 * removes it afterwards.
 */
#include "services/SpeakerActivityManager.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
// The layouts and speakers these tests use. Layouts other than these three are not held by the
// manager.
constexpr SpeakerLayoutID stereo = 0, lfe = 40, lfe2ch = 41;
constexpr SpeakerID l30 = 1, r30 = 2;

struct CountingListener final : ISpeakerActivityProvider::Listener
{
    // Records each notification's layout in order, so tests can check both how many there were and
    // which layouts they named.
    void speakerActivityChanged (SpeakerLayoutID layoutId) override { calls.push_back (layoutId); }
    std::vector<SpeakerLayoutID> calls;
};

class SpeakerActivityTest : public ::testing::Test
{
protected:
    // Registered in the constructor and removed in the destructor, so every notification during a
    // test body is counted.
    SpeakerActivityTest() { manager.addListener (&listener); }
    ~SpeakerActivityTest() override { manager.removeListener (&listener); }

    SpeakerActivity& activityOf (SpeakerLayoutID layout, size_t index)
    {
        return manager.getSpeakerActivities (layout)[index];
    }

    /** Advances a speaker's fade by blocks of 480 samples at 48 kHz (10 ms each). */
    float fade (SpeakerLayoutID layout, size_t index, int blocks)
    {
        GainRamp ramp;

        // Only the last block's ramp is kept. Its end gain is where the fade stands after all the
        // blocks.
        for (int i = 0; i < blocks; ++i)
            ramp = manager.nextGainRamp (activityOf (layout, index), 48000.0, 480);

        return ramp.endGain;
    }

    SpeakerActivityManager manager;
    CountingListener listener;
};

TEST_F (SpeakerActivityTest, NewManagerHasEverySpeakerActiveFadingInFromSilence)
{
    // Each layout and the number of speakers it must hold.
    const std::pair<SpeakerLayoutID, size_t> layouts[] = { { stereo, 2 }, { lfe, 1 }, { lfe2ch, 2 } };

    for (const auto& [layout, count] : layouts)
    {
        const auto activities = std::as_const (manager).getSpeakerActivities (layout);
        ASSERT_EQ (activities.size(), count);

        for (const auto& activity : activities)
        {
            EXPECT_TRUE (activity.active.load());
            EXPECT_EQ (activity.gain.load(), 0.0f);
            EXPECT_TRUE (manager.isSpeakerActive (layout, activity.speaker.id));
        }
    }

    // From silence, one block of 480 samples at 48 kHz raises the gain by a tenth: 480 / 4800 =
    // 0.1.
    const auto first = manager.nextGainRamp (activityOf (stereo, 0), 48000.0, 480);
    EXPECT_EQ (first.startGain, 0.0f);
    EXPECT_FLOAT_EQ (first.endGain, 0.1f);
    // A layout the manager does not hold gives an empty list rather than an error.
    EXPECT_TRUE (manager.getSpeakerActivities (5).empty());
}

TEST_F (SpeakerActivityTest, FadeStepsTakeATenthOfASecondWhateverTheBlock)
{
    struct Case
    {
        float startGain;
        bool active;
        int numSamples;
        float expectedEnd;
    };

    // A full fade takes 4800 samples at 48 kHz. Twice that still stops at 1.0, and 480 samples
    // falling from 1.0 end at 0.9. From 0.05, falling for 4800 samples stops at 0.0, not below.
    const Case cases[] = {
        { 0.0f, true, 4800, 1.0f }, // a whole fade in one block
        { 0.0f, true, 9600, 1.0f }, // clamped exactly
        { 1.0f, false, 480, 0.9f }, { 0.05f, false, 4800, 0.0f }, // clamped exactly
        { 0.5f, true, 0, 0.5f }, // a block of zero samples leaves the fade where it is
    };

    for (const auto& c : cases)
    {
        auto& activity = activityOf (stereo, 0);
        activity.gain = c.startGain;
        activity.active = c.active;
        const auto ramp = manager.nextGainRamp (activity, 48000.0, c.numSamples);
        EXPECT_EQ (ramp.startGain, c.startGain);
        EXPECT_FLOAT_EQ (ramp.endGain, c.expectedEnd);
        EXPECT_FLOAT_EQ (activity.gain.load(), c.expectedEnd);
    }

    // At its target a speaker reports the same gain twice.
    auto& settled = activityOf (stereo, 1);
    settled.gain = 1.0f;
    const auto ramp = manager.nextGainRamp (settled, 44100.0, 64);
    EXPECT_EQ (ramp.startGain, 1.0f);
    EXPECT_EQ (ramp.endGain, 1.0f);
}

TEST_F (SpeakerActivityTest, SoloRestoreAndShiftAddWithTheirFades)
{
    // Ten blocks bring both speakers to full gain, so the fades after the solo start from 1.0.
    fade (stereo, 0, 10);
    fade (stereo, 1, 10);

    manager.soloSpeaker (stereo, l30);
    EXPECT_TRUE (manager.isSpeakerActive (stereo, l30));
    EXPECT_FALSE (manager.isSpeakerActive (stereo, r30));
    // Five 10 ms blocks are half of the 100 ms fade, so 1.0 falls to 0.5.
    EXPECT_FLOAT_EQ (fade (stereo, 1, 5), 0.5f) << "half-way after 50 ms";
    EXPECT_FLOAT_EQ (fade (stereo, 1, 5), 0.0f) << "silent after 100 ms";
    EXPECT_FLOAT_EQ (fade (stereo, 0, 10), 1.0f) << "the soloed speaker stays up";

    manager.toggleSpeakerSolo (stereo, l30); // the only active one: everything back on
    EXPECT_TRUE (manager.isSpeakerActive (stereo, r30));

    manager.toggleSpeakerSolo (stereo, l30); // others active: solo
    EXPECT_FALSE (manager.isSpeakerActive (stereo, r30));

    manager.activateSpeaker (stereo, r30); // shift-press adds
    EXPECT_TRUE (manager.isSpeakerActive (stereo, l30));
    EXPECT_TRUE (manager.isSpeakerActive (stereo, r30));

    // Solo, both toggles and the activate each notify once, all for the stereo layout.
    EXPECT_EQ (listener.calls, (std::vector<SpeakerLayoutID>{ stereo, stereo, stereo, stereo }));
}

TEST_F (SpeakerActivityTest, UnknownSpeakersAndLayoutsAreHandledAndStillNotify)
{
    manager.soloSpeaker (stereo, 99); // no speaker has that ID: all off
    EXPECT_FALSE (manager.isSpeakerActive (stereo, l30));
    EXPECT_FALSE (manager.isSpeakerActive (stereo, r30));

    manager.activateSpeaker (stereo, 99);
    EXPECT_FALSE (manager.isSpeakerActive (stereo, l30));

    manager.soloSpeaker (7, l30); // a layout the manager does not hold
    // A solo on a layout that is not held still notifies, which makes three calls with the two
    // above.
    EXPECT_EQ (listener.calls.size(), 3u);

    // Asking about a pair that does not exist throws, whether the layout is held but lacks the
    // speaker, or the layout is not held.
    for (const auto& [layout, speaker] : { std::pair{ stereo, 59 }, std::pair{ 5, l30 } })
    {
        try
        {
            manager.isSpeakerActive (layout, speaker);
            FAIL() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Unexpected layoutId and speakerId pair is specified");
        }
    }
}

TEST_F (SpeakerActivityTest, XmlListsEveryLayoutAndSpeaker)
{
    // Soloing speaker 61 of the two-channel LFE layout leaves only its second speaker, labeled
    // LFER40, on.
    manager.soloSpeaker (lfe2ch, 61);
    const auto xml = manager.createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SPEAKER-ACTIVITY");
    EXPECT_EQ (xml->getNumAttributes(), 0);

    // Layouts are listed in the manager's order, each with its speakers' labels and flags written
    // as 1 or 0.
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> expected = {
        { "Stereo", { { "L30", "1" }, { "R30", "1" } } },
        { "LFE", { { "LFE", "1" } } },
        { "LFE2ch", { { "LFEL40", "0" }, { "LFER40", "1" } } },
    };

    ASSERT_EQ (xml->getNumChildElements(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto* layout = xml->getChildElement (i);
        EXPECT_EQ (layout->getTagName(), "SPEAKER-LAYOUT");
        EXPECT_EQ (layout->getStringAttribute ("LABEL"), expected[(size_t) i].first);
        ASSERT_EQ ((size_t) layout->getNumChildElements(), expected[(size_t) i].second.size());

        for (int j = 0; j < layout->getNumChildElements(); ++j)
        {
            const auto* speaker = layout->getChildElement (j);
            EXPECT_EQ (speaker->getTagName(), "SPEAKER");
            // LABEL must come before ACTIVE in each speaker element.
            EXPECT_EQ (speaker->getAttributeName (0), "LABEL");
            EXPECT_EQ (speaker->getAttributeName (1), "ACTIVE");
            EXPECT_EQ (speaker->getStringAttribute ("LABEL"), expected[(size_t) i].second[(size_t) j].first);
            EXPECT_EQ (speaker->getStringAttribute ("ACTIVE"), expected[(size_t) i].second[(size_t) j].second);
        }
    }
}

TEST_F (SpeakerActivityTest, RestoreAppliesWhatItRecognisesAndSkipsTheRest)
{
    struct Case
    {
        const char* xml;
        bool l30, r30, lfe;
    };

    // Each case gives the XML and the expected flags of L30, R30 and the LFE speaker. Every flag
    // starts on, so only a flag switched off shows what a case did.
    const Case cases[] = {
        { "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL='Stereo'><SPEAKER LABEL='L30'/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>",
          false,
          true,
          true }, // missing ACTIVE switches off
        { "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL='Stereo'><SPEAKER LABEL='L30' ACTIVE='0'/>"
          "<SPEAKER LABEL='R30' ACTIVE=' yes'/></SPEAKER-LAYOUT><SPEAKER-LAYOUT LABEL='LFE'>"
          "<SPEAKER LABEL='LFE' ACTIVE='true'/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>",
          false,
          true,
          true },
        { "<OTHER><SPEAKER-LAYOUT LABEL='Stereo'><SPEAKER LABEL='L30' ACTIVE='0'/></SPEAKER-LAYOUT></OTHER>",
          true,
          true,
          true }, // wrong root: nothing
        { "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL='stereo'><SPEAKER LABEL='L30' ACTIVE='0'/></SPEAKER-LAYOUT>"
          "<SPEAKER-LAYOUT LABEL='5.1ch'><SPEAKER LABEL='L30' ACTIVE='0'/></SPEAKER-LAYOUT>"
          "<SPEAKER-LAYOUT LABEL='Stereo'><SPEAKER LABEL='C' ACTIVE='0'/><SPEAKER LABEL='R30' ACTIVE='0'/>"
          "</SPEAKER-LAYOUT><JUNK/></SPEAKER-ACTIVITY>",
          true,
          false,
          true }, // unknown layouts and labels are skipped one by one
        { "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL='LFE'><SPEAKER LABEL='LFE' ACTIVE='F'/></SPEAKER-LAYOUT>"
          "</SPEAKER-ACTIVITY>",
          true,
          true,
          false },
    };

    for (const auto& c : cases)
    {
        SpeakerActivityManager fresh;
        CountingListener freshListener;
        fresh.addListener (&freshListener);
        // A gain set before the restore must survive it, showing that restoring changes only the
        // flags.
        fresh.getSpeakerActivities (stereo)[0].gain = 0.75f;

        const auto element = juce::parseXML (c.xml);
        ASSERT_NE (element, nullptr) << c.xml;
        fresh.restoreFromXml (*element);

        EXPECT_EQ (fresh.isSpeakerActive (stereo, l30), c.l30) << c.xml;
        EXPECT_EQ (fresh.isSpeakerActive (stereo, r30), c.r30) << c.xml;
        EXPECT_EQ (fresh.isSpeakerActive (lfe, 59), c.lfe) << c.xml;
        EXPECT_TRUE (freshListener.calls.empty()) << "a restore calls no listener";
        EXPECT_EQ (fresh.getSpeakerActivities (stereo)[0].gain.load(), 0.75f)
            << "fade gains are left to the audio thread";
        fresh.removeListener (&freshListener);
    }
}

TEST_F (SpeakerActivityTest, RoundTripThroughXmlRestoresEveryFlag)
{
    // Stereo ends with only R30 on, and the two-channel LFE layout with only speaker 60 on.
    manager.soloSpeaker (stereo, r30);
    manager.soloSpeaker (lfe2ch, 60);

    SpeakerActivityManager restored;
    restored.restoreFromXml (*manager.createXml());

    EXPECT_FALSE (restored.isSpeakerActive (stereo, l30));
    EXPECT_TRUE (restored.isSpeakerActive (stereo, r30));
    EXPECT_TRUE (restored.isSpeakerActive (lfe2ch, 60));
    EXPECT_FALSE (restored.isSpeakerActive (lfe2ch, 61));
}

TEST_F (SpeakerActivityTest, AudioThreadPathNeitherAllocatesNorWaits)
{
    // The guard counts allocations and blocking calls until stop, and both counts must be zero.
    test::AudioThreadGuard guard;

    // A hundred blocks of 128 samples for every speaker of every held layout.
    for (int block = 0; block < 100; ++block)
        for (auto layout : { stereo, lfe, lfe2ch })
            for (auto& activity : manager.getSpeakerActivities (layout))
                manager.nextGainRamp (activity, 48000.0, 128);

    guard.stop();
    EXPECT_EQ (guard.getAllocations(), 0);
    EXPECT_EQ (guard.getBlockingCalls(), 0);
}

} // namespace
} // namespace korvane
