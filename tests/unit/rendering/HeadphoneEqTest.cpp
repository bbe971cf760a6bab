/*
 * Tests HeadphoneEq's inputs and output. parseText reads parametric filter lines, and loadFile
 * reads text files or WAV impulse responses and reports one-line errors. getMagnitudeDb is
 * measured against a peaking formula written out independently. makeCorrection is folded by
 * BinauralSynthesis into a synthesized response. Helpers write fixed-named files into the
 * temporary directory, so each run rewrites what it reads. The last test synthesizes one response
 * with and without the correction and compares their spectra bin by bin with the filter's analytic
 * magnitude.
 */
#include "rendering/HeadphoneEq.h"
#include "rendering/BinauralSynthesis.h"
#include "rendering/Fft.h"

#include "support/SofaFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace korvane
{
namespace
{
using Error = HeadphoneEq::Error;

// Sample rate of every WAV written here, of the synthesis and of most magnitude queries.
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

/** How closely a correction folded into a synthesized response matches the filter's own magnitude. */
constexpr double foldedToleranceDb = 0.3;

/** How closely the reader's filters match the cookbook's analytic values (rounding only). */
constexpr double formulaToleranceDb = 1.0e-6;

// Fixed names in the system temporary directory, so a rerun overwrites the files of the previous
// one.
juce::File temporaryFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

juce::File writeText (const juce::String& name, const juce::String& text)
{
    const auto file = temporaryFile (name);
    file.replaceWithText (text);
    return file;
}

// Writes 32-bit samples at rate; channel 0 holds the samples as given and every further channel a
// quarter of them, so the channels can be told apart.
juce::File writeWav (const juce::String& name, const std::vector<float>& samples, int channels = 1)
{
    const auto file = temporaryFile (name);
    // Deleted first because juce::FileOutputStream opens an existing file at its end instead of
    // truncating it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels, 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    juce::AudioBuffer<float> buffer (channels, (int) samples.size());

    for (int channel = 0; channel < channels; ++channel)
        buffer.copyFrom (channel, 0, samples.data(), (int) samples.size(), channel == 0 ? 1.0f : 0.25f);

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

/** The cookbook's peaking filter evaluated from its analogue prototype's bilinear transform, written out here on
    its own so that the reader's biquads are checked against an independent formula. */
double peakingDb (double f, double fc, double gainDb, double q, double fs)
{
    // A is 10^(gain/40), the square root of the linear gain, as the cookbook form needs; 6 dB
    // gives A ≈ 1.41.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * fc / fs;
    const double alpha = std::sin (w0) / (2.0 * q);
    // z is e^(-jω) at frequency f, so the two quadratics below are the biquad's polynomials
    // evaluated on the unit circle.
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * f / fs);
    // Numerator and denominator differ only in alpha·A versus alpha/A; at f = fc their ratio is
    // A², the full gain in dB.
    const auto numerator = (1.0 + alpha * a) - 2.0 * std::cos (w0) * z + (1.0 - alpha * a) * z * z;
    const auto denominator = (1.0 + alpha / a) - 2.0 * std::cos (w0) * z + (1.0 - alpha / a) * z * z;
    return 20.0 * std::log10 (std::abs (numerator / denominator));
}

// ---- The parametric text format ----------------------------------------------------------------------------------

TEST (HeadphoneEqText, ReadsFiltersAndPreampSkipsOffFiltersAndCountsLinesItDoesNotKnow)
{
    struct Case
    {
        const char* name;
        const char* text;
        Error error;
        size_t filters;
        int ignored;
        double preampDb;
    };

    // In the second case, two of the six lines become filters and two are counted as ignored. The
    // unrecognised lines of the "no filter line" case give Error::empty without being counted.
    const Case cases[] = {
        { "a headphone-EQ export",
          "Preamp: -6.1 dB\r\nFilter 1: ON LSC Fc 105 Hz Gain 4.2 dB Q 0.70\r\n"
          "Filter 2: ON PK Fc 105 Hz Gain -3.1 dB Q 0.70\r\nFilter 3: ON HSC Fc 10000 Hz Gain 2 dB Q 0.70\r\n",
          Error::none,
          3,
          0,
          -6.1 },
        { "off filters, comments, other tools' lines",
          "# made by hand\nFilter 1: OFF PK Fc 500 Hz Gain 9 dB Q 2\nFilter 2: ON LP Fc 18000 Hz\n"
          "GraphicEQ: 20 -1; 30 -2\nFilter: ON PEQ Fc 2000 Hz Gain 1 dB Q 1\nFilter 4: ON LS Fc 80 Hz Gain 3 dB\n",
          Error::none,
          2,
          2,
          0.0 },
        { "no filter line", "Hello\nthis is not an equaliser\n", Error::empty, 0, 0, 0.0 },
        { "gain out of range", "Filter 1: ON PK Fc 1000 Hz Gain 45 dB Q 1\n", Error::invalidValue, 0, 0, 0.0 },
        { "Q of zero", "Filter 1: ON PK Fc 1000 Hz Gain 3 dB Q 0\n", Error::invalidValue, 0, 0, 0.0 },
        { "no frequency", "Filter 1: ON PK Gain 3 dB Q 1\n", Error::invalidValue, 0, 0, 0.0 },
        { "not a number", "Filter 1: ON PK Fc 1k Hz Gain 3 dB Q 1\n", Error::invalidValue, 0, 0, 0.0 },
        { "preamp not a number", "Preamp: loud\n", Error::invalidValue, 0, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeadphoneEq eq;
        const auto result = eq.parseText (c.text);
        EXPECT_EQ (result.error, c.error) << result.message;
        // A message is present exactly when there is an error, and it never spans more than one
        // line.
        EXPECT_EQ (result.message.empty(), c.error == Error::none);
        EXPECT_EQ (result.message.find ('\n'), std::string::npos);
        EXPECT_EQ (eq.getFilters().size(), c.filters);
        EXPECT_EQ (result.ignoredLines, c.ignored);
        // A note is given exactly when some lines were ignored.
        EXPECT_EQ (result.note.empty(), c.ignored == 0) << result.note;
        // Each case uses a fresh object, so a failed parse leaves the preamp at 0.
        EXPECT_DOUBLE_EQ (eq.getPreampDb(), c.preampDb);
    }
}

TEST (HeadphoneEqText, FiltersHaveTheCookbookMagnitudes)
{
    HeadphoneEq eq;
    ASSERT_TRUE (eq.parseText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n"));

    // Frequencies across the band, including the centre, 1000 Hz, where the peak reaches its full
    // 6 dB.
    for (const auto f : { 20.0, 100.0, 700.0, 1000.0, 1500.0, 10000.0, 20000.0 })
        EXPECT_NEAR (eq.getMagnitudeDb (f, rate), peakingDb (f, 1000.0, 6.0, 1.0, rate), formulaToleranceDb) << f;

    // Shelves: the full gain at one end, none at the other, half of it at the corner frequency.
    ASSERT_TRUE (eq.parseText ("Preamp: -2 dB\nFilter 1: ON LSC Fc 200 Hz Gain 8 dB Q 0.7071\n"));
    // Low shelf of +8 dB with a -2 dB preamp: 8 - 2 = 6 at DC, the preamp alone at Nyquist, and
    // half the gain at the corner, 4 - 2 = 2.
    EXPECT_NEAR (eq.getMagnitudeDb (0.0, rate), 6.0, formulaToleranceDb);
    EXPECT_NEAR (eq.getMagnitudeDb (rate / 2.0, rate), -2.0, formulaToleranceDb);
    EXPECT_NEAR (eq.getMagnitudeDb (200.0, rate), 2.0, 0.05);

    // A second parseText replaces the earlier filters and preamp: the high shelf's DC value is 0,
    // not the earlier -2.
    ASSERT_TRUE (eq.parseText ("Filter 1: ON HSC Fc 5000 Hz Gain -4 dB Q 0.7071\n"));
    EXPECT_NEAR (eq.getMagnitudeDb (0.0, rate), 0.0, formulaToleranceDb);
    EXPECT_NEAR (eq.getMagnitudeDb (rate / 2.0, rate), -4.0, formulaToleranceDb);

    // A filter above the output rate's Nyquist frequency cannot be made there and is left out.
    ASSERT_TRUE (eq.parseText ("Filter 1: ON PK Fc 30000 Hz Gain 6 dB Q 1\n"));
    // At 44.1 kHz the 30 kHz peak lies above Nyquist (22.05 kHz) and adds 0 dB; at 96 kHz it is
    // kept, and nearly its full 6 dB shows at 30 kHz.
    EXPECT_NEAR (eq.getMagnitudeDb (1000.0, 44100.0), 0.0, formulaToleranceDb);
    EXPECT_GT (eq.getMagnitudeDb (30000.0, 96000.0), 5.9);
}

// ---- Files --------------------------------------------------------------------------------------------------------

TEST (HeadphoneEqFiles, BadFilesGiveOneLineAndLeaveTheLoadedCorrection)
{
    // 200000 copies of a 10-byte line make a 2,000,000-byte text that loadFile must refuse as
    // tooLarge.
    const auto tooLong = writeText ("tarn-eq-too-long.txt", juce::String::repeatedString ("# comment\n", 200000));
    juce::MemoryBlock garbage;

    for (int i = 0; i < 4096; ++i)
        garbage.append (&i, 1);

    const auto binary = temporaryFile ("tarn-eq-binary.txt");
    binary.replaceWithData (garbage.getData(), garbage.getSize());

    // A single infinite sample must make the impulse file unreadable.
    std::vector<float> nonFinite (64, 0.0f);
    nonFinite[3] = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        juce::File file;
        Error error;
    };

    const Case cases[] = {
        { "missing", temporaryFile ("tarn-eq-no-such-file.txt"), Error::fileNotFound },
        { "empty", writeText ("tarn-eq-empty.txt", ""), Error::empty },
        { "binary garbage", binary, Error::empty },
        { "too long", tooLong, Error::tooLarge },
        { "bad value", writeText ("tarn-eq-bad.txt", "Filter 1: ON PK Fc -5 Hz Gain 1 dB Q 1\n"), Error::invalidValue },
        { "impulse too long",
          writeWav ("tarn-eq-long.wav", std::vector<float> ((size_t) HeadphoneEq::maxImpulseSamples + 1, 0.0f)),
          Error::tooLarge },
        { "impulse not finite", writeWav ("tarn-eq-inf.wav", nonFinite), Error::unreadableAudio },
        { "truncated WAV",
          writeText ("tarn-eq-truncated.wav", "RIFF, then nothing of a WAV file"),
          Error::unreadableAudio },
    };

    HeadphoneEq eq;
    // A good correction is loaded first, and every failing case below must leave its single 6 dB
    // filter in place.
    ASSERT_TRUE (eq.loadFile (writeText ("tarn-eq-good.txt", "Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n")));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = eq.loadFile (c.file);
        EXPECT_EQ (result.error, c.error) << result.message;
        // Every error message names the file it came from.
        EXPECT_NE (result.message.find (c.file.getFileName().toStdString()), std::string::npos) << result.message;
        EXPECT_EQ (result.message.find ('\n'), std::string::npos);
        ASSERT_EQ (eq.getFilters().size(), 1u);
        EXPECT_DOUBLE_EQ (eq.getFilters().front().gainDb, 6.0);
    }
}

TEST (HeadphoneEqFiles, AWavFileIsTheCorrectionsImpulseResponseAtItsRate)
{
    std::vector<float> impulse (32, 0.0f);
    impulse[2] = 0.5f;
    HeadphoneEq eq;
    const auto result = eq.loadFile (writeWav ("tarn-eq-impulse.wav", impulse, 2));
    ASSERT_TRUE (result) << result.message;
    EXPECT_FALSE (result.note.empty()); // the second channel is not used

    // Though asked for 44.1 kHz, the correction returns the samples unchanged at the file's own 48
    // kHz and has no magnitude function.
    const auto correction = eq.makeCorrection (44100.0);
    EXPECT_EQ (correction.magnitudeDb, nullptr);
    EXPECT_EQ (correction.impulseResponseRate, rate);
    EXPECT_EQ (correction.impulseResponse, impulse);
}

// ---- Folded into the responses ------------------------------------------------------------------------------------

TEST (HeadphoneEqSynthesis, OnePeakChangesTheResponseByItsOwnMagnitude)
{
    const auto sofa = temporaryFile ("tarn-eq-head.sofa").getFullPathName().toStdString();
    // A synthetic head written to a SOFA file gives the synthesis something to load.
    ASSERT_TRUE (test::writeSofaFile (
        sofa,
        test::SyntheticHead::makeContent (test::SyntheticHead::rings (30.0, 30.0, -30.0), rate, 128)));
    BinauralSynthesis synthesis;
    ASSERT_TRUE (synthesis.loadSofaFile (sofa));

    HeadphoneEq eq;
    ASSERT_TRUE (eq.loadFile (writeText ("tarn-eq-peak.txt", "Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n")));

    BinauralSynthesis::Request request;
    // One response, key "L30", synthesized plainly and then with the correction, both at the same
    // rate.
    request.responseKeys = { "L30" };
    request.sampleRate = rate;
    std::vector<std::shared_ptr<const RenderedResponse>> plain, corrected;
    ASSERT_TRUE (synthesis.synthesize (request, plain));
    request.headphoneCorrection = eq.makeCorrection (rate);
    ASSERT_TRUE (synthesis.synthesize (request, corrected));

    // Both responses are transformed at the next power of two at or above their length, so bin k
    // lies at k·rate/size Hz.
    const Fft fft (nextPowerOfTwo (plain.front()->length));
    double worst = 0.0;

    for (size_t ear = 0; ear < 2; ++ear)
    {
        const std::vector<double> before (plain.front()->ears[ear].begin(), plain.front()->ears[ear].end());
        const std::vector<double> after (corrected.front()->ears[ear].begin(), corrected.front()->ears[ear].end());
        const auto spectrumBefore = fft.forwardRealHalf (before.data(), (int) before.size());
        const auto spectrumAfter = fft.forwardRealHalf (after.data(), (int) after.size());

        // Bin 0 is skipped, and only 100 Hz to 10 kHz is compared, within foldedToleranceDb of the
        // analytic curve.
        for (size_t k = 1; k < spectrumBefore.size(); ++k)
        {
            const double f = (double) k * rate / fft.getSize();

            if (f < 100.0 || f > 10000.0)
                continue;

            // The change in dB is the log of the corrected over the plain magnitude; at 1000 Hz it
            // should be near +6.
            const double change = 20.0 * std::log10 (std::abs (spectrumAfter[k]) / std::abs (spectrumBefore[k]));
            const double error = change - peakingDb (f, 1000.0, 6.0, 1.0, rate);
            worst = std::max (worst, std::abs (error));
            ASSERT_NEAR (error, 0.0, foldedToleranceDb) << "ear " << ear << " at " << f << " Hz";
        }
    }

    // The worst deviation over both ears is recorded in the test report with four decimals.
    RecordProperty ("WorstErrorDb", juce::String (worst, 4).toStdString());
}

} // namespace
} // namespace korvane
