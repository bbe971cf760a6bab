// Tests of the report's measurements on fixtures with known answers, and of the response
// file layout (the generator's writer against the report's strict reader).

#include "Metrics.h"
#include "WavFile.h"
#include "WavReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace korvane;

constexpr int frames = 32768;
constexpr double fs = analysisSampleRate;

/** Short band-limited pulse (Hann, 9 samples) added at a frame. */
void addPulse (std::vector<double>& x, int frame, double gain)
{
    for (int i = 0; i < 9; ++i)
        x[(size_t) (frame + i - 4)] += gain * 0.5 * (1.0 - std::cos (2.0 * 3.14159265358979 * (i + 1) / 10.0));
}

/** Deterministic Gaussian-ish noise (sum of uniforms), enough for decay fixtures. */
double noise (std::uint32_t& state)
{
    double sum = 0.0;

    for (int i = 0; i < 4; ++i)
    {
        state = state * 1664525u + 1013904223u;
        sum += (state >> 8) / 16777216.0 - 0.5;
    }

    return sum * std::sqrt (3.0);
}

// Direct pulse, an exponentially decaying noise tail of known decay time, and the library's
// end fade over the last 4096 frames. One noise realisation scatters by several percent, so
// the mean over ten realisations is checked: this catches a biased estimator.
class ReverberationTime : public testing::TestWithParam<double>
{
};

TEST_P (ReverberationTime, MeanT30OfDecayingNoiseTailMatchesItsDecayTime)
{
    const double t60 = GetParam();
    std::array<double, numAnalysisOctaves> sum{};

    for (std::uint32_t seed = 1; seed <= 10; ++seed)
    {
        std::vector<double> l (frames, 0.0), r (frames, 0.0);
        std::uint32_t state = seed * 7919u + 1u;
        addPulse (l, 100, 1.0);
        addPulse (r, 100, 1.0);

        for (int i = 1000; i < frames; ++i)
        {
            const double envelope = 0.02 * std::exp (-6.907755 * (i - 1000) / fs / t60);
            const double fade =
                i < frames - 4096 ? 1.0 : 0.5 + 0.5 * std::cos (3.14159265358979 * (i - (frames - 4096) + 1) / 4096.0);
            l[(size_t) i] += fade * envelope * noise (state);
            r[(size_t) i] += fade * envelope * noise (state);
        }

        const auto a = analyse (l, r);

        for (size_t b = 0; b < sum.size(); ++b)
            sum[b] += a.t30Seconds[b] / 10.0;
    }

    for (int band : { 2, 3, 4 }) // 500 Hz, 1 kHz, 2 kHz
        EXPECT_NEAR (sum[(size_t) band], t60, 0.05 * t60) << "at " << analysisOctaveHz (band) << " Hz";
}

INSTANTIATE_TEST_SUITE_P (DecayTimes,
                          ReverberationTime,
                          testing::Values (0.15, 0.25, 0.30),
                          [] (const testing::TestParamInfo<double>& info)
                          { return "T60_" + std::to_string (std::lround (info.param * 1000.0)) + "ms"; });

// Left ear leads by 0.5 ms and is 6.02 dB louder; one reflection 10 ms later at half level;
// one small sample near the end, 60 dB below the peak.
BinauralResponse leftLeadingPair()
{
    BinauralResponse pair{ std::vector<double> (frames, 0.0), std::vector<double> (frames, 0.0) };
    addPulse (pair.left, 100, 1.0);
    addPulse (pair.right, 196, 0.5);
    addPulse (pair.left, 100 + 1920, 0.5);
    addPulse (pair.right, 196 + 1920, 0.25);
    pair.left[(size_t) frames - 100] = 0.001;
    return pair;
}

TEST (DirectSound, MeasuresOnsetPeakInterauralDifferencesDrrAndDecayOfKnownPair)
{
    const auto pair = leftLeadingPair();
    const auto a = analyse (pair.left, pair.right);

    EXPECT_EQ (a.onsetFrame, 97) << "first sample within -20 dB of the peak";
    EXPECT_NEAR (a.peakValue, 1.0, 1.0e-9);
    EXPECT_NEAR (a.itdCorrelationMs, 0.5, 0.005);
    EXPECT_NEAR (a.itdOnsetMs, 0.5, 0.011);
    EXPECT_NEAR (a.ildDb, 6.0206, 0.01) << "broadband";
    EXPECT_NEAR (a.ildOctaveDb[5], 6.0206, 0.01) << "at 4 kHz";
    EXPECT_NEAR (a.drrDb, 6.0206, 0.01);
    EXPECT_NEAR (a.tailDecayDb, -60.0, 0.01) << "in the last 4096 frames";
}

