/*
 * Turns the synthesiser's room renders into the library's finished responses. build renders L30,
 * R30 and every render behind the requested keys, and gives each render its own low-frequency room
 * correction. It then resets the interaural delay of each loudspeaker's direct sound to the HRTF
 * set's measured value, designs a stereo equaliser from the finished L30/R30 pair, derives the
 * Stereo_ and low-frequency entries, and scales everything by one calibration gain. Every spectrum
 * comes from one FFT of the synth's work length, and every filter is a minimum-phase spectrum
 * multiplied in bin by bin. finish cuts each result to responseLength and fades its tail.
 */
#include "ResponseSetBuilder.h"

#include "Biquad.h"
#include "InterauralTime.h"
#include "NoiseSource.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <stdexcept>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// Evaluates the squared magnitude of a biquad on the unit circle, with z to the minus one equal to
// e^(-j omega).
double biquadPower (const double (&b)[3], const double (&a)[3], double omega)
{
    const auto z1 = std::polar (1.0, -omega);
    const auto z2 = z1 * z1;
    const auto h = (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
    return std::norm (h);
}

/** Half-Hann fade to zero over the last fadeLength samples. */
void applyEndFade (std::vector<double>& signal, int fadeLength)
{
    const int n = (int) signal.size();

    // Example: a fadeLength of 4 scales the last four samples by 0.854, 0.5, 0.146 and 0, so the
    // final sample is exactly zero.
    for (int i = 0; i < fadeLength && i < n; ++i)
    {
        const double t = (i + 1.0) / fadeLength; // 0 < t <= 1 towards the end
        signal[(size_t) (n - fadeLength + i)] *= 0.5 + 0.5 * std::cos (pi * t);
    }
}
} // namespace

// Power response at frequencyHz of a shelf biquad followed by a high-pass biquad, the weighting
// the loudness sums below apply to each bin.
double kWeightingPower (double frequencyHz)
{
    static constexpr double shelfB[3] = { 1.53512485958697, -2.69169618940638, 1.19839281085285 };
    static constexpr double shelfA[3] = { 1.0, -1.69065929318241, 0.73248077421585 };
    static constexpr double highPassB[3] = { 1.0, -2.0, 1.0 };
    static constexpr double highPassA[3] = { 1.0, -1.99004745483398, 0.99007225036621 };
    // The angle always uses 48000, so the coefficients are evaluated as a 48 kHz design whatever
    // rate the synth runs at.
    const double omega = 2.0 * pi * frequencyHz / 48000.0;
    return biquadPower (shelfB, shelfA, omega) * biquadPower (highPassB, highPassA, omega);
}

// The FFT is sized to the synth's work length, so every spectrum in this builder has getSize() / 2
// + 1 bins.
ResponseSetBuilder::ResponseSetBuilder (const RoomResponseRenderer& synthToUse, const Settings& settingsToUse)
    : synth (synthToUse)
    , settings (settingsToUse)
    , fft (synthToUse.getSettings().workLength)
{
}

// Copies the first responseLength samples of each ear and fades the last fadeFrames of them to
// zero.
StereoSignal ResponseSetBuilder::finish (const StereoSignal& render, int fadeFrames) const
{
    StereoSignal out;

    for (int ear = 0; ear < 2; ++ear)
    {
        out[(size_t) ear].assign (render[(size_t) ear].begin(), render[(size_t) ear].begin() + responseLength);
        applyEndFade (out[(size_t) ear], fadeFrames);
    }

    return out;
}

std::vector<double> ResponseSetBuilder::powerSpectrum (const std::vector<double>& signal) const
{
    const auto spectrum = fft.forwardRealHalf (signal.data(), (int) signal.size());
    std::vector<double> power ((size_t) fft.getSize() / 2 + 1);

    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (spectrum[k]);

    return power;
}

// Averages the power of the two ears, so the values are per ear and a stereo signal counts once.
std::vector<double> ResponseSetBuilder::perEarPower (const StereoSignal& finished) const
{
    const auto left = powerSpectrum (finished[0]);
    auto mean = powerSpectrum (finished[1]);

    for (size_t k = 0; k < mean.size(); ++k)
        mean[k] = 0.5 * (mean[k] + left[k]);

    return mean;
}

