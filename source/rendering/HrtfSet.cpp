#include "HrtfSet.h"

#include "Fft.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int upsampling = 16;

double wrapAzimuth (double azimuth)
{
    azimuth = std::fmod (azimuth, 360.0);
    return azimuth < 0.0 ? azimuth + 360.0 : azimuth;
}

/** Lag in samples (fractional) by which `response` lags its minimum-phase version. */
double excessPhaseDelay (const Fft& fft, const Fft& upsampledFft, const ComplexVector& spectrum)
{
    const int n = fft.getSize();
    const int half = n / 2;

    double peak = 0.0;

    for (int k = 0; k <= half; ++k)
        peak = std::max (peak, std::abs (spectrum[(size_t) k]));

    std::vector<double> logMagnitude ((size_t) half + 1);

    for (int k = 0; k <= half; ++k)
        logMagnitude[(size_t) k] = std::log (std::max (std::abs (spectrum[(size_t) k]), peak * 1.0e-6));

    const auto minimumPhase = fft.minimumPhaseFromLogMagnitude (logMagnitude);

    // Cross-spectrum, zero-padded in frequency: the inverse is the upsampled correlation.
    const int m = upsampledFft.getSize();
    ComplexVector cross ((size_t) m);

    for (int k = 0; k < half; ++k)
        cross[(size_t) k] = spectrum[(size_t) k] * std::conj (minimumPhase[(size_t) k]);

    for (int k = 1; k < half; ++k)
        cross[(size_t) (m - k)] = spectrum[(size_t) (n - k)] * std::conj (minimumPhase[(size_t) (n - k)]);

    const auto nyquist = spectrum[(size_t) half] * std::conj (minimumPhase[(size_t) half]);
    cross[(size_t) half] = 0.5 * nyquist;
    cross[(size_t) (m - half)] = 0.5 * nyquist;

    upsampledFft.inverse (cross);

    int best = 0;

    for (int i = 1; i < m / 2; ++i)
        if (cross[(size_t) i].real() > cross[(size_t) best].real())
            best = i;

    double offset = 0.0;

    if (best > 0)
    {
        const double a = cross[(size_t) best - 1].real();
        const double b = cross[(size_t) best].real();
        const double c = cross[(size_t) best + 1].real();
        const double denominator = a - 2.0 * b + c;

        if (denominator < 0.0)
            offset = 0.5 * (a - c) / denominator;
    }

    return (best + offset) / upsampling;
}

double raisedCosineLogBlend (double f, double startHz, double endHz)
{
    if (f <= startHz)
        return 0.0;

    if (f >= endHz)
        return 1.0;

    const double x = std::log2 (f / startHz) / std::log2 (endHz / startHz);
    return 0.5 - 0.5 * std::cos (pi * x);
}
} // namespace

HrtfSet::HrtfSet (const std::string& sofaPath, const Settings& settingsToUse)
    : settings (settingsToUse)
{
    load (sofaPath);
    buildRings();
    equalise();
}

void HrtfSet::load (const std::string& sofaPath)
{
    int error = 0;
    std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)> hrtf (mysofa_load (sofaPath.c_str(), &error), &mysofa_free);

    if (hrtf == nullptr || error != MYSOFA_OK)
        throw std::runtime_error ("cannot read SOFA file " + sofaPath + " (libmysofa error " + std::to_string (error)
                                  + ")");

    if (mysofa_check (hrtf.get()) != MYSOFA_OK)
        throw std::runtime_error ("SOFA file does not pass libmysofa's checks: " + sofaPath);

    if (hrtf->R != 2 || hrtf->DataSamplingRate.elements < 1)
        throw std::runtime_error ("expected a two-receiver SOFA file");

    mysofa_tospherical (hrtf.get());

    sourceRate = hrtf->DataSamplingRate.values[0];
    sourceTaps = (int) hrtf->N;
    gridSize = std::max (4096, nextPowerOfTwo (sourceTaps * 4));
    binHz = sourceRate / gridSize;

    const Fft fft (gridSize);
    const Fft upsampledFft (gridSize * upsampling);
    const int half = gridSize / 2;

    measurements.resize (hrtf->M);

    for (unsigned int m = 0; m < hrtf->M; ++m)
    {
        auto& measurement = measurements[m];
        measurement.azimuth = wrapAzimuth (hrtf->SourcePosition.values[3 * m]);
        measurement.elevation = hrtf->SourcePosition.values[3 * m + 1];

        for (int ear = 0; ear < 2; ++ear)
        {
            const float* taps = hrtf->DataIR.values + ((size_t) m * 2 + (size_t) ear) * hrtf->N;
            std::vector<double> response (taps, taps + hrtf->N);
            const auto spectrum = fft.forwardReal (response);

            auto& db = measurement.rawDb[(size_t) ear];
            db.resize ((size_t) half + 1);

            for (int k = 0; k <= half; ++k)
                db[(size_t) k] = 10.0 * std::log10 (std::max (std::norm (spectrum[(size_t) k]), 1.0e-20));

            measurement.delaySeconds[(size_t) ear] = excessPhaseDelay (fft, upsampledFft, spectrum) / sourceRate;
        }
    }
}

