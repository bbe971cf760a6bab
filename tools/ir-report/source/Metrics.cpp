/*
 * Measures binaural room responses on a 65536-point spectral grid at analysisSampleRate, sharing
 * one lazily built Fft across every transform. analyse finds the peak and onset, then each ear's
 * direct peak, from which come the ITD (onset and cross-correlation), broadband and octave ILD of
 * the direct part, and the DRR. It also gets per-octave T30 from octave-filtered Schroeder decay
 * curves with a fitted exponential tail, and the tail level. checkStereoPair adds both speakers'
 * power spectra per ear and compares them with a flat unit bypass, in pink-weighted 1/3-octave
 * bands and as K-weighted loudness.
 */
#include "Metrics.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int fftSize = 65536;
// 192000 / 65536 = 2.9296875 Hz per bin; every band limit here is tested as k * binHz against a
// frequency in Hz.
constexpr double binHz = analysisSampleRate / fftSize;

const Fft& sharedFft()
{
    // Function-local static: built on the first call and reused by every later transform; C++11
    // makes its initialisation thread-safe.
    static const Fft fft (fftSize);
    return fft;
}

int framesFor (double milliseconds)
{
    // Rounds to the nearest frame, e.g. 2.5 ms gives 480 frames and 1.5 ms gives 288.
    return (int) std::lround (milliseconds * analysisSampleRate / 1000.0);
}

double energy (const std::vector<double>& x, int begin, int end)
{
    double sum = 0.0;

    // The range is clamped to [0, size), so callers may pass windows that overhang either end; an
    // empty range gives 0.
    for (int i = std::max (begin, 0); i < std::min (end, (int) x.size()); ++i)
        sum += x[(size_t) i] * x[(size_t) i];

    return sum;
}

