#include "RoomModel.h"

#include <algorithm>
#include <cmath>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;

double length (const Vec3& v)
{
    return std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
}

Vec3 minus (const Vec3& a, const Vec3& b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

double dot (const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

double octaveBandCentreHz (int band)
{
    return 1000.0 * std::pow (2.0, band - 5);
}

double interpolateOctaveDb (const std::array<double, numOctaveBands>& bandDb, double frequencyHz)
{
    const double position = std::log2 (std::max (frequencyHz, 1.0) / octaveBandCentreHz (0));

    if (position <= 0.0)
        return bandDb.front();

    if (position >= numOctaveBands - 1)
        return bandDb.back();

    const auto band = (size_t) position;
    const double t = position - (double) band;
    return (1.0 - t) * bandDb[band] + t * bandDb[band + 1];
}

RoomModel::RoomModel()
{
    // clang-format off
    //                              31.5    63   125   250   500    1k    2k    4k    8k   16k
    absorption[rearWall] =      { { 0.70, 0.75, 0.75, 0.70, 0.55, 0.42, 0.40, 0.40, 0.40, 0.40 } };
    absorption[frontWall] =     { { 0.70, 0.75, 0.85, 0.80, 0.70, 0.60, 0.55, 0.50, 0.50, 0.50 } };
    absorption[rightWall] =     { { 0.50, 0.50, 0.55, 0.50, 0.40, 0.33, 0.35, 0.35, 0.35, 0.35 } };
    absorption[leftWall] = absorption[rightWall];
    absorption[floorSurface] =  { { 0.10, 0.12, 0.15, 0.15, 0.15, 0.20, 0.25, 0.30, 0.30, 0.30 } };
    absorption[ceiling] =       { { 0.45, 0.45, 0.55, 0.60, 0.60, 0.55, 0.55, 0.50, 0.50, 0.50 } };
    // clang-format on

    // Energy attenuation per metre (20 degrees C, 50 % relative humidity).
    airAbsorption = { { 0.0, 0.0, 0.0001, 0.0003, 0.0006, 0.0011, 0.0024, 0.0068, 0.0222, 0.0700 } };

    // A two-way studio monitor: omnidirectional in the bass, about cardioid at 1 kHz,
    // narrower towards the top (directivity index ~10 dB at 16 kHz).
    directivityExponent = { { 0.0, 0.0, 0.1, 0.3, 0.7, 1.2, 2.0, 3.0, 3.5, 4.5 } };
}

double RoomModel::getVolume() const noexcept
{
    return dimensions.x * dimensions.y * dimensions.z;
}

double RoomModel::getSurfaceArea() const noexcept
{
    return 2.0 * (dimensions.x * dimensions.y + dimensions.x * dimensions.z + dimensions.y * dimensions.z);
}

Vec3 RoomModel::speakerPosition (double azimuthDegrees, double elevationDegrees) const
{
    const double az = azimuthDegrees * pi / 180.0;
    const double el = elevationDegrees * pi / 180.0;
    return { listener.x + speakerDistance * std::cos (el) * std::cos (az),
             listener.y + speakerDistance * std::cos (el) * std::sin (az),
             listener.z + speakerDistance * std::sin (el) };
}

namespace
{
template <typename Visitor>
void forEachImage (const Vec3& dimensions, const Vec3& speaker, int maxIndex, Visitor&& visit)
{
    const double size[3] = { dimensions.x, dimensions.y, dimensions.z };
    const double source[3] = { speaker.x, speaker.y, speaker.z };

    for (int qx = 0; qx < 2; ++qx)
        for (int qy = 0; qy < 2; ++qy)
            for (int qz = 0; qz < 2; ++qz)
                for (int mx = -maxIndex; mx <= maxIndex; ++mx)
                    for (int my = -maxIndex; my <= maxIndex; ++my)
                        for (int mz = -maxIndex; mz <= maxIndex; ++mz)
                        {
                            const int q[3] = { qx, qy, qz };
                            const int m[3] = { mx, my, mz };
                            double position[3];
                            std::array<int, RoomModel::numSurfaces> hits{};

                            for (int axis = 0; axis < 3; ++axis)
                            {
                                // Allen and Berkley: x' = (1 - 2q) x + 2 m L; the image has
                                // met the wall at 0 |m - q| times and the wall at L |m| times.
                                position[axis] = (1 - 2 * q[axis]) * source[axis] + 2.0 * m[axis] * size[axis];
                                hits[(size_t) (2 * axis)] = std::abs (m[axis] - q[axis]);
                                hits[(size_t) (2 * axis + 1)] = std::abs (m[axis]);
                            }

                            visit (Vec3{ position[0], position[1], position[2] }, hits, q);
                        }
}
} // namespace

std::vector<RoomModel::ImageSource> RoomModel::imageSources (const Vec3& speaker, int maxOrder) const
{
    std::vector<ImageSource> images;
    const Vec3 axis = minus (listener, speaker);

    forEachImage (
        dimensions,
        speaker,
        (maxOrder + 1) / 2 + 1,
        [&] (const Vec3& position, const std::array<int, numSurfaces>& hits, const int* q)
        {
            int order = 0;

            for (int h : hits)
                order += h;

            if (order > maxOrder)
                return;

            ImageSource image;
            image.position = position;
            image.hits = hits;
            image.order = order;

            const Vec3 towardsListener = minus (listener, position);
            image.distance = length (towardsListener);

            const Vec3 mirroredAxis{ (1 - 2 * q[0]) * axis.x, (1 - 2 * q[1]) * axis.y, (1 - 2 * q[2]) * axis.z };
            image.cosEmission = dot (mirroredAxis, towardsListener) / (length (mirroredAxis) * image.distance);
            images.push_back (image);
        });

    std::sort (images.begin(),
               images.end(),
               [] (const ImageSource& a, const ImageSource& b)
               { return a.distance != b.distance ? a.distance < b.distance : a.order < b.order; });

    return images;
}

std::vector<double>
    RoomModel::higherOrderShare (const Vec3& speaker, int maxOrder, double binSeconds, double maxSeconds) const
{
    const auto bins = (size_t) std::ceil (maxSeconds / binSeconds);
    std::vector<double> all (bins, 0.0), higher (bins, 0.0);
    const double maxDistance = maxSeconds * speedOfSound;
    const double smallest = std::min ({ dimensions.x, dimensions.y, dimensions.z });
    const int maxIndex = (int) std::ceil (maxDistance / (2.0 * smallest)) + 1;

    forEachImage (dimensions,
                  speaker,
                  maxIndex,
                  [&] (const Vec3& position, const std::array<int, numSurfaces>& hits, const int*)
                  {
                      const double distance = length (minus (listener, position));
                      const auto bin = (size_t) (distance / speedOfSound / binSeconds);

                      if (bin >= bins)
                          return;

                      int order = 0;

                      for (int h : hits)
                          order += h;

                      all[bin] += 1.0;

                      if (order > maxOrder)
                          higher[bin] += 1.0;
                  });

    // Smooth over +-3 bins so the share rises without steps.
    std::vector<double> share (bins, 0.0);

    for (size_t i = 0; i < bins; ++i)
    {
        double a = 0.0, h = 0.0;

        for (size_t j = i >= 3 ? i - 3 : 0; j <= std::min (bins - 1, i + 3); ++j)
        {
            a += all[j];
            h += higher[j];
        }

        share[i] = a > 0.0 ? h / a : 0.0;
    }

    return share;
}

double RoomModel::directivityFactor (int band) const
{
    return 2.0 * directivityExponent[(size_t) band] + 1.0;
}

double RoomModel::pathGainDb (const ImageSource& image, int band) const
{
    double db = -20.0 * std::log10 (image.distance);

    for (int s = 0; s < numSurfaces; ++s)
        db += image.hits[(size_t) s] * 10.0 * std::log10 (1.0 - absorption[(size_t) s][(size_t) band]);

    const double pattern = std::max (0.5 * (1.0 + image.cosEmission), 1.0e-6);
    db += 20.0 * directivityExponent[(size_t) band] * std::log10 (pattern);
    db -= 10.0 * std::log10 (std::exp (1.0)) * airAbsorption[(size_t) band] * image.distance;
    return db;
}

double RoomModel::reverberationTime (int band) const
{
    const double areas[numSurfaces] = { dimensions.y * dimensions.z, dimensions.y * dimensions.z,
                                        dimensions.x * dimensions.z, dimensions.x * dimensions.z,
                                        dimensions.x * dimensions.y, dimensions.x * dimensions.y };
    double absorbed = 0.0;

    for (int s = 0; s < numSurfaces; ++s)
        absorbed += areas[s] * absorption[(size_t) s][(size_t) band];

    const double area = getSurfaceArea();
    const double mean = absorbed / area;
    const double volume = getVolume();
    return 0.161 * volume / (-area * std::log (1.0 - mean) + 4.0 * airAbsorption[(size_t) band] * volume);
}

double RoomModel::lateEnergyDensity (int band, double t) const
{
    const double decay = std::exp (-3.0 * std::log (10.0) * 2.0 * t / reverberationTime (band));
    return 4.0 * pi * speedOfSound / (getVolume() * directivityFactor (band)) * decay;
}

} // namespace korvane
