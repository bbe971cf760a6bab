/*
 * Exercises LevelMeterManager through a fixture that owns a fake parameter host and audio state
 * and prepares the meters at 48 kHz. measureInput and measureOutput fill per-channel rings;
 * analyseNow turns a full 30 ms window, or a partial one after a timeout, into a peak per channel,
 * and readInputLevels and getOutputLevels return the last peaks. A layout change reaches the
 * meters only through the message loop, so those tests pump it until the input channel count
 * matches the layout.
 */
#include "services/LevelAnalyzer.h"
#include "services/LevelMeterManager.h"
#include "services/ParameterIds.h"
#include "support/AudioThreadGuard.h"
#include "support/MessageLoop.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
class LevelMeasurement : public ::testing::Test
{
protected:
    LevelMeasurement() { meters.prepare (48000.0, 2, 2); }

    // Clears every channel and fills only channel 0, so channel 1 reads as zero and any mixing of
    // channels would show.
    static juce::AudioBuffer<float> constant (int numChannels, int numSamples, float channel0Value)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);
        block.clear();
        juce::FloatVectorOperations::fill (block.getWritePointer (0), channel0Value, numSamples);
        return block;
    }

    juce::Array<float> inputLevels()
    {
        juce::Array<float> levels;
        meters.readInputLevels (levels);
        return levels;
    }

    test::ParameterHost host;
    test::FakeAudioState audioState;
    LevelMeterManager meters{ host.parameters, audioState };
};

TEST_F (LevelMeasurement, ChannelCountFollowsTheLayout)
{
    const std::pair<const char*, int> cases[] = { { "Stereo", 2 }, { "LFE", 1 }, { "LFE2ch", 2 } };

    for (const auto& [layout, channels] : cases)
    {
        // The layout's listener only raises a flag; the message thread rebuilds the rings.
        host.parameters.setChoiceByName (ParameterIds::channelConfig, layout);
        // Pumps the message loop until the rings are rebuilt with the layout's count: 2, 1, then
        // 2.
        EXPECT_TRUE (
            test::MessageLoop::runUntil ([&, expected = channels] { return inputLevels().size() == expected; }))
            << layout;

        juce::Array<float> output;
        meters.getOutputLevels (output);
        // The output count stays at two whatever the input layout is.
        EXPECT_EQ (output.size(), 2);

        for (auto level : inputLevels())
            EXPECT_EQ (level, 0.0f);
    }
}

TEST_F (LevelMeasurement, PeakOfAWindowOf30ms)
{
    // At 48 kHz the window is 1440 samples and a ring holds 1439.
    meters.measureInput (constant (2, 1000, 0.5f));
    meters.analyseNow();
    // 1000 of the 1439 samples a ring holds is not yet a window, so no peak is reported.
    EXPECT_EQ (inputLevels()[0], 0.0f) << "not a full window yet";

    // 1000 + 439 = 1439 fills the ring: channel 0 peaks at 0.5, channel 1 at 0.
    meters.measureInput (constant (2, 439, 0.5f));
    meters.analyseNow();
    EXPECT_EQ (inputLevels(), (juce::Array<float>{ 0.5f, 0.0f }));

    // The peak is of absolute values, so -0.25 reads as 0.25.
    meters.measureOutput (constant (2, 1439, -0.25f));
    meters.analyseNow();
    juce::Array<float> output;
    meters.getOutputLevels (output);
    EXPECT_EQ (output, (juce::Array<float>{ 0.25f, 0.0f }));
}

TEST_F (LevelMeasurement, PeaksFallToZeroAfter60msWithoutAudio)
{
    meters.measureInput (constant (2, 1439, 0.5f));
    meters.analyseNow();
    ASSERT_EQ (inputLevels()[0], 0.5f);

    const auto start = juce::Time::getMillisecondCounter();

    // Polls every 5 ms, calling analyseNow so the timeout is checked, until the level drops or a
    // second passes.
    while (inputLevels()[0] != 0.0f && juce::Time::getMillisecondCounter() - start < 1000)
    {
        juce::Thread::sleep (5);
        meters.analyseNow();
    }

    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    EXPECT_GT (elapsed, 60u);
    EXPECT_LT (elapsed, 500u) << "long after the 60 ms timeout";
}

TEST_F (LevelMeasurement, PartialWindowIsAnalysedAfterTheTimeout)
{
    meters.measureInput (constant (2, 1439, 0.5f));
    meters.analyseNow();
    // 100 samples leave the next window partial.
    meters.measureInput (constant (2, 100, 0.125f));

    const auto start = juce::Time::getMillisecondCounter();

    while (inputLevels()[0] == 0.5f && juce::Time::getMillisecondCounter() - start < 1000)
    {
        juce::Thread::sleep (5);
        meters.analyseNow();
    }

    // The partial window alone gives the level: 0.125, not the earlier 0.5.
    EXPECT_EQ (inputLevels()[0], 0.125f);
}

TEST_F (LevelMeasurement, ExtraChannelsAndSamplesBeyondTheRingAreDropped)
{
    host.parameters.setChoiceByName (ParameterIds::channelConfig, "LFE");
    ASSERT_TRUE (test::MessageLoop::runUntil ([this] { return inputLevels().size() == 1; }));
    auto block = constant (3, 5000, 0.75f);
    // A 1.0 spike in channel 1 would show in the level if extra channels leaked into the single
    // ring.
    block.setSample (1, 0, 1.0f);
    meters.measureInput (block); // one ring: channels 1 and 2 are not measured; 1439 of 5000 samples fit
    meters.analyseNow();
    EXPECT_EQ (inputLevels(), (juce::Array<float>{ 0.75f }));

    meters.measureInput (constant (1, 1439, 0.1f));
    meters.analyseNow();
    // The 3561 samples beyond the ring (5000 - 1439) were not kept for a later window.
    EXPECT_EQ (inputLevels(), (juce::Array<float>{ 0.1f })) << "the dropped samples were not kept";
}

TEST_F (LevelMeasurement, AudioThreadMeasuringNeitherAllocatesNorWaits)
{
    const auto block = constant (2, 512, 0.5f);
    test::AudioThreadGuard guard;

    // 51200 samples per side exceed the ring many times, so the full-ring path is covered too.
    for (int i = 0; i < 100; ++i)
    {
        meters.measureInput (block);
        meters.measureOutput (block);
    }

    guard.stop();
    EXPECT_EQ (guard.getAllocations(), 0);
    EXPECT_EQ (guard.getBlockingCalls(), 0);
}

} // namespace
} // namespace korvane