void HrtfSet::buildRings()
{
    std::vector<int> order (measurements.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    std::sort (order.begin(),
               order.end(),
               [this] (int a, int b)
               {
                   const auto& ma = measurements[(size_t) a];
                   const auto& mb = measurements[(size_t) b];
                   return ma.elevation != mb.elevation ? ma.elevation < mb.elevation : ma.azimuth < mb.azimuth;
               });

    for (int index : order)
    {
        const double elevation = measurements[(size_t) index].elevation;

        if (rings.empty() || std::abs (rings.back().elevation - elevation) > 0.01)
            rings.push_back ({ elevation, {} });

        rings.back().indices.push_back (index);
    }

    // Solid angle of each ring: the band between the midpoints to its neighbours (the lowest
    // ring reaches as far below as half the spacing above it), shared by its measurements.
    for (size_t r = 0; r < rings.size(); ++r)
    {
        const double below = r > 0
            ? 0.5 * (rings[r - 1].elevation + rings[r].elevation)
            : rings[r].elevation - 0.5 * (rings.size() > 1 ? rings[1].elevation - rings[0].elevation : 10.0);
        const double above = r + 1 < rings.size() ? 0.5 * (rings[r].elevation + rings[r + 1].elevation) : 90.0;
        const double band =
            std::sin (std::min (above, 90.0) * pi / 180.0) - std::sin (std::max (below, -90.0) * pi / 180.0);

        for (int index : rings[r].indices)
            measurements[(size_t) index].solidAngleWeight = band / (double) rings[r].indices.size();
    }

    // Reference for the delays: the arrival at the centre of the head, taken as the mean of
    // both ears' delays over the horizontal ring (or the ring nearest to it).
    const auto horizontal = std::min_element (rings.begin(),
                                              rings.end(),
                                              [] (const Ring& a, const Ring& b)
                                              { return std::abs (a.elevation) < std::abs (b.elevation); });

    double sum = 0.0;

    for (int index : horizontal->indices)
        sum += 0.5 * (measurements[(size_t) index].delaySeconds[0] + measurements[(size_t) index].delaySeconds[1]);

    centreDelaySeconds = sum / (double) horizontal->indices.size();
}

void HrtfSet::equalise()
{
    const int bins = gridSize / 2 + 1;
    std::vector<double> power ((size_t) bins, 0.0);
    double totalWeight = 0.0;

    for (const auto& measurement : measurements)
    {
        totalWeight += measurement.solidAngleWeight;

        for (int k = 0; k < bins; ++k)
            for (int ear = 0; ear < 2; ++ear)
                power[(size_t) k] += measurement.solidAngleWeight * 0.5
                    * std::pow (10.0, measurement.rawDb[(size_t) ear][(size_t) k] / 10.0);
    }

    for (auto& p : power)
        p /= totalWeight;

    // Fractional-octave smoothing (power average over a window of constant relative width).
    diffuseFieldDb.assign ((size_t) bins, 0.0);
    const double halfWidth = std::pow (2.0, 0.5 * settings.smoothingOctaves);

    for (int k = 0; k < bins; ++k)
    {
        const double f = std::max (k, 1) * binHz;
        const int lo = std::max (0, (int) std::floor (f / halfWidth / binHz));
        const int hi = std::min (bins - 1, (int) std::ceil (f * halfWidth / binHz));
        double sum = 0.0;

        for (int i = lo; i <= hi; ++i)
            sum += power[(size_t) i];

        diffuseFieldDb[(size_t) k] = 10.0 * std::log10 (sum / (hi - lo + 1));
    }

    double reference = 0.0;
    int count = 0;

    for (int k = 0; k < bins; ++k)
    {
        const double f = k * binHz;

        if (f >= 200.0 && f <= 500.0)
        {
            reference -= diffuseFieldDb[(size_t) k];
            ++count;
        }
    }

    reference /= count;
    equaliserDb.resize ((size_t) bins);

    for (int k = 0; k < bins; ++k)
        equaliserDb[(size_t) k] = std::min (-diffuseFieldDb[(size_t) k], reference + settings.maxBoostDb);

    for (auto& measurement : measurements)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            auto& processed = measurement.processedDb[(size_t) ear];
            processed.resize ((size_t) bins);

            for (int k = 0; k < bins; ++k)
            {
                const double blend = raisedCosineLogBlend (k * binHz, settings.lowBlendStartHz, settings.lowBlendEndHz);
                processed[(size_t) k] = blend * (measurement.rawDb[(size_t) ear][(size_t) k] + equaliserDb[(size_t) k]);
            }

            measurement.delaySeconds[(size_t) ear] -= centreDelaySeconds;
        }
    }
}

