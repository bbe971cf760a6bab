#include "HrtfSet.h"

#include "Fft.h"
#include "InterauralTime.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double dbToNeper = 0.11512925464970229; // ln (10) / 20
constexpr int minimumGridSize = 4096;
constexpr double minimumPower = 1.0e-20; // -200 dB: the floor of a measured magnitude
constexpr double lowestSampleRate = 8000.0;
constexpr unsigned maximumTaps = 65536; // longer responses hold a room, not a head
constexpr unsigned maximumMeasurements = 100000;
constexpr double highestSampleRate = 768000.0;
constexpr double ringTolerance = 0.01; // degrees
constexpr int minimumMeasurementsPerRing = 3; // on average, for a grid of rings
constexpr int scatteredNeighbours = 3;
constexpr char hdf5Signature[] = "\211HDF\r\n\032\n";

double wrapAzimuth (double azimuth)
{
    azimuth = std::fmod (azimuth, 360.0);
    return azimuth < 0.0 ? azimuth + 360.0 : azimuth;
}

/** Lag in samples (fractional, >= 0) by which a response lags its minimum-phase version. */
double excessPhaseDelay (const Fft& fft, const ComplexVector& spectrum)
{
    const int n = fft.getSize();
    const int half = n / 2;
    double peak = 0.0;

    for (int k = 0; k <= half; ++k)
        peak = std::max (peak, std::abs (spectrum[(size_t) k]));

    std::vector<double> logMagnitude ((size_t) half + 1);

    for (int k = 0; k <= half; ++k)
        logMagnitude[(size_t) k] = std::log (std::max (std::abs (spectrum[(size_t) k]), peak * 1.0e-6));

    const auto minimumPhase = fft.minimumPhaseHalf (logMagnitude);
    ComplexVector cross ((size_t) half + 1);

    for (int k = 0; k <= half; ++k)
    {
        const auto a = spectrum[(size_t) k], b = minimumPhase[(size_t) k];
        cross[(size_t) k] = { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
    }

    // The best whole-sample lag of the causal half of the circular correlation, refined by a parabola through it
    // and its neighbours (the delays only place the arrival; the interaural difference is set from the
    // low-frequency measure afterwards).
    const auto correlation = fft.inverseReal (cross);
    int best = 0;

    for (int i = 1; i < half; ++i)
        if (correlation[(size_t) i] > correlation[(size_t) best])
            best = i;

    double offset = 0.0;

    if (best > 0)
    {
        const double a = correlation[(size_t) best - 1], b = correlation[(size_t) best],
                     c = correlation[(size_t) best + 1];
        const double denominator = a - 2.0 * b + c;

        if (denominator < 0.0)
            offset = std::clamp (0.5 * (a - c) / denominator, -0.5, 0.5);
    }

    return best + offset;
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

/** Angle in degrees between two directions. */
double angleBetween (double azimuthA, double elevationA, double azimuthB, double elevationB)
{
    const double toRadians = pi / 180.0;
    const double cosine = std::sin (elevationA * toRadians) * std::sin (elevationB * toRadians)
        + std::cos (elevationA * toRadians) * std::cos (elevationB * toRadians)
            * std::cos ((azimuthA - azimuthB) * toRadians);
    return std::acos (std::clamp (cosine, -1.0, 1.0)) / toRadians;
}

std::string attribute (MYSOFA_ATTRIBUTE* attributes, const char* name)
{
    for (auto* a = attributes; a != nullptr; a = a->next)
        if (a->name != nullptr && std::strcmp (a->name, name) == 0)
            return a->value != nullptr ? a->value : "";

    return {};
}

bool allFinite (const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (! std::isfinite (values[i]))
            return false;

    return true;
}

[[noreturn]] void fail (HrtfSet::Problem problem, const std::string& message)
{
    throw HrtfSet::LoadError (problem, message);
}

using MysofaPointer = std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)>;

MysofaPointer readSofa (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);

    if (! file)
        fail (HrtfSet::Problem::fileNotFound, "The SOFA file cannot be opened: " + path);

    char signature[sizeof (hdf5Signature) - 1] = {};
    file.read (signature, sizeof (signature));

    if (! file || std::memcmp (signature, hdf5Signature, sizeof (signature)) != 0)
        fail (HrtfSet::Problem::notSofa, "Not a SOFA file (no HDF5 signature): " + path);

    int error = 0;
    MysofaPointer hrtf (mysofa_load (path.c_str(), &error), &mysofa_free);

    if (hrtf == nullptr || error != MYSOFA_OK)
        fail (HrtfSet::Problem::damaged,
              "The SOFA file is damaged or not a SOFA file (libmysofa error " + std::to_string (error) + "): " + path);

    return hrtf;
}