int argMaxAbs (const std::vector<double>& x, int begin, int end)
{
    int best = std::max (begin, 0);

    // The strict comparison keeps the earliest index on ties.
    for (int i = best; i < std::min (end, (int) x.size()); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;

    return best;
}

std::vector<double> window (const std::vector<double>& x, int end)
{
    return std::vector<double> (x.begin(), x.begin() + std::min (end, (int) x.size()));
}

double bandSum (const std::vector<double>& power, double lowHz, double highHz)
{
    double sum = 0.0;

    // Starts at bin 1, so DC is never counted, and uses a half-open band [lowHz, highHz).
    for (size_t k = 1; k < power.size(); ++k)
        if (k * binHz >= lowHz && k * binHz < highHz)
            sum += power[k];

    return sum;
}

double ratioDb (double a, double b)
{
    // Power ratio in dB: a zero numerator gives -inf and a zero denominator gives +inf.
    return 10.0 * std::log10 (a / b);
}

/** Zero-phase octave filter: cos^2 in log frequency, one octave either side of the centre. */
std::vector<double> octaveFiltered (const std::vector<double>& x, double centreHz)
{
    auto spectrum = sharedFft().forwardReal (x);

    for (int k = 0; k < fftSize; ++k)
    {
        // Bins above Nyquist mirror onto their positive-frequency twin, so the weights are
        // symmetric and the inverse stays real and zero-phase.
        const int bin = k <= fftSize / 2 ? k : fftSize - k;
        const double distance = bin > 0 ? std::abs (std::log2 (bin * binHz / centreHz)) : 99.0;
        // Distance is in octaves: for a centre of 1000 Hz, a bin at 1414 Hz has distance 0.5 and
        // weight cos^2(pi/4) = 0.5, and 2000 Hz gets 0. Neighbouring octaves' weights at d and 1 -
        // d sum to 1. DC gets distance 99 and weight 0.
        const double w = distance < 1.0 ? std::pow (std::cos (0.5 * pi * distance), 2.0) : 0.0;
        spectrum[(size_t) k] *= w;
    }

    auto filtered = sharedFft().inverseReal (spectrum);
    // resize trims or pads the transform's output back to the input's length.
    filtered.resize (x.size());
    return filtered;
}

void reverberationTime (const std::vector<double>& left,
                        const std::vector<double>& right,
                        double centreHz,
                        double& t30,
                        bool& nearEnd)
{
    const auto l = octaveFiltered (left, centreHz);
    const auto r = octaveFiltered (right, centreHz);
    // Loops below index r up to n, so right must be at least as long as left.
    const int n = (int) l.size();

    // Truncation compensation: the energy from the end fade on (last 4096 frames) is replaced
    // by the exponential continuation of the decay fitted to the 60 ms before it.
    const int end = std::max (0, n - 4096);
    // Blocks of 384 frames (2 ms) over an 11520-frame (60 ms) fit window give up to 30 points.
    const int block = framesFor (2.0);
    const int fitStart = std::max (0, end - framesFor (60.0));
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int blocks = 0;

    for (int b = fitStart; b + block <= end; b += block)
    {
        double sum = 0.0;

        for (int i = b; i < b + block; ++i)
            sum += l[(size_t) i] * l[(size_t) i] + r[(size_t) i] * r[(size_t) i];

        const double x = (b + 0.5 * block) / analysisSampleRate;
        // Block mean power in dB at the block centre; the 1e-300 floor keeps silent blocks finite.
        const double y = 10.0 * std::log10 (std::max (sum / block, 1.0e-300));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++blocks;
    }

    // Slope from the log-domain fit; level from the window's energy in the linear domain
    // (averaging dB values of noisy blocks would bias it low).
    double compensation = 0.0;
    double decayPerSample = 0.0; // energy ratio from one sample to the next

    // A line needs more than two blocks; otherwise compensation stays 0 and the energy from end on
    // counts as zero.
    if (blocks > 2)
    {
        const double lateSlope = (blocks * sxy - sx * sy) / (blocks * sxx - sx * sx); // dB per second

        // A curve that is not decaying gets no compensation.
        if (lateSlope < 0.0)
        {
            // Converts dB/s to a per-sample energy ratio: -600 dB/s at 192 kHz gives
            // 10^(-0.0003125), about 0.99928.
            decayPerSample = std::pow (10.0, lateSlope / analysisSampleRate / 10.0);
            double energySum = 0.0, shapeSum = 0.0;

            for (int i = fitStart; i < end; ++i)
            {
                energySum += l[(size_t) i] * l[(size_t) i] + r[(size_t) i] * r[(size_t) i];
                shapeSum += std::pow (decayPerSample, i - end);
            }

            // energySum / shapeSum is the fitted per-sample energy at frame end. Dividing by (1 -
            // r) sums the geometric series r^0 + r^1 + ..., so compensation is the modelled energy
            // from end to infinity.
            compensation = energySum / shapeSum / (1.0 - decayPerSample);
        }
    }

    // Decay curve: measured energy up to the fade plus the compensation, continued
    // analytically through the fade so a -35 dB point can lie there.
    std::vector<double> edc ((size_t) n + 1, 0.0);

    // Each entry from end on is the modelled energy remaining after frame i.
    for (int i = end; i <= n; ++i)
        edc[(size_t) i] = compensation * std::pow (decayPerSample, i - end);

    // Backward integration: each entry adds both ears' energy at i to everything after it.
    for (int i = end - 1; i >= 0; --i)
        edc[(size_t) i] = edc[(size_t) i + 1] + l[(size_t) i] * l[(size_t) i] + r[(size_t) i] * r[(size_t) i];

    const double total = edc[0];
    int start = -1, stop = -1;

    // The first -5 dB crossing starts the fit and the first -35 dB crossing stops it.
    for (int i = 0; i < n; ++i)
    {
        const double db = ratioDb (edc[(size_t) i], total);

        if (start < 0 && db <= -5.0)
            start = i;

        if (db <= -35.0)
        {
            stop = i;
            break;
        }
    }

    t30 = std::numeric_limits<double>::quiet_NaN();
    nearEnd = false;

    // Needs at least four points between the crossings; otherwise, or if -35 dB is never reached,
    // t30 stays NaN.
    if (start < 0 || stop <= start + 2)
        return;

    // Least-squares line through the decay curve between the two points.
    sx = sy = sxx = sxy = 0.0;
    const int count = stop - start + 1;

    for (int i = start; i <= stop; ++i)
    {
        const double x = i / analysisSampleRate;
        const double y = ratioDb (edc[(size_t) i], total);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }

    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    // Extrapolates the slope to 60 dB: a slope of -300 dB/s gives 0.2 s.
    t30 = -60.0 / slope;
    nearEnd = stop >= end;
}
} // namespace

double analysisOctaveHz (int index)
{
    // Indices 0 .. 6 give 125, 250, ... 8000 Hz.
    return 125.0 * std::pow (2.0, index);
}

std::vector<double> powerSpectrum (const std::vector<double>& signal)
{
    const auto spectrum = sharedFft().forwardReal (signal);
    // Keeps bins 0 .. 32768 only; for real input the upper half mirrors these.
    std::vector<double> power ((size_t) fftSize / 2 + 1);

    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (spectrum[k]);

    return power;
}

