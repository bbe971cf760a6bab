/*
 * Tests for BinauralProcessor, which renders the input channels of a speaker layout to two ear
 * outputs through stored impulse responses. The fixture builds a processor with a stereo output
 * and an input bus sized to the layout, waits until its engines have loaded their responses, and
 * feeds it blocks. The tests compare impulse renders with the stored responses at 192 kHz, and
 * band by band after resampling. They check the linear bypass crossfade against a processor that
 * is never bypassed. They also check silence after release, the error for an invalid layout,
 * blocks longer than prepared, and that processBlock neither allocates nor blocks.
 */
#include "rendering/BinauralProcessor.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/AudioThreadGuard.h"
#include "support/ResponseFiles.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
/** At the stored rate the engines apply the stored taps themselves: only FFT rounding differs. */
constexpr float sameRateTolerance = 2.0e-6f;

/** After resampling, each third-octave band keeps its level within this (dB), up to 12 kHz (JUCE's resampler
    rolls off above that at 44.1 kHz). */
constexpr double resampledBandToleranceDb = 0.5;

class BinauralProcessorTest : public ::testing::Test
{
protected:
    std::unique_ptr<BinauralProcessor> makeProcessor (SpeakerLayoutID layoutId, double sampleRate, int blockSize)
    {
        auto processor = std::make_unique<BinauralProcessor> (layoutId);
        // The input bus gets at least two channels, so a layout with a single speaker is still fed
        // through a stereo bus; canonicalChannelSet (2) is stereo.
        const auto numInputs = juce::jmax (2, (int) getSpeakerLayout (layoutId).speakers.size());
        processor->enableAllBuses();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (buses);
        // The rate and block size are recorded before prepareToPlay, so getBlockSize() later
        // returns the prepared size that renderImpulse steps by.
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    static void settle (BinauralProcessor& processor)
    {
        // Responses load away from this thread; the loop polls settleEngines() every millisecond
        // and gives up after five seconds.
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (! processor.settleEngines())
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "engines never loaded their responses";
            juce::Thread::sleep (1);
        }
    }

    /** Renders an impulse on one input channel; returns numSamples of the two outputs. */
    static juce::AudioBuffer<float> renderImpulse (BinauralProcessor& processor, int channel, int numSamples)
    {
        const auto blockSize = processor.getBlockSize();
        const auto numChannels = processor.getTotalNumInputChannels();
        juce::AudioBuffer<float> result (2, numSamples);
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;

        // The impulse goes into the first block only, so later blocks carry just the response's
        // tail. The last copy is cut to what is left: for example, 1000 samples in 256-sample
        // blocks copy only 232 samples from the fourth block, which starts at 768.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            block.clear();

            if (done == 0)
                block.setSample (channel, 0, 1.0f);

            processor.processBlock (block, midi);

            // Only the first two channels of the processed block hold the ear outputs.
            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, done, block, c, 0, juce::jmin (blockSize, numSamples - done));
        }

        return result;
    }
};

TEST_F (BinauralProcessorTest, ImpulseOnEachStereoInputGivesThatSpeakersPairAtTheStoredRate)
{
    // 192 kHz with 32-sample blocks also exercises the staggered non-uniform partitioning.
    for (const auto& [sampleRate, blockSize] : { std::pair{ 192000.0, 32 }, std::pair{ 192000.0, 512 } })
    {
        // Layout 0 at the stored 192 kHz rate, so the render should match the stored taps sample
        // by sample.
        auto processor = makeProcessor (0, sampleRate, blockSize);
        settle (*processor);

        for (int speaker = 0; speaker < 2; ++speaker)
        {
            // The stored response for speaker n is what an impulse on input channel n should
            // produce; its channels 0 and 1 are the two ears.
            const auto stored = test::ResponseFiles::decode (getImpulseResponses (0)[(size_t) speaker]);
            const auto rendered = renderImpulse (*processor, speaker, stored.getNumSamples());

            for (int ear = 0; ear < 2; ++ear)
                for (int i = 0; i < stored.getNumSamples(); ++i)
                    ASSERT_NEAR (rendered.getSample (ear, i), stored.getSample (ear, i), sameRateTolerance)
                        << "block " << blockSize << " speaker " << speaker << " ear " << ear << " sample " << i;
        }
    }
}