// Converts dB to a natural-log magnitude, dB times ln 10 / 20: 6 dB becomes 0.691, a gain of about
// 2. The FFT then builds the minimum-phase spectrum from it.
ComplexVector ResponseSetBuilder::minimumPhaseFilter (const std::vector<double>& db) const
{
    std::vector<double> logMagnitude (db.size());

    for (size_t k = 0; k < db.size(); ++k)
        logMagnitude[k] = db[k] * std::log (10.0) / 20.0;

    return fft.minimumPhaseHalf (logMagnitude);
}

// Multiplies each ear's spectrum by the filter bin by bin, with the complex product written out,
// and transforms back to the FFT length.
StereoSignal ResponseSetBuilder::applyFilter (const StereoSignal& render, const ComplexVector& filter) const
{
    StereoSignal out;

    for (int ear = 0; ear < 2; ++ear)
    {
        auto spectrum = fft.forwardRealHalf (render[(size_t) ear].data(), (int) render[(size_t) ear].size());

        for (size_t k = 0; k < spectrum.size(); ++k)
        {
            const auto a = spectrum[k], b = filter[k];
            spectrum[k] = { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
        }

        out[(size_t) ear] = fft.inverseReal (spectrum);
    }

    return out;
}

// Flattens a render's low frequencies towards its 250–1000 Hz level. It measures the finished (cut
// and faded) render but filters the full render, and reports the filter and its extreme cut and
// boost through the reference arguments.
StereoSignal ResponseSetBuilder::applyRoomCorrection (const StereoSignal& render,
                                                      double& maxCutDb,
                                                      double& maxBoostDb,
                                                      ComplexVector& filter) const
{
    const int half = fft.getSize() / 2;
    const double binHz = synth.getSettings().sampleRate / fft.getSize();
    const auto power = perEarPower (finish (render, settings.endFadeFrames));
    // Bands run from f / 2^(1/6) to f * 2^(1/6), a third of an octave wide.
    const double halfWidth = std::pow (2.0, 1.0 / 6.0);

    // Weights each bin by 1 / f. The bins per octave grow in proportion to f, so each octave
    // counts equally, as for pink noise. The lowest bin is 1, so DC never enters and the division
    // by zero is avoided.
    auto pinkMeanDb = [&] (double lo, double hi)
    {
        double sum = 0.0, weight = 0.0;

        for (int k = std::max (1, (int) std::floor (lo / binHz)); k <= std::min (half, (int) std::ceil (hi / binHz));
             ++k)
        {
            sum += power[(size_t) k] / (k * binHz);
            weight += 1.0 / (k * binHz);
        }

        return 10.0 * std::log10 (sum / weight);
    };

    const double reference = pinkMeanDb (250.0, 1000.0);
    std::vector<double> db ((size_t) half + 1, 0.0);
    maxCutDb = 0.0;
    maxBoostDb = 0.0;

    // Bins below correctionLowestHz take the correction measured there. The loop stops at
    // correctionFadeHz, which leaves 0 dB from that bin up.
    for (int k = 0; k <= half; ++k)
    {
        const double f = std::max (k * binHz, settings.correctionLowestHz);

        if (f >= settings.correctionFadeHz)
            break;

        double weight = 1.0;

        // A raised cosine over log frequency: weight 1 at correctionUpperHz, 0.5 at the geometric
        // mean of the upper and fade frequencies, and towards 0 at correctionFadeHz.
        if (f > settings.correctionUpperHz)
            weight = 0.5
                + 0.5
                    * std::cos (pi * std::log2 (f / settings.correctionUpperHz)
                                / std::log2 (settings.correctionFadeHz / settings.correctionUpperHz));

        // The reference minus the local level: a dip gives a positive value and so a boost,
        // limited to the allowed cut and boost.
        const double correction = std::clamp (reference - pinkMeanDb (f / halfWidth, f * halfWidth),
                                              -settings.correctionMaxCutDb,
                                              settings.correctionMaxBoostDb);
        db[(size_t) k] = weight * correction;
        // Both extremes start at 0, so the reported cut is never positive and the boost never
        // negative.
        maxCutDb = std::min (maxCutDb, db[(size_t) k]);
        maxBoostDb = std::max (maxBoostDb, db[(size_t) k]);
    }

    filter = minimumPhaseFilter (db);
    return applyFilter (render, filter);
}

// Delays each ear by a possibly fractional number of samples by multiplying bin k by e^(-j 2 pi k
// d / n). The phase factor is advanced by one complex rotation per bin rather than a cos/sin per
// bin. The delay is circular over the FFT length, and a negative delay advances the ear.
StereoSignal ResponseSetBuilder::delayEars (const StereoSignal& signal, double leftSamples, double rightSamples) const
{
    StereoSignal out;
    const double delays[2] = { leftSamples, rightSamples };
    const int n = fft.getSize();

    for (size_t ear = 0; ear < 2; ++ear)
    {
        auto spectrum = fft.forwardRealHalf (signal[ear].data(), (int) signal[ear].size());
        const double stepRe = std::cos (2.0 * pi * delays[ear] / n), stepIm = -std::sin (2.0 * pi * delays[ear] / n);
        double re = 1.0, im = 0.0;

        for (auto& bin : spectrum)
        {
            bin = { bin.real() * re - bin.imag() * im, bin.real() * im + bin.imag() * re };
            const double nextRe = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = nextRe;
        }

        out[ear] = fft.inverseReal (spectrum);
    }

    return out;
}

// Renders the direct sound alone and passes it through the same filters the signal has had, so
// that its measured interaural time matches the signal's. It then splits the difference from the
// HRTF set's value equally between the ears. Example: a target 0.05 ms above the measured value at
// 48 kHz gives an offset of 2.4 samples, so the left ear is shifted by -1.2 samples and the right
// by +1.2.
StereoSignal ResponseSetBuilder::alignDirectSoundItd (const StereoSignal& signal,
                                                      const ResponseKey& key,
                                                      const std::vector<const ComplexVector*>& filters) const
{
    auto direct = synth.renderDirectSound (key.azimuth, key.elevation);

    for (const auto* filter : filters)
        direct = applyFilter (direct, *filter);

    const auto finishedDirect = finish (direct, settings.endFadeFrames);
    const double rate = synth.getSettings().sampleRate;
    const double measured = InterauralTime::measure (finishedDirect[0], finishedDirect[1], rate);
    const double offsetSamples = (synth.getHrtf().getMeasuredItd (key.azimuth, key.elevation) - measured) * rate;
    return delayEars (signal, -0.5 * offsetSamples, 0.5 * offsetSamples);
}

void ResponseSetBuilder::designStereoEq (const StereoSignal& left, const StereoSignal& right)
{
    const int half = fft.getSize() / 2;
    const double binHz = synth.getSettings().sampleRate / fft.getSize();
    std::vector<double> perEar ((size_t) half + 1, 0.0);

    {
        const auto a = perEarPower (left);
        const auto b = perEarPower (right);

        for (int k = 0; k <= half; ++k)
            perEar[(size_t) k] = a[(size_t) k] + b[(size_t) k];
    }

    // Fractional-octave power smoothing, then the inverse, held outside the equalised range.
    const double halfWidth = std::pow (2.0, 0.5 * settings.stereoSmoothingOctaves);
    // Prefix sums make the mean over any band of bins a single subtraction.
    std::vector<double> runningSum ((size_t) half + 2, 0.0); // runningSum[i] = sum of perEar[0 .. i - 1]

    for (int k = 0; k <= half; ++k)
        runningSum[(size_t) k + 1] = runningSum[(size_t) k] + perEar[(size_t) k];

    auto smoothedDbAt = [&] (double f)
    {
        // The band is clamped to bins 1 .. half, and its mean divides by the number of bins it
        // actually spans.
        const int lo = std::max (1, (int) std::floor (f / halfWidth / binHz));
        const int hi = std::min (half, (int) std::ceil (f * halfWidth / binHz));
        const double sum = runningSum[(size_t) hi + 1] - runningSum[(size_t) lo];
        return 10.0 * std::log10 (sum / (hi - lo + 1));
    };

    stereoEqDb.assign ((size_t) half + 1, 0.0);

    for (int k = 0; k <= half; ++k)
    {
        // Outside stereoEqLowHz..stereoEqHighHz each bin takes the level smoothed at the nearer
        // edge, so the equaliser is held flat there.
        const double f = std::clamp (k * binHz, settings.stereoEqLowHz, settings.stereoEqHighHz);
        stereoEqDb[(size_t) k] = -smoothedDbAt (f);
    }

    // Normalise to unchanged K-weighted pink-noise loudness, limit, and normalise again.
    for (int pass = 0; pass < 2; ++pass)
    {
        double before = 0.0, after = 0.0;

        for (int k = 1; k <= half; ++k)
        {
            const double f = k * binHz;

            if (f < settings.loudnessLowHz || f > settings.loudnessHighHz)
                continue;

            const double weight = kWeightingPower (f) / f;
            before += weight * perEar[(size_t) k];
            after += weight * perEar[(size_t) k] * std::pow (10.0, stereoEqDb[(size_t) k] / 10.0);
        }

        const double offset = 10.0 * std::log10 (before / after);

        for (auto& db : stereoEqDb)
            db = std::clamp (db + offset, -settings.stereoEqMaxDb, settings.stereoEqMaxDb);
    }

    stereoEq = minimumPhaseFilter (stereoEqDb);
}

// Returns the nearest bin's value, and the last bin's for frequencies above the highest bin.
double ResponseSetBuilder::getStereoEqDbAt (double frequencyHz) const
{
    const double binHz = synth.getSettings().sampleRate / fft.getSize();
    const auto k = (size_t) std::lround (frequencyHz / binHz);
    return k < stereoEqDb.size() ? stereoEqDb[k] : stereoEqDb.back();
}

// Makes a mono subwoofer response from the average of the two ears, low-passed and faded with its
// own fade length. It sets the mean 30–100 Hz power to the reference ears' mean power raised by
// lfeGainDb; a setting of 10 dB, for example, multiplies the amplitude gain that would match the
// powers by sqrt(10), about 3.16.
StereoSignal ResponseSetBuilder::makeLowFrequency (const StereoSignal& render, const StereoSignal& mainReference) const
{
    const auto& s = synth.getSettings();
    std::vector<double> mono (render[0].size());

    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5 * (render[0][i] + render[1][i]);

    for (const auto& section : Biquad::butterworthLowPass (s.sampleRate, settings.lfeCutoffHz, settings.lfeOrder))
        section.process (mono);

    StereoSignal finished = finish ({ mono, mono }, settings.lowFrequencyFadeFrames);

    const double binHz = s.sampleRate / fft.getSize();
    auto lowBandPower = [&] (const std::vector<double>& signal)
    {
        const auto power = powerSpectrum (signal);
        double sum = 0.0;
        int count = 0;

        for (size_t k = 0; k < power.size(); ++k)
        {
            if (k * binHz >= 30.0 && k * binHz <= 100.0)
            {
                sum += power[k];
                ++count;
            }
        }

        return sum / count;
    };

    const double mainPower = 0.5 * (lowBandPower (mainReference[0]) + lowBandPower (mainReference[1]));
    const double gain = std::sqrt (std::pow (10.0, settings.lfeGainDb / 10.0) * mainPower / lowBandPower (finished[0]));

    for (auto& ear : finished)
        for (auto& x : ear)
            x *= gain;

    return finished;
}

// Compares the weighted power of the pair, summed over both responses and both ears, with a
// reference of 2 per bin, the power of two unit impulses. The ratio returned is the pair's
// loudness relative to that reference.
double ResponseSetBuilder::loudnessPower (const std::vector<StereoSignal>& pair) const
{
    const int half = fft.getSize() / 2;
    const double binHz = synth.getSettings().sampleRate / fft.getSize();
    std::vector<double> total ((size_t) half + 1, 0.0);

    for (const auto& response : pair)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto power = powerSpectrum (response[(size_t) ear]);

            for (int k = 0; k <= half; ++k)
                total[(size_t) k] += power[(size_t) k];
        }
    }

    double rendered = 0.0, bypassed = 0.0;

    for (int k = 1; k <= half; ++k)
    {
        const double f = k * binHz;

        if (f < settings.loudnessLowHz || f > settings.loudnessHighHz)
            continue;

        const double weight = kWeightingPower (f) / f;
        rendered += weight * total[(size_t) k];
        bypassed += weight * 2.0;
    }

    return rendered / bypassed;
}

