/*
 * Tests the master gain law, the GainProcessor's linear 30 ms ramp, the OnOffCrossfade's 50 ms
 * fade, and a MainProcessor built from ChainParameters over a test ParameterHost and a
 * SpeakerActivityManager. The fixture rebuilds the chain with build() after parameters are set,
 * then drives it with blocks of a constant 0.5 / -0.25 input, so a sample's expected value is that
 * input times the gain. The activity manager outlives each rebuild, so speaker fades and solos
 * carry over to a new chain. The last test checks that processing under changing parameters and a
 * solo never allocates or blocks.
 */
#include "core/MainProcessor.h"
#include "core/ChainParameters.h"
#include "rendering/GainProcessor.h"
#include "rendering/OnOffCrossfade.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"
#include "support/AudioThreadGuard.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
TEST (GainLaw, MasterGainDecibelsToLinear)
{
    // Each case is (dB, expected linear gain, tolerance). -47.98 dB gives 10^(-47.98/20) ≈
    // 0.00399, so only the exact bottom value is muted.
    const std::tuple<float, float, float> cases[] = {
        { -48.0f, 0.0f, 0.0f }, // the bottom of the range is silence
        { -47.98f, 0.003990f, 1e-6f }, { -20.0f, 0.1f, 1e-6f }, { 0.0f, 1.0f, 0.0f },
        { 6.0f, 1.9952623f, 1e-6f },   { 6.5f, 2.0f, 0.0f }, // everything above about +6.02 dB is 2.0
        { 12.0f, 2.0f, 0.0f },
    };

    for (const auto& [decibels, expected, tolerance] : cases)
        EXPECT_NEAR (GainProcessor::gainForDecibels (decibels), expected, tolerance) << decibels << " dB";
}

TEST (GainProcessor, MovesLinearlyOverThirtyMillisecondsWhateverTheBlockSize)
{
    // At 48 kHz the ramp takes 1440 samples; a new node starts silent.
    for (const auto blockSize : { 1, 32, 480, 4096 })
    {
        GainProcessor gain;
        gain.prepare (48000.0);
        juce::AudioBuffer<float> block (1, blockSize);
        std::vector<float> output;

        // The target is set again before every block, so a repeated equal target must not restart
        // the ramp. Work is rounded up to whole blocks: with 4096-sample blocks, run (2.0f, 64)
        // still processes 4096 samples.
        const auto run = [&] (float target, int numSamples)
        {
            for (int done = 0; done < numSamples; done += blockSize)
            {
                gain.setTargetGain (target);
                juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, blockSize);
                gain.process (block, 1, blockSize);
                output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            }
        };

        run (2.0f, 4096); // silence to +12 dB, the largest jump there is
        // Guarantees that indices 720 and 1440 below exist.
        ASSERT_GE (output.size(), 1441u);
        EXPECT_EQ (output[0], 0.0f) << blockSize;
        // A straight line from 0 to 2 over 1440 samples reaches 720 / 1440 * 2 = 1.0 at sample
        // 720; output[0] being 0 shows the gain is applied before it steps.
        EXPECT_NEAR (output[720], 1.0f, 1.0e-3f) << "half-way after 15 ms, block " << blockSize;
        EXPECT_NEAR (output[1440], 2.0f, 1.0e-5f) << "there after 30 ms, block " << blockSize;

        for (size_t i = 1; i < output.size(); ++i)
            ASSERT_LE (std::abs (output[i] - output[i - 1]), 2.0f / 1440.0f + 1.0e-6f) << "sample " << i;

        output.clear();
        run (2.0f, 64);
        EXPECT_EQ (output.front(), 2.0f) << "a reached gain is held";
        EXPECT_EQ (output.back(), 2.0f);
    }
}

