/*
 * Tests how the processor handles host buffers: channel order, clipping, splitting long blocks,
 * mono input, unprepared or empty calls, and real-time behaviour. The fixture's prepare() sets a
 * stereo-output layout, turns "Tarn On" off and runs 100 ms of silence, so the chain passes input
 * through unchanged. After that, any difference from the input comes from the buffer handling
 * alone.
 */
#include "core/PluginProcessor.h"
#include "services/ParameterIds.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
// With "Tarn On" off, at 0 dB and with the speakers faded in, the rendering chain passes its input through
// exactly: the tests below see the host-buffer handling alone.
class ProcessorAudioPath : public ::testing::Test
{
protected:
    void prepare (int blockSize, const juce::AudioChannelSet& input = juce::AudioChannelSet::stereo())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.getApvtsManager().setBoolParameterValue (ParameterIds::tarnOn, false);
        // The processor is prepared at 48 kHz for the given block size; blocks longer than this
        // are split into pieces in the tests below.
        processor.prepareToPlay (48000.0, blockSize);

        // A new plug-in fades its speakers in over 100 ms.
        juce::AudioBuffer<float> silence (2, blockSize);

        // 9600 samples are 100 ms at 48 kHz; with 64-sample blocks that is 150 blocks, and with
        // 256 it is 38, slightly past 100 ms.
        for (int done = 0; done < 9600; done += blockSize)
        {
            silence.clear();
            processor.processBlock (silence, midi);
        }
    }

    // Writes a linear ramp, start + step × i, so each sample's expected value can be computed from
    // its index.
    static void fill (juce::AudioBuffer<float>& buffer, int channel, float start, float step)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, start + step * (float) i);
    }

    AudioPluginAudioProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F (ProcessorAudioPath, ChannelsKeepTheirOrder)
{
    prepare (64);
    juce::AudioBuffer<float> buffer (2, 64);
    fill (buffer, 0, 0.1f, 0.001f);
    fill (buffer, 1, -0.3f, 0.002f);
    const auto original = buffer;

    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST_F (ProcessorAudioPath, OutputIsClippedToPlusMinusTwo)
{
    prepare (32);
    juce::AudioBuffer<float> buffer (2, 32);
    // At 0.25 per sample, samples 0 to 8 clip to -2 (sample 8 is exactly -2) and samples 24 to 31
    // clip to 2; the ones in between pass through.
    fill (buffer, 0, -4.0f, 0.25f); // -4 ... +3.75
    fill (buffer, 1, 1.0f, 0.0f);

    processor.processBlock (buffer, midi);

    for (int i = 0; i < 32; ++i)
    {
        const auto in = -4.0f + 0.25f * (float) i;
        EXPECT_EQ (buffer.getSample (0, i), juce::jlimit (-2.0f, 2.0f, in)) << "sample " << i;
        EXPECT_EQ (buffer.getSample (1, i), 1.0f);
    }
}

TEST_F (ProcessorAudioPath, BlockLongerThanPreparedIsProcessedInPreparedPieces)
{
    prepare (256);
    // With 256 prepared, 1000 samples are processed as three pieces of 256 and one of 232; a
    // constant 3.0 reads 2.0 only where a piece was actually processed.
    juce::AudioBuffer<float> buffer (2, 1000);
    buffer.clear();
    fill (buffer, 0, 3.0f, 0.0f); // clipped wherever processed

    processor.processBlock (buffer, midi);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 2.0f) << "sample " << i;
}

TEST_F (ProcessorAudioPath, MonoInputGivesStereoOutput)
{
    prepare (64, juce::AudioChannelSet::mono());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);

    juce::AudioBuffer<float> buffer (2, 64);
    fill (buffer, 0, 0.5f, 0.0f);
    // Channel 1 here holds only what the host left in its output buffer, since the input bus is
    // mono.
    fill (buffer, 1, 0.7f, 0.0f); // what the host left in its second output buffer

    processor.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 10), 0.0f) << "nothing the host left in its second buffer leaks through";
}

TEST_F (ProcessorAudioPath, ZeroSampleBlocksAndUnpreparedCallsAreHarmless)
{
    juce::AudioBuffer<float> unprepared (2, 16);
    fill (unprepared, 0, 0.25f, 0.0f);
    // Before prepareToPlay the call leaves the buffer as it was, so the input value is still there
    // afterwards.
    processor.processBlock (unprepared, midi);
    EXPECT_EQ (unprepared.getSample (0, 3), 0.25f);

    prepare (64);
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    // A second release with nothing prepared must also be harmless.
    processor.releaseResources();
    processor.releaseResources();
}

TEST_F (ProcessorAudioPath, ProcessBlockNeitherAllocatesNorWaits)
{
    prepare (512);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int blockSize : { 1, 17, 64, 512, 2048 })
    {
        // Block sizes up to 512 reuse the preallocated buffer's memory, so no allocation happens
        // while the guard watches.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, juce::jmin (blockSize, 512));
        // The 2048-sample buffer is allocated before the guard starts, so its allocation is not
        // counted; the processor itself must still split it into prepared pieces without
        // allocating.
        juce::AudioBuffer<float> longBlock (2, blockSize);
        auto& target = blockSize > 512 ? longBlock : block;

        test::AudioThreadGuard guard;
        processor.processBlock (target, midi);
        guard.stop();

        EXPECT_EQ (guard.getAllocations(), 0) << "block of " << blockSize;
        EXPECT_EQ (guard.getBlockingCalls(), 0) << "block of " << blockSize;
    }
}

} // namespace
} // namespace korvane