// Clears the previous responses first, so a build that is cancelled or throws leaves none. It
// returns false when progress asks to stop.
bool ResponseSetBuilder::build (const std::vector<std::string>& keys, std::FILE* log, const ProgressCallback& progress)
{
    responses.clear();

    // What the request needs: L30 and R30 always, and the render behind every requested key.
    std::vector<const ResponseKey*> requested;
    std::vector<const ResponseKey*> toRender;

    auto needRender = [&toRender] (const ResponseKey& key)
    {
        if (std::find (toRender.begin(), toRender.end(), &key) == toRender.end())
            toRender.push_back (&key);
    };

    // An empty key list requests every response in the table.
    for (const auto& key : getResponseKeys())
        if (keys.empty() || std::find (keys.begin(), keys.end(), key.key) != keys.end())
            requested.push_back (&key);

    for (const auto& name : keys)
        if (findResponseKey (name) == nullptr)
            throw std::invalid_argument ("unknown response key " + name);

    // L30 and R30 are always rendered: the stereo equaliser and the low-frequency reference are
    // made from them.
    needRender (*findResponseKey ("L30"));
    needRender (*findResponseKey ("R30"));

    // A stereo-pair key is rendered through its source loudspeaker rather than on its own.
    for (const auto* key : requested)
        needRender (key->kind == ResponseKey::Kind::stereoPair ? *findResponseKey (key->source) : *key);

    std::map<std::string, StereoSignal> renders;
    std::map<std::string, ComplexVector> corrections;

    for (const auto* key : toRender)
    {
        if (log != nullptr)
            std::fprintf (log,
                          "rendering %-8s azimuth %7.2f elevation %7.2f",
                          key->key.c_str(),
                          key->azimuth,
                          key->elevation);

        double cut = 0.0, boost = 0.0;
        // Each render gets a value derived from its key, so a key renders the same way whatever
        // else is requested. corrections[key] is inserted here and filled through the reference
        // argument.
        renders[key->key] =
            applyRoomCorrection (synth.render (key->azimuth, key->elevation, NoiseSource::hashKey (key->key)),
                                 cut,
                                 boost,
                                 corrections[key->key]);

        if (log != nullptr)
            std::fprintf (log, "  low-frequency correction: cut down to %.1f dB, boost up to %.1f dB\n", cut, boost);

        // Progress reaches n / (n + 1) after the last of n renders; the final 1.0 is reported when
        // build ends.
        if (progress != nullptr && ! progress ((double) renders.size() / (double) (toRender.size() + 1)))
            return false;
    }

    std::map<std::string, StereoSignal> finished;

    // The direct sound's interaural time difference, after every filter both ears share, set to the set's own.
    for (const auto& [key, render] : renders)
        if (const auto* entry = findResponseKey (key); entry->kind == ResponseKey::Kind::loudspeaker)
            finished[key] =
                finish (alignDirectSoundItd (render, *entry, { &corrections.at (key) }), settings.endFadeFrames);

    designStereoEq (finished.at ("L30"), finished.at ("R30"));

    for (const auto& key : getResponseKeys())
    {
        const bool isRequested = std::find (requested.begin(), requested.end(), &key) != requested.end();

        // Both stereo pairs are made whether requested or not, because the calibration below needs
        // them. Their ITD check runs the direct sound through the room correction and the stereo
        // equaliser, the same chain the render has had.
        if (key.kind == ResponseKey::Kind::stereoPair)
            finished[key.key] = finish (alignDirectSoundItd (applyFilter (renders.at (key.source), stereoEq),
                                                             *findResponseKey (key.source),
                                                             { &corrections.at (key.source), &stereoEq }),
                                        settings.endFadeFrames);
        else if (key.kind == ResponseKey::Kind::lowFrequency && isRequested)
            finished[key.key] = makeLowFrequency (renders.at (key.key), finished.at ("L30"));
    }

    // A single gain scales every requested response, so the stereo pair's weighted loudness equals
    // the reference of two unit impulses.
    const double power = loudnessPower ({ finished.at ("Stereo_L30"), finished.at ("Stereo_R30") });
    const double gain = 1.0 / std::sqrt (power);
    calibrationGainDb = 20.0 * std::log10 (gain);

    if (log != nullptr)
        std::fprintf (log, "calibration gain %.3f dB\n", calibrationGainDb);

    for (const auto* key : requested)
    {
        const auto& signal = finished.at (key->key);
        Response response;
        response.left.resize ((size_t) responseLength);
        response.right.resize ((size_t) responseLength);

        // The gain is applied in double and the result converted to float per sample.
        for (int i = 0; i < responseLength; ++i)
        {
            response.left[(size_t) i] = (float) (gain * signal[0][(size_t) i]);
            response.right[(size_t) i] = (float) (gain * signal[1][(size_t) i]);
        }

        responses[key->key] = std::move (response);
    }

    // The final progress call can still report cancellation, although the responses are already
    // filled.
    return progress == nullptr || progress (1.0);
}

} // namespace korvane
