/*
 * Renders impulses through a settled hosted instance and checks the binaural result: near-ear
 * timing and level for a stereo pair, the low band alone and identical ears for the "LFE" layout,
 * a stereo output from a mono input, and a processing path that neither allocates nor blocks.
 * impulseResponse feeds a one-channel impulse through the harness, and fractionAbove measures how
 * much of a response's energy lies above a frequency.
 */
#include "support/AudioThreadGuard.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

namespace korvane::test
{
namespace
{
/** The response of the hosted plug-in to an impulse on one input channel. */
juce::AudioBuffer<float> impulseResponse (PluginHarness& harness, int channel, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    // One channel carries a unit impulse at sample 0; the other stays silent, so the output is
    // that channel's response alone.
    buffer.setSample (channel, 0, 1.0f);
    harness.process (buffer);
    return buffer;
}

/** Energy of a signal above the frequency, as a fraction of its whole energy. */
double fractionAbove (const float* samples, int numSamples, double sampleRate, double frequency)
{
    // Order 14 is a 16384-point transform. The vector holds twice that because the frequency-only
    // transform works in place on 2 × size floats; input past 16384 samples is dropped, and
    // shorter input is zero-padded.
    juce::dsp::FFT fft (14);
    std::vector<float> data (2 << 14, 0.0f);
    std::copy (samples, samples + juce::jmin (numSamples, 1 << 14), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());
    double above = 0.0, total = 0.0;

    // Bins 1 to 8192 reach Nyquist and skip DC. Bin b lies at b × rate / 16384 Hz, so at 48 kHz
    // and 300 Hz, bins from 103 (about 301.8 Hz) up count as above.
    for (int bin = 1; bin <= (1 << 13); ++bin)
    {
        const auto power = (double) data[(size_t) bin] * data[(size_t) bin];
        total += power;

        if (bin * sampleRate / (1 << 14) > frequency)
            above += power;
    }

    // A silent signal gives 0 rather than a division by zero.
    return total > 0.0 ? above / total : 0.0;
}

TEST (HostedRendering, StereoSpeakersReachBothEarsAtTheirOwnPlaces)
{
    PluginHarness harness (48000.0, 256);
    ASSERT_TRUE (harness.settle());

    const auto left = impulseResponse (harness, 0, 9000);
    const auto right = impulseResponse (harness, 1, 9000);

    // The near ear hears each speaker first and loudest.
    const auto peakIndex = [] (const juce::AudioBuffer<float>& b, int channel)
    {
        const auto* data = b.getReadPointer (channel);
        // Only the first 500 samples are searched, for the direct sound's largest absolute sample.
        return (int) (std::max_element (data, data + 500, [] (float x, float y) { return std::abs (x) < std::abs (y); })
                      - data);
    };

    EXPECT_LT (peakIndex (left, 0), peakIndex (left, 1));
    EXPECT_LT (peakIndex (right, 1), peakIndex (right, 0));
    EXPECT_GT (left.getMagnitude (0, 0, 9000), left.getMagnitude (1, 0, 9000));
    EXPECT_GT (right.getMagnitude (1, 0, 9000), right.getMagnitude (0, 0, 9000));
    // The allowed difference is 20% of the left speaker's near-ear RMS level.
    EXPECT_NEAR (left.getRMSLevel (0, 0, 9000), right.getRMSLevel (1, 0, 9000), 0.2f * left.getRMSLevel (0, 0, 9000))
        << "a symmetric pair";
}

TEST (HostedRendering, LayoutChangeFadesOverToTheNewLayout)
{
    PluginHarness harness (48000.0, 256);
    ASSERT_TRUE (harness.settle());
    harness.setParameterText ("Channel Config", "LFE");
    // Settling again after the layout change makes the responses come from the "LFE" layout rather
    // than from the fade between layouts.
    ASSERT_TRUE (harness.settle());

    const auto fromFirst = impulseResponse (harness, 0, 16384);
    const auto fromSecond = impulseResponse (harness, 1, 16384);

    EXPECT_LT (fractionAbove (fromFirst.getReadPointer (0), 16384, 48000.0, 300.0), 0.001) << "only the low band";
    // Every sample of the second input's response must be exactly zero, in both ears.
    EXPECT_EQ (fromSecond.getMagnitude (0, 0, 16384), 0.0f) << "\"LFE\" has no second channel";
    EXPECT_EQ (fromSecond.getMagnitude (1, 0, 16384), 0.0f);

    for (int i = 0; i < 16384; ++i)
        ASSERT_NEAR (fromFirst.getSample (0, i), fromFirst.getSample (1, i), 1.0e-6f) << "the same at both ears";
}

TEST (HostedRendering, MonoInputIsRenderedToStereo)
{
    PluginHarness harness (44100.0, 128);
    // The mono layout is set before the parameter change and settling. The impulse goes into
    // channel 0, the only input, while the buffer keeps two channels for the stereo output.
    ASSERT_TRUE (harness.setLayout (1, 2));
    harness.setParameterText ("Channel Config", "LFE");
    ASSERT_TRUE (harness.settle());

    const auto response = impulseResponse (harness, 0, 8192);
    EXPECT_GT (response.getMagnitude (0, 0, 8192), 0.0f);
    EXPECT_GT (response.getMagnitude (1, 0, 8192), 0.0f);
}

TEST (HostedRendering, ProcessingThroughTheHostAllocatesNothingInThePlugin)
{
    PluginHarness harness (48000.0, 512);
    ASSERT_TRUE (harness.settle());
    juce::AudioBuffer<float> block (2, 512);
    // Seed 6 makes the 200 noise blocks the same in every run; the samples lie in [-0.5, 0.5).
    juce::Random random (6);

    for (int i = 0; i < 200; ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                block.setSample (c, s, random.nextFloat() - 0.5f);

        // A new guard for each block, stopped right after processBlock, so filling the block with
        // noise is not counted.
        AudioThreadGuard guard;
        harness.processBlock (block);
        guard.stop();
        ASSERT_EQ (guard.getAllocations(), 0) << "block " << i;
        ASSERT_EQ (guard.getBlockingCalls(), 0) << "block " << i;
    }
}

} // namespace
} // namespace korvane::test
