#include "RoomResponseRenderer.h"

#include "Biquad.h"
#include "NoiseSource.h"

#include <algorithm>
#include <cmath>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double dbToNeper = 0.11512925464970229; // ln (10) / 20
} // namespace

RoomResponseRenderer::RoomResponseRenderer (const HrtfSet& hrtfToUse,
                                            const RoomModel& roomToUse,
                                            const Settings& settingsToUse)
    : hrtf (hrtfToUse)
    , room (roomToUse)
    , settings (settingsToUse)
    , pathFft (settingsToUse.pathFftSize)
    , workFft (settingsToUse.workLength)
{
    const int pathBins = settings.pathFftSize / 2 + 1;
    const double pathBinHz = settings.sampleRate / settings.pathFftSize;
    pathHrtfPosition.resize ((size_t) pathBins);
    pathOctavePosition.resize ((size_t) pathBins);
    pathBandLimitDb.resize ((size_t) pathBins);

    for (int k = 0; k < pathBins; ++k)
    {
        const double f = k * pathBinHz;
        const double onGrid = f / hrtf.getBinHz();
        pathHrtfPosition[(size_t) k] = { (int) onGrid, onGrid - std::floor (onGrid) };

        const double onBands =
            std::clamp (std::log2 (std::max (f, 1.0) / octaveBandCentreHz (0)), 0.0, numOctaveBands - 1.0);
        const int band = std::min ((int) onBands, numOctaveBands - 2);
        pathOctavePosition[(size_t) k] = { band, onBands - band };
        pathBandLimitDb[(size_t) k] = bandLimitDb (f);
    }

    // Power-complementary octave bands: raised-cosine crossfades in log frequency between
    // neighbouring centres, so the squared weights add up to one at every frequency.
    const int workBins = settings.workLength / 2 + 1;
    const double workBinHz = settings.sampleRate / settings.workLength;
    tailBandWeights.resize ((size_t) workBins);
    tailMixAngle.resize ((size_t) workBins);

    for (int k = 0; k < workBins; ++k)
    {
        const double f = std::max (k * workBinHz, 1.0);
        const double position = std::log2 (f / octaveBandCentreHz (0));
        auto& w = tailBandWeights[(size_t) k];
        w.fill (0.0);

        if (position <= 0.0)
            w[0] = 1.0;
        else if (position >= numOctaveBands - 1)
            w[numOctaveBands - 1] = 1.0;
        else
        {
            const auto band = (size_t) position;
            const double t = position - (double) band;
            w[band] = std::cos (0.5 * pi * t);
            w[band + 1] = std::sin (0.5 * pi * t);
        }

        const double limit = std::pow (10.0, bandLimitDb (k * workBinHz) / 20.0);

        for (auto& x : w)
            x *= limit;

        tailMixAngle[(size_t) k] = 0.5 * std::acos (std::clamp (diffuseCoherence (k * workBinHz), -1.0, 1.0));
    }

    for (int b = 0; b < numOctaveBands; ++b)
        reverberationTimes[(size_t) b] = room.reverberationTime (b);
}

double RoomResponseRenderer::bandLimitDb (double frequencyHz) const
{
    if (frequencyHz <= settings.bandLimitStartHz)
        return 0.0;

    if (frequencyHz >= settings.bandLimitEndHz)
        return -100.0;

    const double t = (frequencyHz - settings.bandLimitStartHz) / (settings.bandLimitEndHz - settings.bandLimitStartHz);
    const double gain = 0.5 + 0.5 * std::cos (pi * t);
    return std::max (-100.0, 20.0 * std::log10 (std::max (gain, 1.0e-5)));
}

double RoomResponseRenderer::diffuseCoherence (double frequencyHz) const
{
    const double kd = 2.0 * pi * frequencyHz / room.getSpeedOfSound() * settings.headWidth;
    const double x = 2.2 * kd;
    const double sinc = x > 1.0e-9 ? std::sin (x) / x : 1.0;
    return sinc / std::sqrt (1.0 + std::pow (0.5 * kd, 4.0));
}

