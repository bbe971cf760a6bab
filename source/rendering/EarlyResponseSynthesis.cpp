/*
 * Builds, for each loudspeaker with a direction, the room's image-source paths with their wall
 * filters, and renders them through the head-related set into a time response for any head
 * orientation. The constructor precomputes the window, the path-FFT-to-HRTF bin map and each
 * speaker's paths, then calls designMatch, which renders the speaker straight ahead, fits a common
 * matching filter and per-ear delays against the windowed stored response, and stores the matched
 * straight-ahead render. render and renderChange output a turned render minus that stored one, so
 * straight ahead gives zero. The PathCache methods split the same work into a direct stage and
 * per-speaker reflection stages; renderChange fills any part still missing with the straight-ahead
 * render.
 */
#include "EarlyResponseSynthesis.h"

#include "Biquad.h"
#include "ResponseKeys.h"
#include "RoomResponseRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace korvane
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Multiplying a dB value by this gives the natural-log magnitude that minimumPhaseHalf is given.
constexpr double dbToNeper = 0.11512925464970229; // ln (10) / 20
constexpr double degreesPerRadian = 180.0 / pi;

/** The path FFT spans this long at any rate (the head-related responses' minimum-phase parts and the walls'
    octave-band filters are much shorter). */
constexpr double pathFftSeconds = 0.02;

/** Samples kept before each path's arrival, in seconds (RoomResponseRenderer keeps 32 samples at 192 kHz). */
constexpr double pathPreRollSeconds = 32.0 / 192000.0;

/** The matching filter: least squares with this much of the mean power added (keeps bins the render hardly
    reaches from being boosted), and kept within a quarter of its FFT either side of time zero. */
constexpr double matchRegularisation = 1.0e-3;

/** The per-ear delay fit: lags within a sample either way, in 64ths of a sample. */
constexpr int fitStepsPerSample = 64;
// Equal to fitStepsPerSample, so the search in fitEarDelays runs from -64 to +64 steps: 129 lags,
// one sample either way.
constexpr int fitSteps = fitStepsPerSample;

/** The late part starts at the mixing time; the paths are rendered this much past the window's end so that the
    last ones' filters are complete where the window still passes them. */
constexpr double renderMarginSeconds = 0.004;

double toDegrees (double radians)
{
    return radians * degreesPerRadian;
}

std::array<double, 3> unitVector (const Vec3& v)
{
    const double norm = std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector gives a division by zero here; image sources and the listener are assumed not
    // to coincide.
    return { v.x / norm, v.y / norm, v.z / norm };
}
} // namespace