double bandPowerDb (const std::vector<double>& signal, double lowHz, double highHz)
{
    const auto power = powerSpectrum (signal);
    double sum = 0.0;
    int count = 0;

    for (size_t k = 0; k < power.size(); ++k)
    {
        // Unlike bandSum, the band is closed and includes DC when lowHz <= 0.
        if (k * binHz >= lowHz && k * binHz <= highHz)
        {
            sum += power[k];
            ++count;
        }
    }

    // max (count, 1) avoids a division by zero; an empty band returns -inf dB.
    return 10.0 * std::log10 (sum / std::max (count, 1));
}

Analysis analyse (const std::vector<double>& left, const std::vector<double>& right)
{
    Analysis a;
    const std::vector<double>* ears[2] = { &left, &right };
    const int n = (int) left.size();

    for (int ear = 0; ear < 2; ++ear)
    {
        const int i = argMaxAbs (*ears[ear], 0, n);

        // Strict > keeps the left ear on ties; all-zero input leaves peakValue at 0, and then
        // every sample passes the onset test, so onsetFrame becomes 0.
        if (std::abs ((*ears[ear])[(size_t) i]) > std::abs (a.peakValue))
        {
            a.peakValue = (*ears[ear])[(size_t) i];
            a.peakFrame = i;
            a.peakEar = ear;
        }
    }

    const double peak = std::abs (a.peakValue);
    // Stays n only if no sample of either ear reaches the threshold.
    a.onsetFrame = n;

    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < n; ++i)
            if (std::abs ((*ears[ear])[(size_t) i]) >= 0.1 * peak)
            {
                a.onsetFrame = std::min (a.onsetFrame, i);
                break;
            }

    const int halfDirect = framesFor (2.5);
    std::array<int, 2> earOnset{};
    double directEnergy = 0.0, totalEnergy = 0.0;

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& x = *ears[ear];
        // The search covers onset .. onset + 192 inclusive: 193 frames, or 1 ms.
        const int p = argMaxAbs (x, a.onsetFrame, a.onsetFrame + framesFor (1.0) + 1);
        a.directPeakFrame[(size_t) ear] = p;
        earOnset[(size_t) ear] = p;

        // p itself meets the test, so the scan always finds a frame at or before the direct peak.
        for (int i = a.onsetFrame; i <= p; ++i)
            if (std::abs (x[(size_t) i]) >= 0.1 * std::abs (x[(size_t) p]))
            {
                earOnset[(size_t) ear] = i;
                break;
            }

        // A 961-frame window (+-480) around each ear's direct peak; energy() clamps it at the
        // signal edges.
        directEnergy += energy (x, p - halfDirect, p + halfDirect + 1);
        totalEnergy += energy (x, 0, n);
    }

    a.drrDb = ratioDb (directEnergy, totalEnergy - directEnergy);
    // Positive when the right ear's onset is later: 96 frames gives 0.5 ms.
    a.itdOnsetMs = (earOnset[1] - earOnset[0]) * 1000.0 / analysisSampleRate;

    const int directEnd = std::max (a.directPeakFrame[0], a.directPeakFrame[1]) + halfDirect;
    const auto l = window (left, directEnd);
    const auto r = window (right, directEnd);

    // Cross-correlation c(lag) = sum l[i] r[i + lag]; the right ear lagging gives lag > 0.
    const int maxLag = framesFor (1.5);
    // 577 lags from -288 to +288.
    std::vector<double> correlation ((size_t) (2 * maxLag + 1), 0.0);

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (int i = 0; i < (int) l.size(); ++i)
            if (i + lag >= 0 && i + lag < (int) r.size())
                sum += l[(size_t) i] * r[(size_t) (i + lag)];

        correlation[(size_t) (lag + maxLag)] = sum;
    }

    // On equal maxima, max_element returns the first, the most negative lag.
    const auto best = (int) (std::max_element (correlation.begin(), correlation.end()) - correlation.begin());
    double offset = 0.0;

    if (best > 0 && best < (int) correlation.size() - 1)
    {
        const double y0 = correlation[(size_t) best - 1], y1 = correlation[(size_t) best],
                     y2 = correlation[(size_t) best + 1];
        const double d = y0 - 2.0 * y1 + y2;

        if (d < 0.0)
            offset = 0.5 * (y0 - y2) / d;
    }

    a.itdCorrelationMs = (best - maxLag + offset) * 1000.0 / analysisSampleRate;

    const auto pl = powerSpectrum (l);
    const auto pr = powerSpectrum (r);
    a.ildDb = ratioDb (bandSum (pl, 20.0, 20000.0), bandSum (pr, 20.0, 20000.0));

    for (int b = 0; b < numAnalysisOctaves; ++b)
    {
        const double fc = analysisOctaveHz (b);
        // Rectangular bands fc / sqrt 2 .. fc * sqrt 2, e.g. 707 .. 1414 Hz at 1 kHz, unlike the
        // cos^2 filter used for T30.
        a.ildOctaveDb[(size_t) b] = ratioDb (bandSum (pl, fc / std::sqrt (2.0), fc * std::sqrt (2.0)),
                                             bandSum (pr, fc / std::sqrt (2.0), fc * std::sqrt (2.0)));
        // T30 uses the whole responses, not the direct-part windows.
        reverberationTime (left, right, fc, a.t30Seconds[(size_t) b], a.t30NearEnd[(size_t) b]);
    }

    double tail = 0.0;

    // The same last 4096 frames that reverberationTime treats as the fade.
    for (int i = std::max (0, n - 4096); i < n; ++i)
        tail = std::max ({ tail, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });

    // Amplitude ratio, so 20 log10; the 1e-30 floor keeps silence finite.
    a.tailDecayDb = 20.0 * std::log10 (std::max (tail, 1.0e-30) / peak);
    return a;
}

