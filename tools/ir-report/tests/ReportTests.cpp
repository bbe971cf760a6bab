// Tests of the report's measurements on fixtures with known answers, and of the response
// file layout (the generator's writer against the report's strict reader).
//
// Prints one line per failed expectation and closes with "N passed, N failed".

#include "Metrics.h"
#include "WavFile.h"
#include "WavReader.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace korvane;

int passed = 0;
int failed = 0;

void expectNear (const std::string& name, double actual, double expected, double tolerance)
{
    if (std::abs (actual - expected) <= tolerance)
    {
        ++passed;
        return;
    }

    ++failed;
    std::printf ("FAIL %s: got %.5f, expected %.5f +- %.5f\n", name.c_str(), actual, expected, tolerance);
}

void expectTrue (const std::string& name, bool condition)
{
    if (condition)
    {
        ++passed;
        return;
    }

    ++failed;
    std::printf ("FAIL %s\n", name.c_str());
}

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

void testReverberationTime()
{
    // Direct pulse, an exponentially decaying noise tail of known decay time, and the library's
    // end fade over the last 4096 frames. One noise realisation scatters by several percent,
    // so the mean over ten realisations is checked: this catches a biased estimator.
    for (double t60 : { 0.15, 0.25, 0.30 })
    {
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
                const double fade = i < frames - 4096
                    ? 1.0
                    : 0.5 + 0.5 * std::cos (3.14159265358979 * (i - (frames - 4096) + 1) / 4096.0);
                l[(size_t) i] += fade * envelope * noise (state);
                r[(size_t) i] += fade * envelope * noise (state);
            }

            const auto a = analyse (l, r);

            for (size_t b = 0; b < sum.size(); ++b)
                sum[b] += a.t30Seconds[b] / 10.0;
        }

        for (int band : { 2, 3, 4 }) // 500 Hz, 1 kHz, 2 kHz
            expectNear ("mean T30 " + std::to_string (t60) + " s at " + std::to_string ((int) analysisOctaveHz (band))
                            + " Hz",
                        sum[(size_t) band],
                        t60,
                        0.05 * t60);
    }
}

void testDirectSoundMeasures()
{
    // Left ear leads by 0.5 ms and is 6.02 dB louder; one reflection 10 ms later at half level.
    std::vector<double> l (frames, 0.0), r (frames, 0.0);
    addPulse (l, 100, 1.0);
    addPulse (r, 196, 0.5);
    addPulse (l, 100 + 1920, 0.5);
    addPulse (r, 196 + 1920, 0.25);
    l[(size_t) frames - 100] = 0.001;

    const auto a = analyse (l, r);
    expectNear ("onset frame (first sample within -20 dB of the peak)", a.onsetFrame, 97, 0.0);
    expectNear ("peak value", a.peakValue, 1.0, 1.0e-9);
    expectNear ("ITD by cross-correlation (ms)", a.itdCorrelationMs, 0.5, 0.005);
    expectNear ("ITD by onsets (ms)", a.itdOnsetMs, 0.5, 0.011);
    expectNear ("ILD broadband (dB)", a.ildDb, 6.0206, 0.01);
    expectNear ("ILD at 4 kHz (dB)", a.ildOctaveDb[5], 6.0206, 0.01);
    expectNear ("DRR (dB)", a.drrDb, 6.0206, 0.01);
    expectNear ("decay in the last 4096 frames (dB)", a.tailDecayDb, -60.0, 0.01);

    // The direct peak is found near the onset even when a later reflection is larger.
    std::vector<double> l2 (frames, 0.0), r2 (frames, 0.0);
    addPulse (l2, 100, 1.0);
    addPulse (r2, 196, 0.2);
    addPulse (r2, 2000, 0.6);
    const auto b = analyse (l2, r2);
    expectNear ("contralateral direct peak ignores a larger reflection", b.directPeakFrame[1], 196, 0.0);
    expectNear ("ITD sign: right ear leading is negative", analyse (r, l).itdCorrelationMs, -0.5, 0.005);
}

void testStereoPairChecks()
{
    // Each path a scaled unit impulse: per ear |a|^2 + |b|^2 sets every band and the loudness.
    struct Case
    {
        double direct, cross, expectedDb;
    };

    for (const auto& c :
         { Case{ std::sqrt (0.5), std::sqrt (0.5), 0.0 }, Case{ 0.5, 0.5, -3.0103 }, Case{ 1.0, 0.5, 0.9691 } })
    {
        BinauralResponse left{ std::vector<double> (frames, 0.0), std::vector<double> (frames, 0.0) };
        BinauralResponse right = left;
        left.left[50] = c.direct;
        left.right[60] = c.cross;
        right.right[50] = c.direct;
        right.left[60] = c.cross;
        const auto check = checkStereoPair (left, right);
        const std::string name = "stereo pair with paths " + std::to_string (c.direct) + "/" + std::to_string (c.cross);
        expectNear (name + ": max |deviation|", check.maxAbsDeviationDb, std::abs (c.expectedDb), 0.01);
        expectNear (name + ": loudness", check.loudnessDifferenceDb, c.expectedDb, 0.01);
        expectNear (name + ": 23 bands", (double) check.bandCentreHz.size(), 23.0, 0.0);
    }

    // ITU-R BS.1770: a 997 Hz tone gains 0.691 dB through the K-weighting.
    expectNear ("K-weighting at 997 Hz (dB)", 10.0 * std::log10 (kWeightingPower (997.0)), 0.691, 0.01);
    expectTrue ("K-weighting removes the very low end", 10.0 * std::log10 (kWeightingPower (20.0)) < -10.0);
}

void testFileLayout()
{
    std::vector<float> left (frames), right (frames);

    for (int i = 0; i < frames; ++i)
    {
        left[(size_t) i] = (float) std::sin (i * 0.01);
        right[(size_t) i] = (float) -i / frames;
    }

    const auto bytes = encodeResponseWav (left, right);
    const auto file = parseResponseFile (bytes);
    expectNear ("written file size", (double) bytes.size(), 262846.0, 0.0);
    expectTrue ("written file passes the layout checks", file.layoutErrors.empty());
    expectTrue ("samples round-trip exactly", file.left == left && file.right == right);

    struct Corruption
    {
        const char* name;
        size_t offset;
        unsigned char value;
    };

    for (const auto& c : { Corruption{ "RIFF size", 4, 0x00 },
                           Corruption{ "format tag", 56, 1 },
                           Corruption{ "sample rate", 61, 0x00 },
                           Corruption{ "JUNK filler", 30, 7 },
                           Corruption{ "bext version", 438, 2 },
                           Corruption{ "bext date", 415, 'x' },
                           Corruption{ "data size", 700, 0 } })
    {
        auto corrupted = bytes;
        corrupted[c.offset] = c.value;
        expectTrue (std::string ("layout check catches a wrong ") + c.name,
                    ! parseResponseFile (corrupted).layoutErrors.empty());
    }

    auto truncated = bytes;
    truncated.pop_back();
    expectTrue ("layout check catches a truncated file", ! parseResponseFile (truncated).layoutErrors.empty());
}
} // namespace

int main()
{
    testReverberationTime();
    testDirectSoundMeasures();
    testStereoPairChecks();
    testFileLayout();
    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