// Throws before any allocation of paths when the HRTF is null, the two lists differ in size, or a
// setting is non-positive; the negated comparisons also reject NaN rates and times.
EarlyResponseSynthesis::EarlyResponseSynthesis (std::shared_ptr<const HrtfSet> hrtfToUse,
                                                const RoomModel& room,
                                                const Loudspeakers& loudspeakers,
                                                const std::vector<std::array<const float*, 2>>& references,
                                                int referenceLength,
                                                const Settings& settingsToUse)
    : hrtf (std::move (hrtfToUse))
    , settings (settingsToUse)
{
    if (hrtf == nullptr || loudspeakers.size() != references.size() || referenceLength < 1
        || ! (settings.sampleRate > 0.0) || ! (settings.mixingSeconds > 0.0) || ! (settings.fadeSeconds > 0.0)
        || settings.maxReflectionOrder < 0)
        throw std::invalid_argument ("EarlyResponseSynthesis: invalid arguments");

    // Default-constructed renderer settings supply the head-centre frame and its own rate, so
    // headCentreSeconds does not depend on the host rate.
    const RoomResponseRenderer::Settings renderDefaults;
    const double rate = settings.sampleRate;
    headCentreSeconds = renderDefaults.headCentreFrame / renderDefaults.sampleRate;

    const double windowEndSeconds = headCentreSeconds + settings.mixingSeconds + settings.fadeSeconds;
    // renderLength adds the margin in samples, e.g. 0.004 s at 48 kHz is 192 taps beyond length.
    length = getLengthFor (settings);
    renderLength = length + (int) std::ceil (renderMarginSeconds * rate);
    // At 48 kHz, 0.02 s is 960 samples, so the path FFT is 1024; the pre-roll is 32 / 192000 *
    // 48000 = 8 samples, at least 1 at low rates.
    pathFftSize = nextPowerOfTwo ((int) std::ceil (pathFftSeconds * rate));
    pathPreRoll = std::max (1, (int) std::round (pathPreRollSeconds * rate));
    pathFft = std::make_unique<Fft> (pathFftSize);
    // At least twice renderLength, so renderLength is at most half the FFT; the match filter's
    // anticausal taps (within a quarter of the FFT) then wrap into the buffer's last quarter,
    // beyond length, and applyMatch's resize drops them.
    matchFft = std::make_unique<Fft> (nextPowerOfTwo (2 * renderLength));

    // The window: 1 to the mixing time after the direct sound, then a raised-cosine fall.
    window.resize ((size_t) length);
    const double fadeStart = (headCentreSeconds + settings.mixingSeconds) * rate;
    const double fadeLength = settings.fadeSeconds * rate;

    for (int i = 0; i < length; ++i)
    {
        // t is 0 before fadeStart and 1 after the fade, so the window is 1, then a raised cosine,
        // then 0; e.g. at 48 kHz the fade is 240 samples and 120 samples into it t = 0.5 gives
        // 0.5.
        const double t = std::clamp ((i - fadeStart) / fadeLength, 0.0, 1.0);
        window[(size_t) i] = 0.5 + 0.5 * std::cos (pi * t);
    }

    // Where each bin of the path FFT lies on the head-related set's frequency grid, and the band limit the
    // stored responses have.
    const int pathBins = pathFftSize / 2 + 1;
    pathHrtfIndex.resize ((size_t) pathBins);
    pathHrtfFraction.resize ((size_t) pathBins);
    std::vector<double> bandLimitDb ((size_t) pathBins);

    for (int k = 0; k < pathBins; ++k)
    {
        const double f = k * rate / pathFftSize;
        // Fractional position on the HRTF grid: index is the lower grid bin and fraction the
        // weight of the next one, used for linear interpolation in renderPathRange.
        const double onGrid = f / hrtf->getBinHz();
        pathHrtfIndex[(size_t) k] = (int) onGrid;
        pathHrtfFraction[(size_t) k] = onGrid - std::floor (onGrid);

        if (f > renderDefaults.bandLimitEndHz)
            bandLimitDb[(size_t) k] = -100.0;
        else if (f > renderDefaults.bandLimitStartHz)
        {
            const double t = (f - renderDefaults.bandLimitStartHz)
                / (renderDefaults.bandLimitEndHz - renderDefaults.bandLimitStartHz);
            // A raised cosine in amplitude, converted to dB; clamping at 1e-5 bounds the log at
            // -100 dB, the same floor used above the end of the band.
            bandLimitDb[(size_t) k] =
                std::max (-100.0, 20.0 * std::log10 (std::max (0.5 + 0.5 * std::cos (pi * t), 1.0e-5)));
        }
    }

    // The paths of each loudspeaker that arrive before the window has closed, with their walls' filters.
    const double lastArrival = windowEndSeconds - headCentreSeconds + renderMarginSeconds;
    speakers.resize (loudspeakers.size());

    for (size_t s = 0; s < loudspeakers.size(); ++s)
    {
        auto& speaker = speakers[s];
        speaker.tracked = loudspeakers[s].has_value();

        if (! speaker.tracked)
            continue;

        const Vec3 position = room.speakerPosition (loudspeakers[s]->azimuth, loudspeakers[s]->elevation);
        const Vec3 listener = room.getListener();

        for (const auto& image : room.imageSources (position, settings.maxReflectionOrder))
        {
            // Arrival relative to the direct sound, using the direct distance as the reference;
            // image sources arriving after the window (plus margin) are never rendered.
            const double extra = (image.distance - room.getSpeakerDistance()) / room.getSpeedOfSound();

            if (extra > lastArrival)
                continue;

            Path path;
            path.roomDirection = unitVector (
                { image.position.x - listener.x, image.position.y - listener.y, image.position.z - listener.z });
            path.extraSeconds = extra;
            std::array<double, numOctaveBands> bandDb{};

            for (int b = 0; b < numOctaveBands; ++b)
                bandDb[(size_t) b] = room.pathGainDb (image, b);

            path.wallDb.resize ((size_t) pathBins);

            for (int k = 0; k < pathBins; ++k)
                path.wallDb[(size_t) k] =
                    interpolateOctaveDb (bandDb, std::max (k * rate / pathFftSize, 1.0)) + bandLimitDb[(size_t) k];

            speaker.paths.push_back (std::move (path));
        }

        for (int ear = 0; ear < 2; ++ear)
        {
            auto& early = speaker.referenceEarly[(size_t) ear];
            early.assign ((size_t) length, 0.0);

            // Only the first min(length, referenceLength) taps are copied, so a short reference
            // leaves the rest of the early part zero.
            for (int i = 0; i < std::min (length, referenceLength); ++i)
                early[(size_t) i] = window[(size_t) i] * references[s][(size_t) ear][i];
        }

        // Must come after the paths and referenceEarly are filled: designMatch renders those paths
        // and fits them against referenceEarly.
        designMatch (speaker);
    }
}

