#include "support/PluginHarness.h"

#include "rendering/Fft.h"
#include "rendering/HeadOrientation.h"
#include "rendering/HrtfSet.h"
#include "rendering/InterauralTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <thread>

namespace korvane::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

/** The interaural time difference of a loudspeaker's direct sound against the head-related set's own at the
    loudspeaker's direction relative to the head: with the head turned 30 degrees either way, and for any other
    orientation (what the run-time synthesis leaves of the stored early part, 17 to 23 dB down, stays where it was
    and pulls the measure towards the loudspeaker's time difference straight ahead: up to 20 us turned round). */
constexpr double itdToleranceSeconds = 20.0e-6;
constexpr double anyOrientationItdToleranceSeconds = 30.0e-6;

/** Two renders of the same impulse through the same responses, at other positions of the engine's partitions. */
constexpr double sameRenderTolerance = 1.0e-6;

/** The direct sound: up to 3 ms after it reaches the head (the floor's reflection follows 3.7 ms after it), with a
    raised-cosine fade over the last half millisecond. The responses' direct sound reaches the centre of the head at
    100 samples at 192 kHz. */
constexpr double arrivalSeconds = 100.0 / 192000.0;
constexpr double directSeconds = 0.003;
constexpr double directFadeSeconds = 0.0005;

constexpr int impulseLength = 4096;

/** The turn: a 1 kHz sine on the left loudspeaker, played 0.3 s before the head turns round in 2 s; levels in
    windows of 50 ms (twenty periods of the lowest modulation the turn makes). */
constexpr double sweepFrequency = 1000.0;
constexpr double sweepAmplitude = 0.25;
constexpr double sweepLeadSeconds = 0.3;
constexpr double sweepSeconds = 2.0;
constexpr double levelWindowSeconds = 0.05;
constexpr double levelToleranceDb = 3.0;

/** A sample step may exceed the steady sine's at the window's peak by this factor: the turn changes the level by up
    to 0.1 dB per millisecond, which adds its own slope to the sine's. A switch between two responses without a
    crossfade steps by a quarter of the sine's amplitude or more (45 us of delay at 1 kHz), three times the allowance. */
constexpr double stepAllowance = 1.05;

struct Ears
{
    std::vector<double> left, right;
};

/** The hosted plug-in's response to an impulse on one input channel, both ears (after silence enough for the
    previous one to have died away: the settle probe leaves it so). */
Ears impulseResponse (PluginHarness& harness, int channel)
{
    const int numChannels =
        juce::jmax (harness.plugin().getTotalNumInputChannels(), harness.plugin().getTotalNumOutputChannels());
    juce::AudioBuffer<float> silence (numChannels, 24000);
    silence.clear();
    harness.process (silence);

    juce::AudioBuffer<float> buffer (numChannels, impulseLength);
    buffer.clear();
    buffer.setSample (channel, 0, 1.0f);
    harness.process (buffer);
    Ears ears;
    ears.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + impulseLength);
    ears.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + impulseLength);
    return ears;
}

std::vector<double> directSound (const std::vector<double>& ear)
{
    const int end = (int) std::lround ((arrivalSeconds + directSeconds) * rate);
    const int fade = (int) std::lround (directFadeSeconds * rate);
    std::vector<double> direct (ear.begin(), ear.begin() + end);

    for (int i = 0; i < fade; ++i)
        direct[(size_t) (end - fade + i)] *= 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 1) / fade);

    return direct;
}

double directSoundItd (const Ears& ears)
{
    return InterauralTime::measure (directSound (ears.left), directSound (ears.right), rate);
}

/** Energy of the direct sound (both ears) between 6 and 10 kHz over that between 1 and 3 kHz, in dB: the pinna's
    cue that tells front from back (a source behind loses the upper band). */
double upperBandDb (const Ears& ears)
{
    const Fft fft (1024);
    double upper = 0.0, lower = 0.0;

    for (const auto* ear : { &ears.left, &ears.right })
    {
        const auto direct = directSound (*ear);
        const auto spectrum = fft.forwardRealHalf (direct.data(), (int) direct.size());

        for (size_t k = 0; k < spectrum.size(); ++k)
        {
            const double f = (double) k * rate / fft.getSize();
            const double power = std::norm (spectrum[k]);
            upper += f >= 6000.0 && f <= 10000.0 ? power : 0.0;
            lower += f >= 1000.0 && f <= 3000.0 ? power : 0.0;
        }
    }

    return 10.0 * std::log10 (upper / lower);
}

