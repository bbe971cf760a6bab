#include "rendering/ResponseCache.h"
#include "rendering/AlignedBuffer.h"
#include "rendering/FftPlans.h"
#include "support/ResponseFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace korvane
{
namespace
{
/** How far a 1/3-octave band of a response at the host's rate may stray from the stored response. */
constexpr double bandToleranceDb = 0.3;

/** The power spectrum of a response zero-padded to 0.8 s: at every rate tested a whole, even number of samples,
    so that the stored response and one at a host rate are compared on the same grid of frequencies (1.25 Hz).
*/
class PowerSpectrum
{
public:
    PowerSpectrum (const float* samples, int length, double sampleRateIn)
        : sampleRate (sampleRateIn)
        , size ((int) std::lround (0.8 * sampleRate))
    {
        const auto transform = FftPlans::get (size);
        AlignedBuffer input ((size_t) size), spectrum ((size_t) size + 2);
        std::copy (samples, samples + length, input.data());
        transform.forward (input.data(), spectrum.data());

        for (int bin = 0; bin <= size / 2; ++bin)
            power.push_back ((double) spectrum.data()[2 * bin] * spectrum.data()[2 * bin]
                             + (double) spectrum.data()[2 * bin + 1] * spectrum.data()[2 * bin + 1]);
    }

    /** The mean power over the band [low, high) Hz. */
    double band (double low, double high) const
    {
        double sum = 0.0;
        int count = 0;

        for (size_t bin = 1; bin < power.size(); ++bin)
        {
            const auto frequency = (double) bin * sampleRate / size;

            if (frequency >= low && frequency < high)
            {
                sum += power[bin];
                ++count;
            }
        }

        return count > 0 ? sum / count : 0.0;
    }

private:
    double sampleRate;
    int size;
    std::vector<double> power;
};

TEST (ResponseCache, EveryThirdOctaveBandUpTo20kHzKeepsItsStoredLevel)
{
    // "Stereo"'s left speaker, the centre, a speaker of the upper layer and one of the lower layer.
    const ImpulseResponseResource responses[] = { getImpulseResponses (0)[0],
                                                  getImpulseResponses (1)[1],
                                                  getImpulseResponses (39)[12],
                                                  getImpulseResponses (39)[22] };

    for (const auto& resource : responses)
    {
        const auto stored = test::ResponseFiles::decode (resource);

        for (const auto sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0 })
        {
            const auto rendered = ResponseCache::get (resource, sampleRate);
            const auto top = ResponseCache::passbandEnd * sampleRate / 2.0;

            for (int ear = 0; ear < 2; ++ear)
            {
                const PowerSpectrum storedSpectrum (stored.getReadPointer (ear),
                                                    stored.getNumSamples(),
                                                    storedResponseRate);
                const PowerSpectrum renderedSpectrum (rendered->ears[(size_t) ear].data(),
                                                      rendered->length,
                                                      sampleRate);

                // Band centres 25 Hz, 31.5 Hz, ... 20 kHz; a band's top is cut at the edge of what the rate carries.
                for (int band = 0; band < 30; ++band)
                {
                    const auto centre = 25.0 * std::pow (2.0, band / 3.0);
                    const auto low = centre * std::pow (2.0, -1.0 / 6.0);
                    const auto high = std::min (centre * std::pow (2.0, 1.0 / 6.0), top);
                    const auto expected = storedSpectrum.band (low, high);
                    const auto actual = renderedSpectrum.band (low, high);

                    EXPECT_NEAR (10.0 * std::log10 (actual / expected), 0.0, bandToleranceDb)
                        << resource.name << " at " << sampleRate << " Hz, ear " << ear << ", band " << centre << " Hz";
                }
            }
        }
    }
}

/** A response's transfer function at one frequency. */
std::complex<double> transferAt (const float* samples, int length, double sampleRate, double frequency)
{
    std::complex<double> sum;

    for (int n = 0; n < length; ++n)
        sum += (double) samples[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * n / sampleRate);

    return sum;
}

TEST (ResponseCache, ResamplingKeepsTheTransferFunctionPhaseIncluded)
{
    // Magnitude and phase: a response resampled late or early would turn the phase with frequency.
    const auto& resource = getImpulseResponses (0)[0];
    const auto stored = test::ResponseFiles::decode (resource);

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto rendered = ResponseCache::get (resource, sampleRate);

        for (const auto frequency : { 100.0, 1000.0, 4000.0, 10000.0, 16000.0 })
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto expected =
                    transferAt (stored.getReadPointer (ear), stored.getNumSamples(), storedResponseRate, frequency);
                const auto actual =
                    transferAt (rendered->ears[(size_t) ear].data(), rendered->length, sampleRate, frequency);
                EXPECT_LT (std::abs (actual - expected), 0.01 * std::abs (expected))
                    << sampleRate << " Hz, " << frequency << " Hz, ear " << ear;
            }
    }
}

TEST (ResponseCache, EachResponseIsMadeOncePerRateAndAt192kHzIsTheStoredOne)
{
    // "L30" of "LCR" and of "5.1ch" are one embedded response.
    const auto& lcrLeft = getImpulseResponses (1)[0];
    const auto& surroundLeft = getImpulseResponses (5)[0];
    ASSERT_EQ (lcrLeft.data, surroundLeft.data);

    const auto first = ResponseCache::get (lcrLeft, 48000.0);
    EXPECT_EQ (ResponseCache::get (surroundLeft, 48000.0), first) << "shared by every user";
    EXPECT_EQ (first->length, getRenderedResponseLength (48000.0));
    EXPECT_EQ (first->length, 8192);
    EXPECT_EQ (ResponseCache::get (lcrLeft, 44100.0)->length, 7526);
    EXPECT_GT (ResponseCache::getMemoryBytes(), 2 * 8192 * sizeof (float));

    const auto stored = test::ResponseFiles::decode (lcrLeft);
    const auto native = ResponseCache::get (lcrLeft, 192000.0);
    ASSERT_EQ (native->length, 32768);

    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < native->length; ++i)
            ASSERT_EQ (native->ears[(size_t) ear][(size_t) i], stored.getSample (ear, i)) << ear << " " << i;

    EXPECT_THROW (ResponseCache::get (lcrLeft, 0.0), std::invalid_argument);
}

} // namespace
} // namespace korvane