EarlyResponseSynthesis::~EarlyResponseSynthesis() = default;

EarlyResponseSynthesis::Loudspeakers EarlyResponseSynthesis::loudspeakersOf (const std::vector<std::string>& keys)
{
    Loudspeakers result;

    for (const auto& name : keys)
    {
        const auto* key = findResponseKey (name);

        if (key == nullptr)
            throw std::invalid_argument ("EarlyResponseSynthesis: no response \"" + name + "\"");

        if (key->kind == ResponseKey::Kind::lowFrequency)
            result.push_back (std::nullopt);
        else
            result.push_back (HeadOrientation::Direction{ key->azimuth, key->elevation });
    }

    return result;
}

int EarlyResponseSynthesis::getLengthFor (const Settings& settings)
{
    const RoomResponseRenderer::Settings renderDefaults;
    const double windowEndSeconds =
        renderDefaults.headCentreFrame / renderDefaults.sampleRate + settings.mixingSeconds + settings.fadeSeconds;
    // Rounds the window end up to whole granules, e.g. a 1444.8-sample window end becomes ceil
    // (22.575) * 64 = 1472 taps.
    return (int) std::ceil (windowEndSeconds * settings.sampleRate / lengthGranule) * lengthGranule;
}

std::array<std::vector<double>, 2> EarlyResponseSynthesis::renderPathRange (const Speaker& speaker,
                                                                            const HeadOrientation& head,
                                                                            size_t firstPath,
                                                                            size_t endPath) const
{
    std::array<std::vector<double>, 2> out;
    out[0].assign ((size_t) renderLength, 0.0);
    out[1].assign ((size_t) renderLength, 0.0);

    const int half = pathFftSize / 2;
    std::vector<double> logMagnitude ((size_t) half + 1);

    for (size_t p = firstPath; p < std::min (endPath, speaker.paths.size()); ++p)
    {
        const auto& path = speaker.paths[p];
        const auto v = head.toHeadFrame (path.roomDirection);
        // The direction is re-expressed in the head frame each call, so the same room paths give
        // different HRTF lookups as the head turns.
        const double azimuth = toDegrees (std::atan2 (v[1], v[0]));
        // Clamping keeps asin defined when rounding pushes the component just past ±1.
        const double elevation = toDegrees (std::asin (std::clamp (v[2], -1.0, 1.0)));
        const auto direction = hrtf->getDirection (azimuth, elevation);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& earDb = direction.magnitudeDb[(size_t) ear];
            const int lastBin = (int) earDb.size() - 1;

            for (int k = 0; k <= half; ++k)
            {
                const int index = pathHrtfIndex[(size_t) k];
                const double fraction = pathHrtfFraction[(size_t) k];
                // Bins past the HRTF grid's last bin reuse its value; the others blend the two
                // neighbouring grid bins linearly in dB.
                const double hrtfDb = index >= lastBin
                    ? earDb[(size_t) lastBin]
                    : (1.0 - fraction) * earDb[(size_t) index] + fraction * earDb[(size_t) index + 1];
                // The -200 dB floor keeps the log magnitude finite where HRTF plus wall gain fall
                // very low.
                logMagnitude[(size_t) k] = std::max (hrtfDb + path.wallDb[(size_t) k], -200.0) * dbToNeper;
            }

            const double arrival =
                (headCentreSeconds + path.extraSeconds + direction.delaySeconds[(size_t) ear]) * settings.sampleRate;
            const double whole = std::floor (arrival);
            const auto response =
                pathFft->inverseReal (pathFft->minimumPhaseHalf (logMagnitude, arrival - whole + pathPreRoll));
            const int start = (int) whole - pathPreRoll;
            auto& target = out[(size_t) ear];

            for (int i = 0; i < pathFftSize; ++i)
            {
                const int index = start + i;

                // Taps before zero or past renderLength are dropped rather than wrapped.
                if (index >= 0 && index < renderLength)
                    target[(size_t) index] += response[(size_t) i];
            }
        }
    }

    const RoomResponseRenderer::Settings renderDefaults;
    // The high-pass and all path sums are linear, so rendering direct and reflections separately
    // and adding them, as renderChange does, matches one full render up to rounding.
    const auto highPass = Biquad::highPass (settings.sampleRate, renderDefaults.speakerHighPassHz, std::sqrt (0.5));

    for (auto& ear : out)
        highPass.process (ear);

    return out;
}