void turnHead (PluginHarness& harness, double yaw, double pitch, double roll)
{
    harness.setParameterText ("Yaw", juce::String (yaw));
    harness.setParameterText ("Pitch", juce::String (pitch));
    harness.setParameterText ("Roll", juce::String (roll));
}

// Through the bundle: with the head turned, each loudspeaker's direct sound has the interaural time difference of
// its direction relative to the head (the measured set's own), the front/back cue flips when the head turns round,
// and with the head straight ahead again the render is bit for bit what it was.
TEST (HostedHeadTracking, TheDirectSoundOfEachLoudspeakerFollowsTheTurnedHead)
{
    const HrtfSet kemar (kemarPath, HrtfSet::Settings());
    PluginHarness harness (rate, blockSize, PluginLoader::Edition::full);
    std::vector<float> steady;
    ASSERT_TRUE (harness.settle (&steady));

    const std::array<Ears, 2> ahead{ impulseResponse (harness, 0), impulseResponse (harness, 1) };
    const HeadOrientation::Direction speakers[] = { { 30.0, 0.0 }, { -30.0, 0.0 } }; // "Stereo": L30, R30

    struct Case
    {
        const char* name;
        double yaw, pitch, roll;
    };

    const Case cases[] = {
        { "turned 30 degrees to the left", 30.0, 0.0, 0.0 },
        { "turned 30 degrees to the right", -30.0, 0.0, 0.0 },
        { "turned round", 180.0, 0.0, 0.0 },
        { "nose up 40 degrees", 0.0, 40.0, 0.0 },
        { "right ear down 60 degrees", 0.0, 0.0, 60.0 },
        { "turned, nodded and tilted", 50.0, -20.0, 15.0 },
    };

    for (const auto& c : cases)
    {
        turnHead (harness, c.yaw, c.pitch, c.roll);
        const auto before = steady;
        ASSERT_TRUE (harness.settle (&steady, &before)) << c.name;

        const auto head = HeadOrientation::fromYawPitchRoll (c.yaw, c.pitch, c.roll);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto relative = head.toHeadRelative (speakers[channel]);
            const auto ears = impulseResponse (harness, channel);
            const double expected = kemar.getMeasuredItd (relative.azimuth, relative.elevation);
            const double measured = directSoundItd (ears);
            std::printf ("%s, channel %d (at %.1f, %.1f to the head): ITD %.1f us, the set's %.1f us\n",
                         c.name,
                         channel,
                         relative.azimuth,
                         relative.elevation,
                         measured * 1.0e6,
                         expected * 1.0e6);
            const double tolerance = std::abs (c.yaw) == 30.0 && c.pitch == 0.0 && c.roll == 0.0
                ? itdToleranceSeconds
                : anyOrientationItdToleranceSeconds;
            EXPECT_NEAR (measured * 1.0e6, expected * 1.0e6, tolerance * 1.0e6) << c.name << ", channel " << channel;

            if (c.yaw == 180.0)
            {
                EXPECT_NEAR (measured * 1.0e6,
                             -directSoundItd (ahead[(size_t) channel]) * 1.0e6,
                             2.0 * itdToleranceSeconds * 1.0e6)
                    << "the front pair's time differences mirror, channel " << channel;
                EXPECT_LT (upperBandDb (ears), upperBandDb (ahead[(size_t) channel]) - 3.0)
                    << "behind the head, the upper band falls; channel " << channel;
            }
        }
    }

    // Straight ahead again: the render of a plug-in without head tracking (bit for bit when the impulse meets the
    // engine at the same position of its partitions, which the chain's own test checks; here the position differs,
    // which moves the engine's last bits).
    turnHead (harness, 0.0, 0.0, 0.0);
    const auto before = steady;
    ASSERT_TRUE (harness.settle (&steady, &before));

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto ears = impulseResponse (harness, channel);
        double worst = 0.0;

        for (size_t i = 0; i < ears.left.size(); ++i)
            worst = std::max ({ worst,
                                std::abs (ears.left[i] - ahead[(size_t) channel].left[i]),
                                std::abs (ears.right[i] - ahead[(size_t) channel].right[i]) });

        EXPECT_LT (worst, sameRenderTolerance) << "channel " << channel;
    }
}