double kWeightingPower (double frequencyHz)
{
    // ITU-R BS.1770-4: pre-filter (high shelf) and RLB high-pass at 48 kHz.
    const double b1[3] = { 1.53512485958697, -2.69169618940638, 1.19839281085285 };
    const double a1[3] = { 1.0, -1.69065929318241, 0.73248077421585 };
    const double b2[3] = { 1.0, -2.0, 1.0 };
    const double a2[3] = { 1.0, -1.99004745483398, 0.99007225036621 };
    // e^{-j omega} at a fixed 48 kHz rate, independent of analysisSampleRate.
    const auto z = std::polar (1.0, -2.0 * pi * frequencyHz / 48000.0);
    auto section = [&z] (const double* b, const double* a)
    { return std::norm ((b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)); };
    // Squared magnitudes of the two biquads multiply to give the cascade's power response.
    return section (b1, a1) * section (b2, a2);
}

StereoPairCheck checkStereoPair (const BinauralResponse& leftSpeaker, const BinauralResponse& rightSpeaker)
{
    StereoPairCheck check;
    std::array<std::vector<double>, 2> perEar;
    perEar[0] = powerSpectrum (leftSpeaker.left);
    perEar[1] = powerSpectrum (leftSpeaker.right);
    const auto rl = powerSpectrum (rightSpeaker.left);
    const auto rr = powerSpectrum (rightSpeaker.right);

    // Uncorrelated inputs add in power, so each ear's response is the sum of both speakers' |H|^2.
    for (size_t k = 0; k < perEar[0].size(); ++k)
    {
        perEar[0][k] += rl[k];
        perEar[1][k] += rr[k];
    }

    for (int n = -11; n <= 11; ++n)
    {
        // n = -11 .. 11 gives 23 bands, about 78.7 Hz to 12.7 kHz.
        const double fc = 1000.0 * std::pow (2.0, n / 3.0);
        check.bandCentreHz.push_back (fc);

        for (int ear = 0; ear < 2; ++ear)
        {
            double rendered = 0.0, bypassed = 0.0;

            for (size_t k = 1; k < perEar[(size_t) ear].size(); ++k)
            {
                const double f = k * binHz;

                if (f >= fc * std::pow (2.0, -1.0 / 6.0) && f < fc * std::pow (2.0, 1.0 / 6.0))
                {
                    // The 1/f weight models pink noise. The bypass is a unit response, so bypassed
                    // sums the weights alone: if each speaker gives |H|^2 = 0.5 at an ear, the
                    // deviation is 0 dB.
                    rendered += perEar[(size_t) ear][k] / f;
                    bypassed += 1.0 / f;
                }
            }

            const double db = ratioDb (rendered, bypassed);
            check.deviationDb[(size_t) ear].push_back (db);
            check.maxAbsDeviationDb = std::max (check.maxAbsDeviationDb, std::abs (db));
        }
    }

    double rendered = 0.0, bypassed = 0.0;

    for (size_t k = 1; k < perEar[0].size(); ++k)
    {
        const double f = k * binHz;

        // A closed 20 Hz .. 20 kHz range; DC is already skipped.
        if (f < 20.0 || f > 20000.0)
            continue;

        const double w = kWeightingPower (f) / f;
        rendered += w * (perEar[0][k] + perEar[1][k]);
        // The bypass has two channels of unit power with the same weight.
        bypassed += w * 2.0;
    }

    check.loudnessDifferenceDb = ratioDb (rendered, bypassed);
    return check;
}

} // namespace korvane