void EarlyResponseSynthesis::designMatch (Speaker& speaker) const
{
    // The default orientation is taken as straight ahead; the whole match is designed from this
    // single render.
    const auto ahead = renderPathRange (speaker, HeadOrientation(), 0, speaker.paths.size());
    const int size = matchFft->getSize();
    const int half = size / 2;

    std::array<ComplexVector, 2> reference;

    // The reference is the windowed stored early part, zero-padded by the transform to the match
    // FFT size.
    for (size_t ear = 0; ear < 2; ++ear)
        reference[ear] = matchFft->forwardRealHalf (speaker.referenceEarly[ear].data(), length);

    // Twice: the second time with the ears of the render aligned as the first filter shows them to be.
    speaker.match.assign ((size_t) half + 1, 1.0);
    EarDelays delays{};

    // The first pass uses zero ear delays; the second re-renders with the delays the first pass
    // fitted, and fitEarDelays then refines from those, so each ear moves at most one sample per
    // pass.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::array<ComplexVector, 2> rendered;
        double meanPower = 0.0;

        for (size_t ear = 0; ear < 2; ++ear)
        {
            rendered[ear] = matchFft->forwardRealHalf (ahead[ear].data(), renderLength);
            delay (rendered[ear], delays[ear]);

            for (const auto& bin : rendered[ear])
                meanPower += std::norm (bin);
        }

        // The mean is over bins of both ears summed, so the regularisation scales with the
        // render's overall level.
        meanPower /= (double) (half + 1);
        ComplexVector match ((size_t) half + 1);

        for (size_t k = 0; k < match.size(); ++k)
        {
            const auto cross =
                reference[0][k] * std::conj (rendered[0][k]) + reference[1][k] * std::conj (rendered[1][k]);
            const double power = std::norm (rendered[0][k]) + std::norm (rendered[1][k]);
            // One filter serves both ears: the least-squares solution sums each ear's
            // cross-spectrum and power, so neither ear gets its own equalisation.
            match[k] = cross / (power + matchRegularisation * meanPower);
        }

        // Keep the filter short: a quarter of the FFT either side of time zero, with raised-cosine edges.
        auto taps = matchFft->inverseReal (match);
        const int keep = size / 4;
        const int flat = size / 8;

        for (int i = 0; i < size; ++i)
        {
            const int distance = std::min (i, size - i);
            // Circular distance from time zero: taps within size/8 are kept, fall by raised cosine
            // to zero at size/4, and are zeroed beyond; e.g. size 4096 at distance 768 gives t =
            // 0.5, weight 0.5.
            const double t = std::clamp ((double) (distance - flat) / (double) (keep - flat), 0.0, 1.0);
            taps[(size_t) i] *= 0.5 + 0.5 * std::cos (pi * t);
        }

        speaker.match = matchFft->forwardRealHalf (taps.data(), size);
        // Delays are fitted against the filter just designed, so the two steps alternate rather
        // than being solved jointly.
        delays = fitEarDelays (speaker, ahead, delays, reference);
    }

    speaker.earDelays = delays;

    // Uses the same applyMatch path as renderTurned, so a straight-ahead render later reproduces
    // matchedAhead and the change is zero.
    speaker.matchedAhead = applyMatch (speaker, ahead, delays);

    double residual = 0.0, energy = 0.0;

    for (size_t ear = 0; ear < 2; ++ear)
        for (int i = 0; i < length; ++i)
        {
            const double stored = speaker.referenceEarly[ear][(size_t) i];
            const double difference = stored - speaker.matchedAhead[ear][(size_t) i];
            residual += difference * difference;
            energy += stored * stored;
        }

    // The floors avoid log of zero or division by zero; e.g. residual 0.01 against energy 1 gives
    // -20 dB.
    speaker.residualDb = 10.0 * std::log10 (std::max (residual, 1.0e-300) / std::max (energy, 1.0e-300));
}

