#include "rendering/InterauralTime.h"
#include "rendering/BinauralSynthesis.h"
#include "rendering/ResponseKeys.h"

#include "support/SofaFiles.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <mysofa.h>

#include <cmath>
#include <map>
#include <memory>

namespace korvane
{
namespace
{
constexpr double synthesisRate = 192000.0;
constexpr double oneSampleAtSynthesisRate = 1.0 / synthesisRate;
constexpr double itdToleranceSeconds = 20.0e-6; // for a measured head, against its own file
constexpr double ildToleranceDb = 0.5;
constexpr double ildLowHz = 1000.0;
constexpr double ildHighHz = 8000.0;
constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

std::vector<double> toDouble (const std::vector<float>& samples)
{
    return { samples.begin(), samples.end() };
}

double measuredItd (const RenderedResponse& response)
{
    return InterauralTime::measure (toDouble (response.ears[0]), toDouble (response.ears[1]), response.sampleRate);
}

double bandPower (const std::vector<float>& samples, double sampleRate)
{
    const Fft fft (nextPowerOfTwo ((int) samples.size()));
    const auto data = toDouble (samples);
    const auto spectrum = fft.forwardRealHalf (data.data(), (int) data.size());
    double sum = 0.0;

    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const double f = (double) k * sampleRate / fft.getSize();

        if (f >= ildLowHz && f <= ildHighHz)
            sum += std::norm (spectrum[k]);
    }

    return sum;
}

double measuredIld (const RenderedResponse& response)
{
    return 10.0
        * std::log10 (bandPower (response.ears[0], response.sampleRate)
                      / bandPower (response.ears[1], response.sampleRate));
}

/** Every full-range loudspeaker's key (the directions the catalogue's layouts use). */
std::vector<std::string> loudspeakerKeys()
{
    std::vector<std::string> keys;

    for (const auto& key : getResponseKeys())
        if (key.kind == ResponseKey::Kind::loudspeaker)
            keys.push_back (key.key);

    return keys;
}

/** The direct sound of every loudspeaker, synthesized once at 192 kHz from a SOFA file. */
std::map<std::string, std::shared_ptr<const RenderedResponse>> synthesizeDirectSound (const std::string& sofaPath)
{
    BinauralSynthesis synthesis;
    const auto loaded = synthesis.loadSofaFile (sofaPath);
    EXPECT_TRUE (loaded) << loaded.message;

    BinauralSynthesis::Request request;
    request.responseKeys = loudspeakerKeys();
    request.sampleRate = synthesisRate;
    request.directSoundOnly = true;
    std::vector<std::shared_ptr<const RenderedResponse>> responses;
    const auto made = synthesis.synthesize (request, responses);
    EXPECT_TRUE (made) << made.message;

    std::map<std::string, std::shared_ptr<const RenderedResponse>> byKey;

    for (size_t i = 0; i < responses.size(); ++i)
        byKey[request.responseKeys[i]] = responses[i];

    return byKey;
}

std::string temporarySofa (const std::string& name, const test::SofaContent& content)
{
    const auto path =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".sofa").getFullPathName();
    EXPECT_TRUE (test::writeSofaFile (path.toStdString(), content));
    return path.toStdString();
}

// ---- The measure itself ----------------------------------------------------------------------------------------