TEST (GainProcessor, APreparationDuringARampGoesOnFromTheGainReached)
{
    GainProcessor gain;
    gain.prepare (48000.0);
    juce::AudioBuffer<float> block (1, 480);

    gain.setTargetGain (1.0f);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 480);
    gain.process (block, 1, 480);
    const auto reached = gain.getCurrentGain();
    // 480 of the 1440 ramp samples toward 1.0 have passed: 480 / 1440 = 1/3.
    EXPECT_NEAR (reached, 1.0f / 3.0f, 1.0e-5f);

    gain.prepare (96000.0);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 480);
    gain.process (block, 1, 480);
    EXPECT_NEAR (block.getSample (0, 0), reached, 1.0e-3f) << "no jump at the preparation";
    // At 96 kHz, 30 ms is 2880 samples, so 480 more samples are not enough to reach 1.0.
    EXPECT_LT (block.getSample (0, 479), 1.0f) << "still ramping";
}

/** A settled "Stereo" or "LFE" chain, driven block by block with a constant input of 0.5 / -0.25. */
class MainProcessorTest : public ::testing::Test
{
protected:
    void build (SpeakerLayoutID layoutId)
    {
        // Each call replaces the chain; it reads the parameters' current values and shares the
        // same activity manager.
        chain = std::make_unique<MainProcessor> (ChainSettings{ layoutId, 48000.0, blockSize }, parameters, &activity);
    }

    juce::AudioBuffer<float> process()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        processInto (block);
        return block;
    }

    /** Processes one block of the constant input in the given, already sized, buffer. */
    void processInto (juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            block.setSample (0, i, 0.5f);
            block.setSample (1, i, -0.25f);
        }

        chain->process (block);
    }

    void processFor (double seconds)
    {
        // Whole blocks only: 0.2 s at 48 kHz with 480-sample blocks is 20 blocks.
        for (int i = 0; i < (int) (seconds * 48000.0 / blockSize); ++i)
            process();
    }

    void processSilenceFor (double seconds)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (int i = 0; i < (int) (seconds * 48000.0 / blockSize); ++i)
        {
            block.clear();
            chain->process (block);
        }
    }

    static constexpr int blockSize = 480;
    test::ParameterHost host;
    // Declared after host, so it is built from an already constructed host.
    ChainParameters parameters{ host };
    SpeakerActivityManager activity;
    std::unique_ptr<MainProcessor> chain;
};

TEST_F (MainProcessorTest, TarnOffBypassesOnlyTheBinauralRender)
{
    host.parameters.setBoolParameterValue (ParameterIds::tarnOn, false);
    host.parameters.setParameterValue (ParameterIds::masterGain, -6.0f);
    build (0);
    processFor (0.2); // the speakers' fade-in done

    const auto steady = process();
    // 10^(-6/20) ≈ 0.501, the expected linear factor for -6 dB.
    const auto gain = std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_NEAR (steady.getSample (0, 100), 0.5f * gain, 1e-5f) << "the master gain still applies";
    EXPECT_NEAR (steady.getSample (1, 100), -0.25f * gain, 1e-5f);

    activity.soloSpeaker (0, 1); // "R30" off: its fade still applies
    processFor (0.1);
    const auto soloed = process();
    EXPECT_NEAR (soloed.getSample (0, 100), 0.5f * gain, 1e-5f);
    EXPECT_EQ (soloed.getSample (1, 100), 0.0f);
}