void EarlyResponseSynthesis::delay (ComplexVector& spectrum, double seconds) const
{
    if (seconds == 0.0)
        return;

    // A linear phase of -2πk·d/N per bin with d = seconds × rate samples is a circular delay of d
    // samples; e.g. seconds = 1 / rate shifts by one sample.
    const double step = -2.0 * pi * seconds * settings.sampleRate / matchFft->getSize();

    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] *= std::polar (1.0, step * (double) k);
}

EarlyResponseSynthesis::EarDelays
    EarlyResponseSynthesis::fitEarDelays (const Speaker& speaker,
                                          const std::array<std::vector<double>, 2>& ahead,
                                          const EarDelays& current,
                                          const std::array<ComplexVector, 2>& reference) const
{
    // Per ear, the delay (within a sample either way, to 1/64 sample) that best aligns the matched render with the
    // stored early part: the stored responses' ears were moved by fractions of a sample that a filter common to
    // both ears cannot take over.
    EarDelays delays = current;
    const double rate = settings.sampleRate;
    const int size = matchFft->getSize();

    for (size_t ear = 0; ear < 2; ++ear)
    {
        auto matched = matchFft->forwardRealHalf (ahead[ear].data(), renderLength);
        delay (matched, current[ear]);
        std::vector<std::complex<double>> cross (matched.size());

        for (size_t k = 0; k < matched.size(); ++k)
            cross[k] = reference[ear][k] * std::conj (matched[k] * speaker.match[k]);

        double bestLag = 0.0, best = -1.0e300;

        for (int step = -fitSteps; step <= fitSteps; ++step)
        {
            const double lag = (double) step / fitStepsPerSample;
            double value = 0.0;

            for (size_t k = 0; k < cross.size(); ++k)
                value += (cross[k] * std::polar (1.0, 2.0 * pi * lag * (double) k / size)).real();

            // Strict comparison keeps the first lag of a tie, so equal values favour the more
            // negative lag.
            if (value > best)
                best = value, bestLag = lag;
        }

        // The best lag is added in seconds to the delay this pass started from.
        delays[ear] = current[ear] + bestLag / rate;
    }

    return delays;
}

std::array<std::vector<double>, 2> EarlyResponseSynthesis::applyMatch (const Speaker& speaker,
                                                                       const std::array<std::vector<double>, 2>& paths,
                                                                       const EarDelays& delays) const
{
    std::array<std::vector<double>, 2> out;

    for (size_t ear = 0; ear < 2; ++ear)
    {
        auto spectrum = matchFft->forwardRealHalf (paths[ear].data(), (int) paths[ear].size());
        delay (spectrum, delays[ear]);

        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= speaker.match[k];

        auto filtered = matchFft->inverseReal (spectrum);
        // Keeps only the first length taps; the taps beyond, including the filter's wrapped
        // anticausal part, are discarded before the window is applied.
        filtered.resize ((size_t) length);

        for (int i = 0; i < length; ++i)
            filtered[(size_t) i] *= window[(size_t) i];

        out[ear] = std::move (filtered);
    }

    return out;
}

std::array<std::vector<double>, 2> EarlyResponseSynthesis::renderTurned (const Speaker& speaker,
                                                                         const HeadOrientation& head) const
{
    return applyMatch (speaker, renderPathRange (speaker, head, 0, speaker.paths.size()), speaker.earDelays);
}

std::array<std::vector<double>, 2> EarlyResponseSynthesis::renderEarlyPart (int loudspeaker,
                                                                            const HeadOrientation& head) const
{
    const auto& speaker = speakers.at ((size_t) loudspeaker);

    if (! speaker.tracked)
        return speaker.referenceEarly;

    return renderTurned (speaker, head);
}

const std::array<std::vector<double>, 2>& EarlyResponseSynthesis::getReferenceEarlyPart (int loudspeaker) const
{
    return speakers.at ((size_t) loudspeaker).referenceEarly;
}