TEST (InterauralTime, MeasuresFractionalDelaysBetweenTheEarsAtAnyRate)
{
    struct Case
    {
        double sampleRate;
        double itdSeconds;
    };

    for (const auto& c : { Case{ 44100.0, 0.000655 },
                           Case{ 48000.0, -0.000312 },
                           Case{ 48000.0, 0.0 },
                           Case{ 96000.0, 0.0000127 },
                           Case{ 192000.0, -0.000701 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, ITD " << c.itdSeconds * 1.0e6 << " us");
        const auto content = test::SyntheticHead::makeContent ({ { 0.0, 0.0 } }, c.sampleRate, 256);
        // The synthetic head's response at 0 degrees, and the same moved by the wanted ITD (right ear later).
        std::vector<double> left (content.impulseResponses.begin(), content.impulseResponses.begin() + 256);
        std::vector<double> right (512, 0.0);
        const double shift = c.itdSeconds * c.sampleRate;
        const Fft fft (512);
        auto spectrum = fft.forwardRealHalf (left.data(), (int) left.size());

        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= std::polar (1.0, -2.0 * M_PI * (double) k * (shift + 64.0) / 512.0);

        right = fft.inverseReal (spectrum);
        left.insert (left.begin(), 64, 0.0);

        EXPECT_NEAR (InterauralTime::measure (left, right, c.sampleRate), c.itdSeconds, 0.5e-6);
    }
}

// ---- A head of pure delays and gains: ITD and ILD exact at every loudspeaker ------------------------------------

TEST (SyntheticHeadSynthesis, EveryLoudspeakersDirectSoundHasTheFilesItdWithinOneSampleAt192kHzAndItsIld)
{
    const auto grid = test::SyntheticHead::rings (10.0, 10.0, -40.0);
    const auto responses = synthesizeDirectSound (
        temporarySofa ("tarn-synthetic-head", test::SyntheticHead::makeContent (grid, 48000.0, 256)));

    for (const auto& name : loudspeakerKeys())
    {
        SCOPED_TRACE (name);
        const auto* key = findResponseKey (name);
        const auto& response = *responses.at (name);

        EXPECT_NEAR (measuredItd (response),
                     test::SyntheticHead::itdSeconds (key->azimuth, key->elevation),
                     oneSampleAtSynthesisRate);
        EXPECT_NEAR (measuredIld (response), test::SyntheticHead::ildDb (key->azimuth, key->elevation), ildToleranceDb);
    }
}

// ---- The reference head: ITD kept as measured ---------------------------------------------------------------------

/** The ITD of the KEMAR file itself at a direction: its responses there as libmysofa interpolates them. */
double kemarItd (double azimuthDegrees, double elevationDegrees)
{
    static const auto easy = []
    {
        int filterLength = 0, error = 0;
        return std::unique_ptr<MYSOFA_EASY, decltype (&mysofa_close)> (
            mysofa_open_no_norm (kemarPath, 44100.0f, &filterLength, &error),
            &mysofa_close);
    }();

    const int taps = (int) easy->hrtf->N;
    std::vector<float> left ((size_t) taps), right ((size_t) taps);
    float delayLeft = 0.0f, delayRight = 0.0f;
    const double a = azimuthDegrees * M_PI / 180.0, e = elevationDegrees * M_PI / 180.0;
    mysofa_getfilter_float (easy.get(),
                            (float) (std::cos (e) * std::cos (a)),
                            (float) (std::cos (e) * std::sin (a)),
                            (float) std::sin (e),
                            left.data(),
                            right.data(),
                            &delayLeft,
                            &delayRight);
    return InterauralTime::measure (toDouble (left), toDouble (right), 44100.0) + (delayRight - delayLeft);
}

TEST (KemarSynthesis, EveryLoudspeakersDirectSoundKeepsTheFilesOwnItdWithin20Microseconds)
{
    const auto responses = synthesizeDirectSound (kemarPath);

    for (const auto& name : loudspeakerKeys())
    {
        SCOPED_TRACE (name);
        const auto* key = findResponseKey (name);
        EXPECT_NEAR (measuredItd (*responses.at (name)), kemarItd (key->azimuth, key->elevation), itdToleranceSeconds);
    }
}

// ---- Any reasonable file: rates, lengths, grids, coordinates, delays -----------------------------------------------

TEST (SofaFileVariants, EveryKindOfFileGivesTheHeadsItdAtOnAndBetweenItsDirections)
{
    struct Variant
    {
        const char* name;
        test::SyntheticHead::Grid grid;
        double sampleRate;
        int taps;
        bool delayInData;
        bool cartesian;
        double toleranceSeconds;
    };

    using Head = test::SyntheticHead;
    const Variant variants[] = {
        { "44.1 kHz, 128 taps", Head::rings (10.0, 10.0, -40.0), 44100.0, 128, false, false, oneSampleAtSynthesisRate },
        { "96 kHz, 2048 taps", Head::rings (15.0, 15.0, -45.0), 96000.0, 2048, false, false, oneSampleAtSynthesisRate },
        { "32 kHz", Head::rings (10.0, 10.0, -40.0), 32000.0, 256, false, false, oneSampleAtSynthesisRate },
        { "delays in Data.Delay",
          Head::rings (10.0, 10.0, -40.0),
          48000.0,
          128,
          true,
          false,
          oneSampleAtSynthesisRate },
        { "Cartesian positions at 3 m",
          Head::rings (10.0, 10.0, -40.0),
          48000.0,
          256,
          false,
          true,
          oneSampleAtSynthesisRate },
        { "no elevation below 0", Head::rings (10.0, 10.0, 0.0), 48000.0, 256, false, false, oneSampleAtSynthesisRate },
        { "sparse: 30 degree steps", Head::rings (30.0, 30.0, -30.0), 48000.0, 256, false, false, itdToleranceSeconds },
        { "scattered, 800 directions", Head::scattered (800), 48000.0, 256, false, false, itdToleranceSeconds },
    };

    // On a grid's directions, between them, and (for the grids that stop at 0 or -30 degrees) below the lowest
    // ring, where the synthesis takes the lowest ring's elevation.
    const char* keys[] = { "L30", "Rs110", "TpFL", "BtFR" };

    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.name);
        const auto path = temporarySofa ("tarn-variant",
                                         Head::makeContent (variant.grid,
                                                            variant.sampleRate,
                                                            variant.taps,
                                                            variant.delayInData,
                                                            variant.cartesian,
                                                            variant.cartesian ? 3.0 : 1.2));
        BinauralSynthesis synthesis;
        const auto loaded = synthesis.loadSofaFile (path);
        ASSERT_TRUE (loaded) << loaded.message;

        double lowest = 90.0;

        for (const auto& direction : variant.grid)
            lowest = std::min (lowest, direction.second);

        BinauralSynthesis::Request request;
        request.responseKeys = { std::begin (keys), std::end (keys) };
        request.sampleRate = synthesisRate;
        request.directSoundOnly = true;
        std::vector<std::shared_ptr<const RenderedResponse>> responses;
        ASSERT_TRUE (synthesis.synthesize (request, responses));

        for (size_t i = 0; i < responses.size(); ++i)
        {
            const auto* key = findResponseKey (keys[i]);
            EXPECT_NEAR (measuredItd (*responses[i]),
                         Head::itdSeconds (key->azimuth, std::max (key->elevation, lowest)),
                         variant.toleranceSeconds)
                << key->key;
        }
    }
}

} // namespace
} // namespace korvane