void checkLayout (const MYSOFA_HRTF& hrtf, const std::string& path)
{
    const auto dataType = attribute (hrtf.attributes, "DataType");

    if (dataType != "FIR")
        fail (HrtfSet::Problem::unsupported,
              "The SOFA file holds \"" + dataType + "\" data, not head-related impulse responses (FIR): " + path);

    if (hrtf.R == 1)
        fail (HrtfSet::Problem::oneReceiver, "The SOFA file has one receiver; two ears are needed: " + path);

    if (hrtf.R != 2 || hrtf.E != 1 || hrtf.C != 3)
        fail (HrtfSet::Problem::unsupported,
              "The SOFA file has " + std::to_string (hrtf.R) + " receivers and " + std::to_string (hrtf.E)
                  + " emitters; one source and two ears are needed: " + path);

    if (hrtf.M == 0 || hrtf.N == 0)
        fail (HrtfSet::Problem::noUsableDirections, "The SOFA file has no measurements: " + path);

    if (hrtf.N > maximumTaps || hrtf.M > maximumMeasurements)
        fail (HrtfSet::Problem::unsupported,
              "The SOFA file has " + std::to_string (hrtf.M) + " measurements of " + std::to_string (hrtf.N)
                  + " samples; at most " + std::to_string (maximumMeasurements) + " of " + std::to_string (maximumTaps)
                  + " are read: " + path);

    const auto expectedData = (unsigned) ((size_t) hrtf.M * hrtf.R * hrtf.N);

    if (hrtf.DataIR.values == nullptr || hrtf.DataIR.elements != expectedData || hrtf.SourcePosition.values == nullptr
        || hrtf.SourcePosition.elements != hrtf.M * hrtf.C || hrtf.DataSamplingRate.values == nullptr
        || hrtf.DataSamplingRate.elements < 1)
        fail (HrtfSet::Problem::damaged, "The SOFA file's arrays do not match its dimensions: " + path);

    const double rate = hrtf.DataSamplingRate.values[0];

    if (! (rate >= lowestSampleRate && rate <= highestSampleRate))
        fail (HrtfSet::Problem::unsupported,
              "The SOFA file's sampling rate (" + std::to_string (rate) + " Hz) is out of range: " + path);
}

/** Data.Delay of a measurement and ear in samples: none, one per receiver, or per measurement. */
double dataDelay (const MYSOFA_HRTF& hrtf, unsigned measurement, int ear)
{
    const auto& delay = hrtf.DataDelay;

    if (delay.values == nullptr)
        return 0.0;

    double value = 0.0;

    if (delay.elements == hrtf.R)
        value = delay.values[ear];
    else if (delay.elements == (unsigned) ((size_t) hrtf.M * hrtf.R))
        value = delay.values[(size_t) measurement * hrtf.R + (size_t) ear];

    return std::isfinite (value) ? value : 0.0;
}
} // namespace

HrtfSet::HrtfSet (const std::string& sofaPath, const Settings& settingsToUse)
    : settings (settingsToUse)
{
    load (sofaPath);
    buildRings();
    equalise();
    keepMeasuredItd();
}