TEST (DirectSound, ItdIsNegativeWhenRightEarLeads)
{
    const auto pair = leftLeadingPair();
    EXPECT_NEAR (analyse (pair.right, pair.left).itdCorrelationMs, -0.5, 0.005);
}

TEST (DirectSound, ContralateralDirectPeakIgnoresLargerReflection)
{
    std::vector<double> l (frames, 0.0), r (frames, 0.0);
    addPulse (l, 100, 1.0);
    addPulse (r, 196, 0.2);
    addPulse (r, 2000, 0.6);
    EXPECT_EQ (analyse (l, r).directPeakFrame[1], 196);
}

// Each path a scaled unit impulse: per ear |direct|^2 + |cross|^2 sets every band and the loudness.
TEST (StereoPairCheck, ScaledImpulsePathsGiveKnownToneAndLoudness)
{
    struct Case
    {
        double direct, cross, expectedDb;
    };

    for (const auto& c :
         { Case{ std::sqrt (0.5), std::sqrt (0.5), 0.0 }, Case{ 0.5, 0.5, -3.0103 }, Case{ 1.0, 0.5, 0.9691 } })
    {
        SCOPED_TRACE ("paths " + std::to_string (c.direct) + "/" + std::to_string (c.cross));
        BinauralResponse left{ std::vector<double> (frames, 0.0), std::vector<double> (frames, 0.0) };
        BinauralResponse right = left;
        left.left[50] = c.direct;
        left.right[60] = c.cross;
        right.right[50] = c.direct;
        right.left[60] = c.cross;

        const auto check = checkStereoPair (left, right);
        EXPECT_NEAR (check.maxAbsDeviationDb, std::abs (c.expectedDb), 0.01);
        EXPECT_NEAR (check.loudnessDifferenceDb, c.expectedDb, 0.01);
        EXPECT_EQ (check.bandCentreHz.size(), 23u);
    }
}

TEST (KWeighting, GainsBs1770ReferenceAt997HzAndRemovesTheVeryLowEnd)
{
    EXPECT_NEAR (10.0 * std::log10 (kWeightingPower (997.0)), 0.691, 0.01);
    EXPECT_LT (10.0 * std::log10 (kWeightingPower (20.0)), -10.0);
}

// A file as the generator writes it, with the samples it was written from.
struct WrittenFile
{
    std::vector<float> left, right;
    std::vector<unsigned char> bytes;
};

WrittenFile writeFile()
{
    WrittenFile file{ std::vector<float> (frames), std::vector<float> (frames), {} };

    for (int i = 0; i < frames; ++i)
    {
        file.left[(size_t) i] = (float) std::sin (i * 0.01);
        file.right[(size_t) i] = (float) -i / frames;
    }

    file.bytes = encodeResponseWav (file.left, file.right);
    return file;
}

TEST (ResponseFile, WrittenFilePassesLayoutChecksAndRoundTripsSamplesExactly)
{
    const auto written = writeFile();
    const auto file = parseResponseFile (written.bytes);

    EXPECT_EQ (written.bytes.size(), 262846u);
    EXPECT_TRUE (file.layoutErrors.empty());
    EXPECT_TRUE (file.left == written.left && file.right == written.right);
}

TEST (ResponseFile, LayoutCheckCatchesTruncatedFile)
{
    auto truncated = writeFile().bytes;
    truncated.pop_back();
    EXPECT_FALSE (parseResponseFile (truncated).layoutErrors.empty());
}

struct Corruption
{
    const char* field;
    size_t offset;
    unsigned char value;
};

class CorruptedResponseFile : public testing::TestWithParam<Corruption>
{
};

TEST_P (CorruptedResponseFile, FailsLayoutCheck)
{
    auto corrupted = writeFile().bytes;
    corrupted[GetParam().offset] = GetParam().value;
    EXPECT_FALSE (parseResponseFile (corrupted).layoutErrors.empty());
}

INSTANTIATE_TEST_SUITE_P (HeaderFields,
                          CorruptedResponseFile,
                          testing::Values (Corruption{ "RiffSize", 4, 0x00 },
                                           Corruption{ "FormatTag", 56, 1 },
                                           Corruption{ "SampleRate", 61, 0x00 },
                                           Corruption{ "JunkFiller", 30, 7 },
                                           Corruption{ "BextVersion", 438, 2 },
                                           Corruption{ "BextDate", 415, 'x' },
                                           Corruption{ "DataSize", 700, 0 }),
                          [] (const testing::TestParamInfo<Corruption>& info) { return info.param.field; });
} // namespace