double EarlyResponseSynthesis::getMatchResidualDb (int loudspeaker) const
{
    const auto& speaker = speakers.at ((size_t) loudspeaker);
    // -inf marks loudspeakers that had no match designed, whose residualDb keeps its default.
    return speaker.tracked ? speaker.residualDb : -std::numeric_limits<double>::infinity();
}

void EarlyResponseSynthesis::render (const HeadOrientation& head,
                                     std::vector<std::array<std::vector<float>, 2>>& out) const
{
    out.resize (speakers.size());

    for (size_t s = 0; s < speakers.size(); ++s)
    {
        const auto& speaker = speakers[s];

        // Every loudspeaker gets zeroed output of length taps first, so untracked ones come out as
        // all-zero changes.
        for (auto& ear : out[s])
            ear.assign ((size_t) length, 0.0f);

        if (! speaker.tracked)
            continue;

        const auto early = renderTurned (speaker, head);

        for (size_t ear = 0; ear < 2; ++ear)
            for (int i = 0; i < length; ++i)
                out[s][ear][(size_t) i] = (float) (early[ear][(size_t) i] - speaker.matchedAhead[ear][(size_t) i]);
    }
}

namespace
{
/** The image sources come sorted by distance: the direct sound is the first path, the reflections the others. */
constexpr size_t directPaths = 1;
} // namespace

void EarlyResponseSynthesis::renderPaths (const HeadOrientation& head, PathCache& cache) const
{
    renderDirect (head, cache);

    for (int s = 0; s < getNumLoudspeakers(); ++s)
        renderReflections (s, head, cache);
}

void EarlyResponseSynthesis::renderDirect (const HeadOrientation& head, PathCache& cache) const
{
    cache.direct.resize (speakers.size());
    cache.reflections.resize (speakers.size());

    for (size_t s = 0; s < speakers.size(); ++s)
        if (speakers[s].tracked)
            cache.direct[s] = renderPathRange (speakers[s], head, 0, directPaths);
}

void EarlyResponseSynthesis::renderReflections (int loudspeaker, const HeadOrientation& head, PathCache& cache) const
{
    // Both vectors are resized in either stage so that reflections can be rendered before or
    // without the direct stage.
    cache.direct.resize (speakers.size());
    cache.reflections.resize (speakers.size());
    const auto& speaker = speakers.at ((size_t) loudspeaker);

    if (speaker.tracked)
        cache.reflections[(size_t) loudspeaker] = renderPathRange (speaker, head, directPaths, speaker.paths.size());
}

void EarlyResponseSynthesis::renderChange (const PathCache& cache,
                                           std::vector<std::array<std::vector<float>, 2>>& out) const
{
    out.resize (speakers.size());
    std::array<std::vector<double>, 2> paths;

    for (size_t s = 0; s < speakers.size(); ++s)
    {
        const auto& speaker = speakers[s];

        for (auto& ear : out[s])
            ear.assign ((size_t) length, 0.0f);

        if (! speaker.tracked)
            continue;

        // A part not rendered yet is straight ahead's.
        const auto part = [&] (const std::vector<std::array<std::vector<double>, 2>>& parts, size_t first, size_t end)
        {
            // An empty entry (not yet rendered) is replaced by the straight-ahead render of that
            // range, which contributes no change; the lambda returns a copy either way.
            return s < parts.size() && ! parts[s][0].empty() ? parts[s]
                                                             : renderPathRange (speaker, HeadOrientation(), first, end);
        };

        const auto direct = part (cache.direct, 0, directPaths);
        const auto reflections = part (cache.reflections, directPaths, speaker.paths.size());

        for (size_t ear = 0; ear < 2; ++ear)
        {
            paths[ear].resize ((size_t) renderLength);

            for (int i = 0; i < renderLength; ++i)
                paths[ear][(size_t) i] = direct[ear][(size_t) i] + reflections[ear][(size_t) i];
        }

        const auto early = applyMatch (speaker, paths, speaker.earDelays);

        for (size_t ear = 0; ear < 2; ++ear)
            for (int i = 0; i < length; ++i)
                out[s][ear][(size_t) i] = (float) (early[ear][(size_t) i] - speaker.matchedAhead[ear][(size_t) i]);
    }
}

} // namespace korvane