TEST_F (MainProcessorTest, GainChangeIsOneLinearRampOf30ms)
{
    host.parameters.setBoolParameterValue (ParameterIds::tarnOn, false);
    build (0);
    processFor (0.2);

    host.parameters.setParameterValue (ParameterIds::masterGain, -48.0f);
    std::vector<float> output;

    // 1440 + 480 = 1920 samples, four blocks, so the last block lies fully after the ramp.
    while (output.size() < 1440 + (size_t) blockSize)
    {
        const auto block = process();
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    // From unity down to the silent -48 dB: sample 720 should be 0.5 * (1 - 0.5) = 0.25.
    for (size_t i = 0; i < 1440; ++i)
        ASSERT_NEAR (output[i], 0.5f * (1.0f - (float) i / 1440.0f), 1e-5f) << i;

    EXPECT_EQ (output.back(), 0.0f);
}

TEST_F (MainProcessorTest, LfeLayoutSilencesTheSecondInput)
{
    host.parameters.setBoolParameterValue (ParameterIds::tarnOn, false);
    // Layout 40 is the "LFE" layout.
    build (40);
    processFor (0.2);

    const auto block = process();
    EXPECT_NEAR (block.getSample (0, 100), 0.5f, 1e-5f);
    EXPECT_EQ (block.getSample (1, 100), 0.0f) << "channel 1 has no speaker in \"LFE\"";
}

TEST_F (MainProcessorTest, ANewChainStartsInTheStateTheParametersAskFor)
{
    // The speakers have faded in already (their fades live with the activity manager, not the chain).
    build (0);
    processFor (0.2);

    for (const auto tarnOn : { true, false })
    {
        host.parameters.setBoolParameterValue (ParameterIds::tarnOn, tarnOn);
        host.parameters.setParameterValue (ParameterIds::masterGain, -12.0f);

        // A chain that has rendered silence for a while, then this input, and a new one: the same block.
        build (0);
        processSilenceFor (0.5);
        const auto steady = process();
        // Discards the chain that made steady; the new chain's first block must match it, so it
        // may not fade in gain or crossfade from defaults.
        build (0);
        const auto first = process();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (first.getSample (c, i), steady.getSample (c, i), 1.0e-6f)
                    << (tarnOn ? "on" : "off") << ", channel " << c << ", sample " << i;
    }
}

// At 48 kHz, 50 ms is 2400 samples. Half-way, at sample 1199, the mix is 1.0 + (0.25 - 1.0) * 1200
// / 2400 = 0.625, and from sample 2399 on it is the dry input exactly.
TEST (OnOffCrossfade, FadesLinearlyOver50msAndIsExactAtItsEnds)
{
    OnOffCrossfade crossfade;
    crossfade.prepare (48000.0);
    crossfade.jumpTo (true);
    std::vector<float> dry (4800, 0.25f), render (4800, 1.0f);
    const float* dryChannels[] = { dry.data() };
    float* renderChannels[] = { render.data() };

    crossfade.setOn (false);
    crossfade.process (dryChannels, renderChannels, 1, 4800);

    // 2400 samples from the render (1.0) to the input (0.25), then the input exactly.
    EXPECT_NEAR (render[1199], 0.625f, 1.0e-3f);
    EXPECT_GT (render[2398], 0.25f);
    EXPECT_EQ (render[2399], 0.25f);
    EXPECT_EQ (render[4799], 0.25f);

    for (size_t i = 1; i < render.size(); ++i)
        ASSERT_LE (std::abs (render[i] - render[i - 1]), 0.75f / 2400.0f + 1.0e-6f) << i;

    // NaN would survive a mix with a zero weight, so a NaN-free result shows the render is
    // replaced by the dry input, not mixed with it.
    std::fill (render.begin(), render.end(), std::numeric_limits<float>::quiet_NaN());
    crossfade.process (dryChannels, renderChannels, 1, 4800);
    EXPECT_EQ (render[0], 0.25f) << "switched off, the render is not even looked at";
}

TEST_F (MainProcessorTest, ProcessingNeitherAllocatesNorWaits)
{
    build (0);
    processFor (0.1);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int i = 0; i < 200; ++i)
    {
        // tarnOn is on for blocks 0-49, off for 50-99, and so on, and the gain changes every block
        // from -10 dB to +9 dB, so fades and ramps run under the guard.
        host.parameters.setBoolParameterValue (ParameterIds::tarnOn, (i / 50) % 2 == 0);
        host.parameters.setParameterValue (ParameterIds::masterGain, (float) (i % 20) - 10.0f);

        if (i == 100)
            activity.soloSpeaker (0, 2);

        test::AudioThreadGuard guard;
        processInto (block);
        guard.stop();
        ASSERT_EQ (guard.getAllocations(), 0) << "block " << i;
        ASSERT_EQ (guard.getBlockingCalls(), 0) << "block " << i;
    }
}

} // namespace
} // namespace korvane