void HrtfSet::load (const std::string& sofaPath)
{
    const auto hrtf = readSofa (sofaPath);
    checkLayout (*hrtf, sofaPath);
    mysofa_tospherical (hrtf.get());

    sourceRate = hrtf->DataSamplingRate.values[0];
    sourceTaps = (int) hrtf->N;
    gridSize = std::max (minimumGridSize, nextPowerOfTwo (sourceTaps * 4));
    binHz = sourceRate / gridSize;

    const Fft fft (gridSize);
    const int half = gridSize / 2;

    for (unsigned int m = 0; m < hrtf->M; ++m)
    {
        Measurement measurement;
        measurement.azimuth = wrapAzimuth (hrtf->SourcePosition.values[3 * m]);
        measurement.elevation = hrtf->SourcePosition.values[3 * m + 1];
        const float* pair = hrtf->DataIR.values + (size_t) m * 2 * hrtf->N;

        if (! std::isfinite (measurement.azimuth) || ! (std::abs (measurement.elevation) <= 90.0)
            || ! allFinite (pair, 2 * (size_t) hrtf->N))
            continue;

        std::array<ComplexVector, 2> spectra;
        bool silent = false;

        for (int ear = 0; ear < 2; ++ear)
        {
            const float* taps = pair + (size_t) ear * hrtf->N;
            const std::vector<double> response (taps, taps + hrtf->N);
            spectra[(size_t) ear] = fft.forwardRealHalf (response.data(), (int) response.size());
            const auto& spectrum = spectra[(size_t) ear];

            auto& power = measurement.rawPower[(size_t) ear];
            power.resize ((size_t) half + 1);
            double loudest = 0.0;

            for (int k = 0; k <= half; ++k)
            {
                power[(size_t) k] = std::max (std::norm (spectrum[(size_t) k]), minimumPower);
                loudest = std::max (loudest, power[(size_t) k]);
            }

            silent = silent || loudest <= minimumPower;
            measurement.delaySeconds[(size_t) ear] =
                (excessPhaseDelay (fft, spectrum) + dataDelay (*hrtf, m, ear)) / sourceRate;
        }

        if (silent)
            continue;

        measurement.measuredItdSeconds =
            InterauralTime::fromSpectra (spectra[0].data(), spectra[1].data(), half + 1, binHz)
            + (dataDelay (*hrtf, m, 1) - dataDelay (*hrtf, m, 0)) / sourceRate;
        measurements.push_back (std::move (measurement));
    }

    if (measurements.empty())
        fail (Problem::noUsableDirections,
              "The SOFA file has no usable measurement (all silent or invalid): " + sofaPath);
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

        if (rings.empty() || std::abs (rings.back().elevation - elevation) > ringTolerance)
            rings.push_back ({ elevation, {} });

        rings.back().indices.push_back (index);
    }

    ringGrid = rings.size() * minimumMeasurementsPerRing <= measurements.size();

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
                power[(size_t) k] +=
                    measurement.solidAngleWeight * 0.5 * measurement.rawPower[(size_t) ear][(size_t) k];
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

        diffuseFieldDb[(size_t) k] = 10.0 * std::log10 (std::max (sum / (hi - lo + 1), 1.0e-30));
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

    reference /= std::max (count, 1);
    equaliserDb.resize ((size_t) bins);

    for (int k = 0; k < bins; ++k)
        equaliserDb[(size_t) k] = std::min (-diffuseFieldDb[(size_t) k], reference + settings.maxBoostDb);

    std::vector<double> blend ((size_t) bins);

    for (int k = 0; k < bins; ++k)
        blend[(size_t) k] = raisedCosineLogBlend (k * binHz, settings.lowBlendStartHz, settings.lowBlendEndHz);

    for (auto& measurement : measurements)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            auto& processed = measurement.processedDb[(size_t) ear];
            processed.resize ((size_t) bins);

            for (int k = 0; k < bins; ++k)
                processed[(size_t) k] = blend[(size_t) k]
                    * (10.0 * std::log10 (measurement.rawPower[(size_t) ear][(size_t) k]) + equaliserDb[(size_t) k]);

            measurement.delaySeconds[(size_t) ear] -= centreDelaySeconds;
            measurement.rawPower[(size_t) ear] = {};
        }
    }
}