void HrtfSet::interpolateRing (const Ring& ring,
                               double azimuth,
                               double weight,
                               std::vector<std::pair<int, double>>& out) const
{
    const auto& indices = ring.indices;

    if (indices.size() == 1)
    {
        out.emplace_back (indices.front(), weight);
        return;
    }

    // First measurement at or above the azimuth, and the one before it (wrapping around).
    size_t upper = 0;

    while (upper < indices.size() && measurements[(size_t) indices[upper]].azimuth < azimuth)
        ++upper;

    const size_t lower = (upper + indices.size() - 1) % indices.size();
    upper %= indices.size();

    const double a0 = measurements[(size_t) indices[lower]].azimuth;
    double a1 = measurements[(size_t) indices[upper]].azimuth;
    double az = azimuth;

    if (a1 < a0)
        a1 += 360.0;

    if (az < a0)
        az += 360.0;

    const double t = a1 > a0 ? (az - a0) / (a1 - a0) : 0.0;
    out.emplace_back (indices[lower], weight * (1.0 - t));
    out.emplace_back (indices[upper], weight * t);
}

HrtfSet::Direction HrtfSet::getDirection (double azimuthDegrees, double elevationDegrees) const
{
    const double azimuth = wrapAzimuth (azimuthDegrees);
    const double elevation = std::clamp (elevationDegrees, rings.front().elevation, rings.back().elevation);

    size_t upper = 0;

    while (upper + 1 < rings.size() && rings[upper].elevation < elevation)
        ++upper;

    const size_t lower = upper > 0 ? upper - 1 : 0;
    const double span = rings[upper].elevation - rings[lower].elevation;
    const double t = span > 0.0 ? (elevation - rings[lower].elevation) / span : 1.0;

    std::vector<std::pair<int, double>> weights;
    interpolateRing (rings[lower], azimuth, 1.0 - t, weights);
    interpolateRing (rings[upper], azimuth, t, weights);

    Direction direction;
    const size_t bins = (size_t) gridSize / 2 + 1;

    for (int ear = 0; ear < 2; ++ear)
    {
        auto& db = direction.magnitudeDb[(size_t) ear];
        db.assign (bins, 0.0);

        for (const auto& [index, w] : weights)
        {
            const auto& m = measurements[(size_t) index];

            for (size_t k = 0; k < bins; ++k)
                db[k] += w * m.processedDb[(size_t) ear][k];

            direction.delaySeconds[(size_t) ear] += w * m.delaySeconds[(size_t) ear];
        }
    }

    return direction;
}

double HrtfSet::magnitudeDbAt (const std::vector<double>& magnitudeDb, double frequencyHz) const
{
    const double position = std::max (frequencyHz, 0.0) / binHz;
    const size_t last = magnitudeDb.size() - 1;

    if (position >= (double) last)
        return magnitudeDb[last];

    const auto k = (size_t) position;
    const double t = position - (double) k;
    return (1.0 - t) * magnitudeDb[k] + t * magnitudeDb[k + 1];
}

} // namespace korvane