StereoSignal RoomResponseRenderer::render (double azimuthDegrees, double elevationDegrees, std::uint64_t seed) const
{
    return renderPaths (azimuthDegrees,
                        elevationDegrees,
                        settings.directSoundOnly ? 0 : settings.maxReflectionOrder,
                        seed);
}

StereoSignal RoomResponseRenderer::renderDirectSound (double azimuthDegrees, double elevationDegrees) const
{
    return renderPaths (azimuthDegrees, elevationDegrees, 0, 0);
}

StereoSignal RoomResponseRenderer::renderPaths (double azimuthDegrees,
                                                double elevationDegrees,
                                                int maxOrder,
                                                std::uint64_t seed) const
{
    StereoSignal out;
    out[0].assign ((size_t) settings.workLength, 0.0);
    out[1].assign ((size_t) settings.workLength, 0.0);

    const Vec3 speaker = room.speakerPosition (azimuthDegrees, elevationDegrees);

    for (const auto& image : room.imageSources (speaker, maxOrder))
        addPath (out, image);

    if (maxOrder > 0)
    {
        const double tailSeconds = (settings.tailEndFrame - settings.headCentreFrame) / settings.sampleRate
            + room.getSpeakerDistance() / room.getSpeedOfSound();
        addTail (out, room.higherOrderShare (speaker, maxOrder, shareBinSeconds, tailSeconds), seed);
    }

    const auto highPass = Biquad::highPass (settings.sampleRate, settings.speakerHighPassHz, std::sqrt (0.5));

    for (auto& ear : out)
        highPass.process (ear);

    return out;
}

void RoomResponseRenderer::addPath (StereoSignal& out, const RoomModel::ImageSource& image) const
{
    const Vec3 listener = room.getListener();
    const Vec3 v{ image.position.x - listener.x, image.position.y - listener.y, image.position.z - listener.z };
    const double azimuth = std::atan2 (v.y, v.x) * 180.0 / pi;
    const double elevation = std::asin (std::clamp (v.z / image.distance, -1.0, 1.0)) * 180.0 / pi;
    const auto direction = hrtf.getDirection (azimuth, elevation);

    std::array<double, numOctaveBands> bandDb{};

    for (int b = 0; b < numOctaveBands; ++b)
        bandDb[(size_t) b] = room.pathGainDb (image, b);

    const int n = settings.pathFftSize;
    const int half = n / 2;
    const double extraSeconds = (image.distance - room.getSpeakerDistance()) / room.getSpeedOfSound();
    std::vector<double> logMagnitude ((size_t) half + 1);

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& earDb = direction.magnitudeDb[(size_t) ear];
        const int lastHrtfBin = (int) earDb.size() - 1;

        for (int k = 0; k <= half; ++k)
        {
            const auto& onGrid = pathHrtfPosition[(size_t) k];
            const double hrtfDb = onGrid.index >= lastHrtfBin ? earDb[(size_t) lastHrtfBin]
                                                              : (1.0 - onGrid.fraction) * earDb[(size_t) onGrid.index]
                    + onGrid.fraction * earDb[(size_t) onGrid.index + 1];
            const auto& onBands = pathOctavePosition[(size_t) k];
            const double wallDb = (1.0 - onBands.fraction) * bandDb[(size_t) onBands.index]
                + onBands.fraction * bandDb[(size_t) onBands.index + 1];
            logMagnitude[(size_t) k] = std::max (hrtfDb + wallDb + pathBandLimitDb[(size_t) k], -200.0) * dbToNeper;
        }

        const double arrival =
            settings.headCentreFrame + (extraSeconds + direction.delaySeconds[(size_t) ear]) * settings.sampleRate;
        const double whole = std::floor (arrival);
        const auto response =
            pathFft.inverseReal (pathFft.minimumPhaseHalf (logMagnitude, arrival - whole + settings.pathPreRoll));
        const int start = (int) whole - settings.pathPreRoll;
        auto& target = out[(size_t) ear];

        for (int i = 0; i < n; ++i)
        {
            const int index = start + i;

            if (index >= 0 && index < settings.workLength)
                target[(size_t) index] += response[(size_t) i];
        }
    }
}