// A head turning round at 180 degrees per second while a steady sine plays on the left loudspeaker, in real time:
// no sample step larger than the sine allows (no click), and the level of both ears together within +-3 dB.
TEST (HostedHeadTracking, AContinuousTurnNeitherClicksNorChangesTheLevel)
{
    PluginHarness harness (rate, blockSize, PluginLoader::Edition::full);
    ASSERT_TRUE (harness.settle());
    auto* yaw = harness.findParameter ("Yaw");
    ASSERT_NE (yaw, nullptr);

    // Start turned round (the worker is then ready, and the sweep starts where it ends).
    std::vector<float> steady, ahead;
    ASSERT_TRUE (harness.settle (&ahead));
    turnHead (harness, -180.0, 0.0, 0.0);
    ASSERT_TRUE (harness.settle (&steady, &ahead));

    const int numChannels =
        juce::jmax (harness.plugin().getTotalNumInputChannels(), harness.plugin().getTotalNumOutputChannels());
    const int lead = (int) (sweepLeadSeconds * rate);
    const int sweep = (int) (sweepSeconds * rate);
    const int total = lead + sweep;
    std::array<std::vector<float>, 2> out{ std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    const auto start = std::chrono::steady_clock::now();

    for (int position = 0; position < total; position += blockSize)
    {
        const double seconds = std::max (0.0, (double) (position - lead) / rate);
        const double degrees = -180.0 + 360.0 * std::min (1.0, seconds / sweepSeconds);
        yaw->setValueNotifyingHost ((float) ((degrees + 180.0) / 360.0));

        juce::AudioBuffer<float> block (numChannels, blockSize);
        block.clear();

        for (int i = 0; i < blockSize; ++i)
            block.setSample (0,
                             i,
                             (float) (sweepAmplitude
                                      * std::sin (2.0 * juce::MathConstants<double>::pi * sweepFrequency
                                                  * (double) (position + i) / rate)));

        harness.processBlock (block);

        for (int ear = 0; ear < 2; ++ear)
            std::copy (block.getReadPointer (ear),
                       block.getReadPointer (ear) + std::min (blockSize, total - position),
                       out[(size_t) ear].begin() + position);

        // In real time: the worker follows the head as it would while a host plays.
        std::this_thread::sleep_until (
            start + std::chrono::microseconds ((juce::int64) ((position + blockSize) * 1.0e6 / rate)));
    }

    // In each window: the largest step between samples against the steady sine's at the window's peak, and the
    // level of both ears together.
    const int window = (int) (levelWindowSeconds * rate);
    const double stepPerPeak = 2.0 * std::sin (juce::MathConstants<double>::pi * sweepFrequency / rate);
    double worstStepRatio = 0.0;
    std::vector<double> levelsDb;

    for (int from = lead; from + window <= total; from += window)
    {
        double power = 0.0, peak = 0.0, largestStep = 0.0;

        for (int i = from; i < from + window; ++i)
            for (int ear = 0; ear < 2; ++ear)
            {
                const double x = out[(size_t) ear][(size_t) i];
                peak = std::max (peak, std::abs (x));
                largestStep = std::max (largestStep, std::abs (x - (double) out[(size_t) ear][(size_t) i - 1]));
                power += x * x;
            }

        worstStepRatio = std::max (worstStepRatio, largestStep / (peak * stepPerPeak));
        levelsDb.push_back (10.0 * std::log10 (power / window));
    }

    std::printf ("turning: largest step %.3f times the steady sine's, levels %.2f to %.2f dB\n",
                 worstStepRatio,
                 *std::min_element (levelsDb.begin(), levelsDb.end()),
                 *std::max_element (levelsDb.begin(), levelsDb.end()));
    EXPECT_LE (worstStepRatio, stepAllowance);

    auto sorted = levelsDb;
    std::sort (sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];

    for (size_t w = 0; w < levelsDb.size(); ++w)
        EXPECT_NEAR (levelsDb[w], median, levelToleranceDb) << "window " << w;
}

} // namespace
} // namespace korvane::test
