#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace korvane
{

constexpr int numOctaveBands = 10;

/** Octave-band centre frequencies, 31.25 Hz to 16 kHz (nominally 31.5 Hz to 16 kHz). */
double octaveBandCentreHz (int band);

/** Interpolates per-octave dB values over log frequency (held beyond the outer bands). */
double interpolateOctaveDb (const std::array<double, numOctaveBands>& bandDb, double frequencyHz);

struct Vec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

/** A treated rectangular control room with the listener and loudspeakers in it.

    Axes: x points to the front (the listener faces +x), y to the listener's left, z up; the
    room spans [0, length] x [0, width] x [0, height]. Every loudspeaker stands at the same
    distance from the centre of the listener's head and is aimed at it.

    Surfaces carry random-incidence absorption coefficients per octave band, air absorbs as
    at 20 degrees C and 50 % relative humidity, and the loudspeakers have a directivity that
    narrows with frequency (amplitude pattern ((1 + cos theta) / 2)^p, directivity factor
    Q = 2p + 1).

    Threading: immutable once constructed; any thread may read it (not the audio thread: the
    image-source lists allocate).
*/
class RoomModel
{
public:
    enum Surface
    {
        rearWall = 0, // x = 0
        frontWall, // x = length
        rightWall, // y = 0
        leftWall, // y = width
        floorSurface, // z = 0
        ceiling, // z = height
        numSurfaces
    };

    struct ImageSource
    {
        Vec3 position;
        double distance = 0.0;
        double cosEmission = 1.0; // cosine of the angle off the loudspeaker's (mirrored) axis
        int order = 0;
        std::array<int, numSurfaces> hits{};
    };

    RoomModel();

    double getSpeedOfSound() const noexcept { return speedOfSound; }
    double getSpeakerDistance() const noexcept { return speakerDistance; }
    Vec3 getListener() const noexcept { return listener; }
    Vec3 getDimensions() const noexcept { return dimensions; }
    double getVolume() const noexcept;
    double getSurfaceArea() const noexcept;

    /** Loudspeaker position for a direction (degrees, SOFA convention). */
    Vec3 speakerPosition (double azimuthDegrees, double elevationDegrees) const;

    /** Image sources of a loudspeaker up to the given reflection order (order 0 is the
        direct path), sorted by distance. */
    std::vector<ImageSource> imageSources (const Vec3& speaker, int maxOrder) const;

    /** Share of the image sources arriving at propagation time t (seconds) whose order is
        above maxOrder, in bins of binSeconds up to maxSeconds. The late tail stands in for
        exactly these reflections. */
    std::vector<double>
        higherOrderShare (const Vec3& speaker, int maxOrder, double binSeconds, double maxSeconds) const;

    /** Amplitude of a path in dB for one octave band: distance, wall reflections, source
        directivity and air absorption. */
    double pathGainDb (const ImageSource& image, int band) const;

    /** Reverberation time (Eyring, with air absorption) per octave band. */
    double reverberationTime (int band) const;

    /** Energy of the late field arriving per second at propagation time t, for one octave
        band, relative to the direct path's energy at 1 m on the loudspeaker's axis, before
        the higher-order share is applied: 4 pi c / (V Q) exp (-13.8 t / T). */
    double lateEnergyDensity (int band, double t) const;

    double directivityFactor (int band) const;

    const std::array<double, numOctaveBands>& getAbsorption (Surface surface) const
    {
        return absorption[(size_t) surface];
    }
    double getAirAbsorption (int band) const { return airAbsorption[(size_t) band]; }

private:
    double speedOfSound = 343.0;
    double speakerDistance = 2.0;
    Vec3 dimensions{ 6.3, 5.1, 3.6 };
    Vec3 listener{ 3.45, 2.55, 1.3 };
    std::array<std::array<double, numOctaveBands>, numSurfaces> absorption{};
    std::array<double, numOctaveBands> airAbsorption{};
    std::array<double, numOctaveBands> directivityExponent{};
};

} // namespace korvane