void RoomResponseRenderer::addTail (StereoSignal& out,
                                    const std::vector<double>& higherOrderShare,
                                    std::uint64_t seed) const
{
    const int n = settings.workLength;
    const int half = n / 2;
    const int tailEnd = std::min (settings.tailEndFrame, n);
    const double directSeconds = room.getSpeakerDistance() / room.getSpeedOfSound();
    const double decayPerSecondTimesT = -3.0 * std::log (10.0); // amplitude: e^(-6.9 t / T)

    // Amplitude envelope per band: the late energy density times the share of the image
    // sources that the early reflections do not render.
    std::vector<std::vector<double>> envelopes ((size_t) numOctaveBands, std::vector<double> ((size_t) tailEnd, 0.0));
    std::array<double, numOctaveBands> level{};

    for (int b = 0; b < numOctaveBands; ++b)
        level[(size_t) b] = room.lateEnergyDensity (b, 0.0);

    for (int i = 0; i < tailEnd; ++i)
    {
        const double t = (i - settings.headCentreFrame) / settings.sampleRate + directSeconds;

        if (t <= directSeconds)
            continue;

        const auto shareBin = (size_t) (t / shareBinSeconds);
        const double share = shareBin < higherOrderShare.size() ? higherOrderShare[shareBin] : 1.0;

        for (int b = 0; b < numOctaveBands; ++b)
            envelopes[(size_t) b][(size_t) i] = std::sqrt (level[(size_t) b] * share / settings.sampleRate)
                * std::exp (decayPerSecondTimesT * t / reverberationTimes[(size_t) b]);
    }

    std::array<ComplexVector, 2> tails;

    for (int ear = 0; ear < 2; ++ear)
    {
        NoiseSource noise (seed ^ (0x5DEECE66DULL * (std::uint64_t) (ear + 1)));
        std::vector<double> white ((size_t) tailEnd);

        for (auto& x : white)
            x = noise.nextGaussian();

        const auto whiteSpectrum = workFft.forwardRealHalf (white.data(), (int) white.size());
        std::vector<double> tail ((size_t) n, 0.0);
        ComplexVector bandSpectrum ((size_t) half + 1);

        for (int b = 0; b < numOctaveBands; ++b)
        {
            for (int k = 0; k <= half; ++k)
                bandSpectrum[(size_t) k] = whiteSpectrum[(size_t) k] * tailBandWeights[(size_t) k][(size_t) b];

            const auto bandSignal = workFft.inverseReal (bandSpectrum);
            const auto& envelope = envelopes[(size_t) b];

            for (int i = 0; i < tailEnd; ++i)
                tail[(size_t) i] += bandSignal[(size_t) i] * envelope[(size_t) i];
        }

        tails[(size_t) ear] = workFft.forwardRealHalf (tail.data(), (int) tail.size());
    }

    // Mix the two independent tails to the diffuse field's interaural coherence:
    // L = cos(phi) A + sin(phi) B, R = cos(phi) A - sin(phi) B has coherence cos (2 phi).
    ComplexVector left ((size_t) half + 1), right ((size_t) half + 1);

    for (int k = 0; k <= half; ++k)
    {
        const double phi = tailMixAngle[(size_t) k];
        const auto a = tails[0][(size_t) k];
        const auto b = tails[1][(size_t) k];
        left[(size_t) k] = std::cos (phi) * a + std::sin (phi) * b;
        right[(size_t) k] = std::cos (phi) * a - std::sin (phi) * b;
    }

    const auto leftSignal = workFft.inverseReal (left);
    const auto rightSignal = workFft.inverseReal (right);

    for (int i = 0; i < n; ++i)
    {
        out[0][(size_t) i] += leftSignal[(size_t) i];
        out[1][(size_t) i] += rightSignal[(size_t) i];
    }
}

} // namespace korvane