void HrtfSet::keepMeasuredItd()
{
    const Fft fft (gridSize);
    const int bins = gridSize / 2 + 1;
    std::vector<double> logMagnitude ((size_t) bins);

    for (auto& measurement : measurements)
    {
        std::array<ComplexVector, 2> minimumPhase;

        for (int ear = 0; ear < 2; ++ear)
        {
            for (int k = 0; k < bins; ++k)
                logMagnitude[(size_t) k] = measurement.processedDb[(size_t) ear][(size_t) k] * dbToNeper;

            minimumPhase[(size_t) ear] = fft.minimumPhaseHalf (logMagnitude);
        }

        const double minimumPhaseItd =
            InterauralTime::fromSpectra (minimumPhase[0].data(), minimumPhase[1].data(), bins, binHz);
        auto& delays = measurement.delaySeconds;
        const double mean = 0.5 * (delays[0] + delays[1]);
        const double difference = measurement.measuredItdSeconds - minimumPhaseItd;
        delays[0] = mean - 0.5 * difference;
        delays[1] = mean + 0.5 * difference;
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

void HrtfSet::interpolateScattered (double azimuth, double elevation, std::vector<std::pair<int, double>>& out) const
{
    std::vector<std::pair<double, int>> nearest;

    for (size_t i = 0; i < measurements.size(); ++i)
        nearest.emplace_back (angleBetween (azimuth, elevation, measurements[i].azimuth, measurements[i].elevation),
                              (int) i);

    const auto count = std::min ((size_t) scatteredNeighbours, nearest.size());
    std::partial_sort (nearest.begin(), nearest.begin() + (long) count, nearest.end());

    if (nearest.front().first < 1.0e-9)
    {
        out.emplace_back (nearest.front().second, 1.0);
        return;
    }

    double total = 0.0;

    for (size_t i = 0; i < count; ++i)
        total += 1.0 / nearest[i].first;

    for (size_t i = 0; i < count; ++i)
        out.emplace_back (nearest[i].second, 1.0 / nearest[i].first / total);
}

std::vector<std::pair<int, double>> HrtfSet::weightsFor (double azimuthDegrees, double elevationDegrees) const
{
    const double azimuth = wrapAzimuth (azimuthDegrees);
    std::vector<std::pair<int, double>> weights;

    if (ringGrid)
    {
        const double elevation = std::clamp (elevationDegrees, rings.front().elevation, rings.back().elevation);
        size_t upper = 0;

        while (upper + 1 < rings.size() && rings[upper].elevation < elevation)
            ++upper;

        const size_t lower = upper > 0 ? upper - 1 : 0;
        const double span = rings[upper].elevation - rings[lower].elevation;
        const double t = span > 0.0 ? (elevation - rings[lower].elevation) / span : 1.0;

        interpolateRing (rings[lower], azimuth, 1.0 - t, weights);
        interpolateRing (rings[upper], azimuth, t, weights);
    }
    else
    {
        interpolateScattered (azimuth, std::clamp (elevationDegrees, -90.0, 90.0), weights);
    }

    return weights;
}

double HrtfSet::getMeasuredItd (double azimuthDegrees, double elevationDegrees) const
{
    double itd = 0.0;

    for (const auto& [index, w] : weightsFor (azimuthDegrees, elevationDegrees))
        itd += w * measurements[(size_t) index].measuredItdSeconds;

    return itd;
}

HrtfSet::Direction HrtfSet::getDirection (double azimuthDegrees, double elevationDegrees) const
{
    const auto weights = weightsFor (azimuthDegrees, elevationDegrees);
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