TEST_F (BinauralProcessorTest, ResampledResponseKeepsItsLevelPerBand)
{
    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = makeProcessor (0, sampleRate, 256);
        settle (*processor);

        const auto stored = test::ResponseFiles::decode (getImpulseResponses (0)[0]);
        // The rendered length scales the stored length by the rate ratio: for example, 1920 stored
        // samples at 48 kHz give ceil (1920 * 48000 / 192000) = 480.
        const auto rendered =
            renderImpulse (*processor, 0, (int) std::ceil (stored.getNumSamples() * sampleRate / 192000.0));

        // Third-octave bands starting at 50 Hz, each upper edge 2^(1/3) times its lower one; the
        // loop stops before any band whose upper edge would reach 12.5 kHz.
        for (double low = 50.0; low * std::pow (2.0, 1.0 / 3.0) < 12500.0; low *= std::pow (2.0, 1.0 / 3.0))
        {
            const auto high = low * std::pow (2.0, 1.0 / 3.0);

            for (int ear = 0; ear < 2; ++ear)
            {
                const auto expected = test::ResponseFiles::bandPower (stored.getReadPointer (ear),
                                                                      stored.getNumSamples(),
                                                                      192000.0,
                                                                      low,
                                                                      high);
                const auto actual = test::ResponseFiles::bandPower (rendered.getReadPointer (ear),
                                                                    rendered.getNumSamples(),
                                                                    sampleRate,
                                                                    low,
                                                                    high);
                // The power ratio in dB, where 0 means resampling left the band's level unchanged.
                EXPECT_NEAR (10.0 * std::log10 (actual / expected), 0.0, resampledBandToleranceDb)
                    << sampleRate << " Hz, band from " << low << " Hz, ear " << ear;
            }
        }
    }
}

TEST_F (BinauralProcessorTest, LfeLayoutRendersItsOneChannel)
{
    // Layout 40 runs two engines; its first stored response is compared at every seventh sample.
    auto processor = makeProcessor (40, 192000.0, 256);
    EXPECT_EQ (processor->getNumEngines(), 2);
    settle (*processor);

    const auto stored = test::ResponseFiles::decode (getImpulseResponses (40)[0]);
    const auto rendered = renderImpulse (*processor, 0, stored.getNumSamples());

    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < stored.getNumSamples(); i += 7)
            ASSERT_NEAR (rendered.getSample (ear, i), stored.getSample (ear, i), sameRateTolerance) << ear << " " << i;
}

TEST_F (BinauralProcessorTest, BypassCrossfadesLinearlyToTheDryInputOver50ms)
{
    // Prepared for 480 samples; hosts may also deliver shorter blocks, and the fade keeps its length in time.
    constexpr int preparedSize = 480;
    constexpr int fadeLength = 2400; // 50 ms at 48 kHz
    // 4800 is a whole number of both 480- and 100-sample blocks, so bypass is switched at the
    // start of a block. Of the 4800 samples after the switch, the fade takes 2400 and the rest are
    // fully dry.
    constexpr int switchAt = 4800;
    constexpr int totalLength = 9600;

    for (const int hostBlockSize : { preparedSize, 100 })
    {
        SCOPED_TRACE ("host blocks of " + std::to_string (hostBlockSize));

        // A second, never-bypassed processor gives the render the crossfade starts from.
        auto processor = makeProcessor (0, 48000.0, preparedSize);
        auto reference = makeProcessor (0, 48000.0, preparedSize);
        settle (*processor);
        settle (*reference);

        // A fixed seed gives the same noise on every run.
        juce::Random random (4);
        juce::AudioBuffer<float> block (2, hostBlockSize), wet (2, hostBlockSize);
        juce::MidiBuffer midi;

        for (int position = 0; position < totalLength; position += hostBlockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < hostBlockSize; ++i)
                    block.setSample (c, i, random.nextFloat() - 0.5f);

            // dry keeps the input before processBlock overwrites block in place, and wet gets the
            // same input for the reference processor.
            const auto dry = block;
            wet.makeCopyOf (block);

            if (position == switchAt)
                processor->setBypassed (true);

            processor->processBlock (block, midi);
            reference->processBlock (wet, midi);

            for (int i = 0; i < hostBlockSize; ++i)
            {
                // Before the switch the render; then the dry gain rises and the wet gain falls linearly.
                const auto sampleSinceSwitch = position + i - switchAt;
                // The first sample after the switch already has a dry gain of 1/2400, and the
                // sample 2399 after it reaches 1; from then on the output is the dry input alone.
                const auto dryGain =
                    sampleSinceSwitch < 0 ? 0.0f : juce::jmin (1.0f, (float) (sampleSinceSwitch + 1) / fadeLength);

                for (int c = 0; c < 2; ++c)
                {
                    const auto expected = dryGain * dry.getSample (c, i) + (1.0f - dryGain) * wet.getSample (c, i);
                    ASSERT_NEAR (block.getSample (c, i), expected, 1.0e-4f) << "sample " << position + i;
                }
            }
        }
    }
}

