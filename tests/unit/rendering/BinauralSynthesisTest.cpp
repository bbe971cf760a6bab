#include "rendering/BinauralSynthesis.h"
#include "rendering/Fft.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/ResponseCache.h"
#include "rendering/SpeakerLayoutCatalogue.h"

#include "support/SofaFiles.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace korvane
{
namespace
{
using Error = BinauralSynthesis::Error;

constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
constexpr double hostRate = 48000.0;
constexpr double residualLimitDb = -40.0; // the KEMAR file, loaded at run time, against the embedded responses
constexpr double correctionToleranceDb = 0.3;

juce::File temporaryFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

std::string writeSyntheticHead (const juce::String& name, test::SofaContent content)
{
    const auto path = temporaryFile (name).getFullPathName().toStdString();
    EXPECT_TRUE (test::writeSofaFile (path, content));
    return path;
}

test::SofaContent syntheticHead()
{
    return test::SyntheticHead::makeContent (test::SyntheticHead::rings (30.0, 30.0, -30.0), hostRate, 128);
}

std::vector<std::shared_ptr<const RenderedResponse>>
    synthesize (const BinauralSynthesis& synthesis, std::vector<std::string> keys, double rate = hostRate)
{
    BinauralSynthesis::Request request;
    request.responseKeys = std::move (keys);
    request.sampleRate = rate;
    std::vector<std::shared_ptr<const RenderedResponse>> responses;
    const auto outcome = synthesis.synthesize (request, responses);
    EXPECT_TRUE (outcome) << outcome.message;
    return responses;
}

/** Energy of the difference over the energy of the reference, both ears, in dB. */
double residualDb (const RenderedResponse& response, const RenderedResponse& reference)
{
    double difference = 0.0, energy = 0.0;

    for (size_t ear = 0; ear < 2; ++ear)
        for (size_t i = 0; i < reference.ears[ear].size(); ++i)
        {
            const double d = (double) response.ears[ear][i] - (double) reference.ears[ear][i];
            difference += d * d;
            energy += (double) reference.ears[ear][i] * reference.ears[ear][i];
        }

    return 10.0 * std::log10 (std::max (difference, 1.0e-300) / energy);
}

// ---- Files that cannot be used: a clear error, and the set loaded before stays -----------------------------------

TEST (SofaFileErrors, AnUnusableFileGivesItsErrorAndOneLineAndKeepsTheSetLoadedBefore)
{
    BinauralSynthesis synthesis;
    ASSERT_TRUE (synthesis.loadSofaFile (writeSyntheticHead ("tarn-good.sofa", syntheticHead())));
    const auto before = synthesize (synthesis, { "L30" });

    auto oneReceiver = syntheticHead();
    oneReceiver.receivers = 1;
    oneReceiver.impulseResponses.resize (oneReceiver.impulseResponses.size() / 2);

    auto notImpulseResponses = syntheticHead();
    notImpulseResponses.dataType = "TF";

    auto tooSlow = syntheticHead();
    tooSlow.sampleRate = 4000.0;

    auto silent = syntheticHead();
    std::fill (silent.impulseResponses.begin(), silent.impulseResponses.end(), 0.0);

    auto notFinite = syntheticHead();
    std::fill (notFinite.impulseResponses.begin(), notFinite.impulseResponses.end(), std::nan (""));

    const auto text = temporaryFile ("tarn-text.sofa");
    text.replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n");

    const auto truncated = temporaryFile ("tarn-truncated.sofa");
    {
        juce::MemoryBlock bytes;
        juce::File (writeSyntheticHead ("tarn-whole.sofa", syntheticHead())).loadFileAsData (bytes);
        truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    }

    struct Case
    {
        const char* name;
        std::string path;
        Error expected;
    };

    const Case cases[] = {
        { "missing", temporaryFile ("tarn-no-such-file.sofa").getFullPathName().toStdString(), Error::fileNotFound },
        { "text", text.getFullPathName().toStdString(), Error::notSofa },
        { "truncated", truncated.getFullPathName().toStdString(), Error::damaged },
        { "one receiver", writeSyntheticHead ("tarn-one-receiver.sofa", oneReceiver), Error::oneReceiver },
        { "transfer functions", writeSyntheticHead ("tarn-tf.sofa", notImpulseResponses), Error::unsupported },
        { "4 kHz", writeSyntheticHead ("tarn-4khz.sofa", tooSlow), Error::unsupported },
        { "silent", writeSyntheticHead ("tarn-silent.sofa", silent), Error::noUsableDirections },
        { "not finite", writeSyntheticHead ("tarn-nan.sofa", notFinite), Error::noUsableDirections },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto outcome = synthesis.loadSofaFile (c.path);
        EXPECT_EQ (outcome.error, c.expected) << outcome.message;
        EXPECT_FALSE (outcome.message.empty());
        EXPECT_EQ (outcome.message.find ('\n'), std::string::npos);

        const auto after = synthesize (synthesis, { "L30" });
        ASSERT_EQ (after.size(), 1u);
        EXPECT_EQ (after.front()->ears, before.front()->ears);
    }
}

TEST (SynthesisRequests, InvalidRequestsChangeNothing)
{
    BinauralSynthesis synthesis;
    std::vector<std::shared_ptr<const RenderedResponse>> responses (1);
    BinauralSynthesis::Request request;
    request.responseKeys = { "C" };

    EXPECT_EQ (synthesis.synthesize (request, responses).error, Error::noHrtfSet);

    ASSERT_TRUE (synthesis.loadSofaFile (writeSyntheticHead ("tarn-good.sofa", syntheticHead())));
    request.responseKeys = { "C", "Nowhere" };
    EXPECT_EQ (synthesis.synthesize (request, responses).error, Error::invalidRequest);

    request.responseKeys = { "C" };
    request.sampleRate = 0.0;
    EXPECT_EQ (synthesis.synthesize (request, responses).error, Error::invalidRequest);

    request.sampleRate = hostRate;
    request.headphoneCorrection.impulseResponse = { 1.0f };
    EXPECT_EQ (synthesis.synthesize (request, responses).error, Error::invalidRequest); // no rate given

    EXPECT_EQ (responses.size(), 1u);
    EXPECT_EQ (responses.front(), nullptr);
}

// ---- Progress and cancellation --------------------------------------------------------------------------------------

TEST (SynthesisProgress, ReportsRisingProgressToTheEndAndStopsWhenAsked)
{
    BinauralSynthesis synthesis;
    ASSERT_TRUE (synthesis.loadSofaFile (writeSyntheticHead ("tarn-good.sofa", syntheticHead())));
    BinauralSynthesis::Request request;
    request.responseKeys = getLayoutResponseKeys (5); // 5.1ch
    std::vector<std::shared_ptr<const RenderedResponse>> responses;
    std::vector<double> reported;

    ASSERT_TRUE (synthesis.synthesize (request,
                                       responses,
                                       [&reported] (double fraction)
                                       {
                                           reported.push_back (fraction);
                                           return true;
                                       }));
    ASSERT_GE (reported.size(), 3u);
    EXPECT_TRUE (std::is_sorted (reported.begin(), reported.end()));
    EXPECT_GT (reported.front(), 0.0);
    EXPECT_EQ (reported.back(), 1.0);
    EXPECT_EQ (responses.size(), request.responseKeys.size());

    const auto made = responses;
    int calls = 0;
    const auto outcome = synthesis.synthesize (request, responses, [&calls] (double) { return ++calls < 2; });
    EXPECT_EQ (outcome.error, Error::cancelled);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (responses, made);
}

// ---- The same responses as ResponseCache gives, for the same head ----------------------------------------------------

TEST (KemarAtRunTime, ReproducesTheEmbeddedResponsesAtTheHostRate)
{
    BinauralSynthesis synthesis;
    const auto loaded = synthesis.loadSofaFile (kemarPath);
    ASSERT_TRUE (loaded) << loaded.message;

    const SpeakerLayoutID layouts[] = { 0, 27 }; // "Stereo" and "7.1.4ch (Tp 30°)", with its LFE
    double worstDb = -std::numeric_limits<double>::infinity();

    for (const auto layout : layouts)
    {
        const auto keys = getLayoutResponseKeys (layout);
        const auto made = synthesize (synthesis, keys);
        ASSERT_EQ (made.size(), keys.size());

        for (size_t channel = 0; channel < keys.size(); ++channel)
        {
            SCOPED_TRACE (keys[channel]);
            const auto embedded = ResponseCache::get (getImpulseResponses (layout)[channel], hostRate);
            ASSERT_EQ (made[channel]->length, embedded->length);
            ASSERT_EQ (made[channel]->ears[0].size(), embedded->ears[0].size());
            const double residual = residualDb (*made[channel], *embedded);
            EXPECT_LE (residual, residualLimitDb);
            worstDb = std::max (worstDb, residual);
        }
    }

    RecordProperty ("worstResidualDb", juce::String (worstDb, 1).toStdString());
}

// ---- The headphone-correction hook ------------------------------------------------------------------------------------

/** A peaking equaliser (the usual biquad, "PK" in parametric EQ files): its magnitude in dB at a frequency. */
double peakingDb (double frequencyHz, double centreHz, double gainDb, double q, double sampleRate)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * M_PI * centreHz / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double b[3] = { 1.0 + alpha * a, -2.0 * std::cos (w0), 1.0 - alpha * a };
    const double den[3] = { 1.0 + alpha / a, -2.0 * std::cos (w0), 1.0 - alpha / a };
    const auto z = std::polar (1.0, -2.0 * M_PI * frequencyHz / sampleRate);
    return 20.0 * std::log10 (std::abs ((b[0] + b[1] * z + b[2] * z * z) / (den[0] + den[1] * z + den[2] * z * z)));
}

std::vector<std::complex<double>> spectrumOf (const std::vector<float>& samples, const Fft& fft)
{
    const std::vector<double> data (samples.begin(), samples.end());
    return fft.forwardRealHalf (data.data(), (int) data.size());
}

TEST (HeadphoneCorrection, AMagnitudeIsFoldedInAsItsOwnResponse)
{
    BinauralSynthesis synthesis;
    ASSERT_TRUE (synthesis.loadSofaFile (writeSyntheticHead ("tarn-good.sofa", syntheticHead())));
    const auto plain = synthesize (synthesis, { "L30" }).front();

    BinauralSynthesis::Request request;
    request.responseKeys = { "L30" };
    request.headphoneCorrection.magnitudeDb = [] (double f) { return peakingDb (f, 1000.0, 6.0, 1.0, hostRate); };
    std::vector<std::shared_ptr<const RenderedResponse>> corrected;
    ASSERT_TRUE (synthesis.synthesize (request, corrected));
    ASSERT_EQ (corrected.front()->length, plain->length);

    const Fft fft (nextPowerOfTwo (plain->length));

    for (size_t ear = 0; ear < 2; ++ear)
    {
        const auto before = spectrumOf (plain->ears[ear], fft);
        const auto after = spectrumOf (corrected.front()->ears[ear], fft);

        for (size_t k = 1; k < before.size(); ++k)
        {
            const double f = (double) k * hostRate / fft.getSize();

            if (f < 100.0 || f > 10000.0)
                continue;

            const double change = 20.0 * std::log10 (std::abs (after[k]) / std::abs (before[k]));
            ASSERT_NEAR (change, peakingDb (f, 1000.0, 6.0, 1.0, hostRate), correctionToleranceDb)
                << "ear " << ear << " at " << f << " Hz";
        }
    }
}

TEST (HeadphoneCorrection, AnImpulseResponseIsConvolvedInAtTheOutputRate)
{
    BinauralSynthesis synthesis;
    ASSERT_TRUE (synthesis.loadSofaFile (writeSyntheticHead ("tarn-good.sofa", syntheticHead())));
    const auto plain = synthesize (synthesis, { "C" }).front();

    // Half the level, three samples later: given at the output rate (used as it is), and at twice the rate (six
    // samples there; resampled keeping its transfer function, so the only difference is the resampler's
    // transition band next to the output's Nyquist frequency, where the response has almost nothing).
    struct Case
    {
        double rate;
        int delay;
        double limitDb;
    };

    for (const auto& c : { Case{ hostRate, 3, -100.0 }, Case{ 2.0 * hostRate, 6, -35.0 } })
    {
        SCOPED_TRACE (c.rate);
        BinauralSynthesis::Request request;
        request.responseKeys = { "C" };
        request.headphoneCorrection.impulseResponse.assign (64, 0.0f);
        request.headphoneCorrection.impulseResponse[(size_t) c.delay] = 0.5f;
        request.headphoneCorrection.impulseResponseRate = c.rate;
        std::vector<std::shared_ptr<const RenderedResponse>> corrected;
        ASSERT_TRUE (synthesis.synthesize (request, corrected));

        for (size_t ear = 0; ear < 2; ++ear)
        {
            double difference = 0.0, energy = 0.0;

            for (int i = 3; i < plain->length; ++i)
            {
                const double expected = 0.5 * plain->ears[ear][(size_t) i - 3];
                const double d = corrected.front()->ears[ear][(size_t) i] - expected;
                difference += d * d;
                energy += expected * expected;
            }

            EXPECT_LT (10.0 * std::log10 (std::max (difference, 1.0e-300) / energy), c.limitDb) << "ear " << ear;
        }
    }
}

} // namespace
} // namespace korvane