TEST_F (BinauralProcessorTest, ReleasedProcessorIsSilentUntilPreparedAgain)
{
    auto processor = makeProcessor (0, 48000.0, 256);
    settle (*processor);
    // After release, both the render path and the bypass path must output silence, so neither
    // passes the input through.
    processor->releaseResources();
    EXPECT_EQ (processor->getNumEngines(), 0);

    for (auto bypassed : { false, true })
    {
        processor->setBypassed (bypassed);
        juce::AudioBuffer<float> block (2, 256);
        // applyGain (0.0f) zeroes the freshly allocated buffer before the two impulses are placed.
        block.applyGain (0.0f);
        block.setSample (0, 10, 1.0f);
        block.setSample (1, 20, 1.0f);
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f) << "bypassed " << bypassed;
    }
}

TEST_F (BinauralProcessorTest, InvalidLayoutThrowsFromPrepare)
{
    // Constructing with layout -1 does not throw; the error only comes when prepareToPlay looks
    // the layout up.
    BinauralProcessor processor (-1);

    try
    {
        processor.prepareToPlay (48000.0, 512);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Invalid SpeakerLayoutID is specified.");
    }

    // A failed prepare leaves no engines behind.
    EXPECT_EQ (processor.getNumEngines(), 0);
}

TEST_F (BinauralProcessorTest, BlockLongerThanPreparedRendersOnlyThePreparedLength)
{
    auto processor = makeProcessor (0, 48000.0, 256);
    settle (*processor);

    // Four times the prepared 256 samples, with a constant 0.125 on the left input and silence on
    // the right.
    juce::AudioBuffer<float> block (2, 1024);

    for (int i = 0; i < 1024; ++i)
        block.setSample (0, i, 0.125f);

    block.clear (1, 0, 1024);
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);

    // Samples beyond the prepared length must come out exactly as they went in.
    for (int i = 256; i < 1024; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.125f) << "sample " << i << " beyond the prepared length changed";

    // Output on the right ear from a left-only input shows that the first 256 samples were
    // rendered.
    EXPECT_GT (block.getMagnitude (1, 0, 256), 0.0f) << "the prepared length was rendered";
}

TEST_F (BinauralProcessorTest, ProcessBlockNeitherAllocatesNorWaits)
{
    for (auto blockSize : { 32, 512 })
    {
        auto processor = makeProcessor (0, 192000.0, blockSize);
        settle (*processor);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);

        // Allocations and blocking calls are counted from here until stop(), which covers only the
        // processing loop and not the setup.
        test::AudioThreadGuard guard;

        for (int i = 0; i < 2000; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    block.setSample (c, s, random.nextFloat() - 0.5f);

            // Bypass is on only for blocks 0, 500, 1000 and 1500; each switches it on and straight
            // back off, so fades in both directions are exercised.
            processor->setBypassed (i % 500 == 0);
            processor->processBlock (block, midi);
        }

        guard.stop();
        EXPECT_EQ (guard.getAllocations(), 0) << "block " << blockSize;
        EXPECT_EQ (guard.getBlockingCalls(), 0) << "block " << blockSize;
    }
}

} // namespace
} // namespace korvane
