#include "support/SofaFiles.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace korvane::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double headRadius = 0.0875;
constexpr double speedOfSound = 343.0;
constexpr double largestIldDb = 10.0;
constexpr int kernelHalfLength = 16;
constexpr double kernelBandwidth = 0.9; // of the Nyquist frequency

/** Closes an HDF5 object when it goes out of scope. */
struct Handle
{
    hid_t id;
    herr_t (*close) (hid_t);

    ~Handle()
    {
        if (id >= 0)
            close (id);
    }
};

bool putText (hid_t object, const char* name, const std::string& value)
{
    const Handle type{ H5Tcopy (H5T_C_S1), H5Tclose };
    H5Tset_size (type.id, std::max<size_t> (value.size(), 1));
    const Handle space{ H5Screate (H5S_SCALAR), H5Sclose };
    const Handle attribute{ H5Acreate2 (object, name, type.id, space.id, H5P_DEFAULT, H5P_DEFAULT), H5Aclose };
    return attribute.id >= 0 && H5Awrite (attribute.id, type.id, value.c_str()) >= 0;
}

class Writer
{
public:
    explicit Writer (const std::string& path)
    {
        const Handle access{ H5Pcreate (H5P_FILE_ACCESS), H5Pclose };
        H5Pset_libver_bounds (access.id, H5F_LIBVER_V18, H5F_LIBVER_V18);
        const Handle creation{ H5Pcreate (H5P_FILE_CREATE), H5Pclose };
        H5Pset_link_creation_order (creation.id, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        H5Pset_link_phase_change (creation.id, 0, 0);
        file = H5Fcreate (path.c_str(), H5F_ACC_TRUNC, creation.id, access.id);
    }

    ~Writer()
    {
        for (auto& [name, id] : dimensions)
            H5Dclose (id);

        if (file >= 0)
            H5Fclose (file);
    }

    bool isOpen() const { return file >= 0; }
    hid_t getFile() const { return file; }

    /** A netCDF dimension: a dimension scale with no data of its own. */
    bool addDimension (const std::string& name, hsize_t length)
    {
        const Handle space{ H5Screate_simple (1, &length, nullptr), H5Sclose };
        const hid_t dataset =
            H5Dcreate2 (file, name.c_str(), H5T_IEEE_F32BE, space.id, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);

        if (dataset < 0)
            return false;

        char scaleName[80];
        std::snprintf (scaleName,
                       sizeof (scaleName),
                       "This is a netCDF dimension but not a netCDF variable.%10d",
                       (int) length);
        dimensions[name] = dataset;
        lengths[name] = length;
        return H5DSset_scale (dataset, scaleName) >= 0;
    }

    /** A variable of doubles over the named dimensions, with its text attributes. */
    bool addVariable (const std::string& name,
                      const std::vector<std::string>& dimensionNames,
                      const std::vector<double>& values,
                      const std::map<std::string, std::string>& attributes = {})
    {
        std::vector<hsize_t> shape;

        for (const auto& dimension : dimensionNames)
            shape.push_back (lengths.at (dimension));

        const Handle space{ H5Screate_simple ((int) shape.size(), shape.data(), nullptr), H5Sclose };
        const Handle dataset{
            H5Dcreate2 (file, name.c_str(), H5T_IEEE_F64LE, space.id, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
            H5Dclose
        };

        if (dataset.id < 0
            || H5Dwrite (dataset.id, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
            return false;

        for (size_t i = 0; i < dimensionNames.size(); ++i)
            if (H5DSattach_scale (dataset.id, dimensions.at (dimensionNames[i]), (unsigned) i) < 0)
                return false;

        for (const auto& [key, value] : attributes)
            if (! putText (dataset.id, key.c_str(), value))
                return false;

        return true;
    }

private:
    hid_t file = -1;
    std::map<std::string, hid_t> dimensions;
    std::map<std::string, hsize_t> lengths;
};

double lateralAngle (double azimuthDegrees, double elevationDegrees)
{
    return std::asin (std::sin (azimuthDegrees * pi / 180.0) * std::cos (elevationDegrees * pi / 180.0));
}

/** A band-limited impulse at a fractional delay (Blackman-windowed sinc), added into out. */
void addImpulse (double* out, int taps, double delay, double gain)
{
    for (int n = std::max (0, (int) std::floor (delay) - kernelHalfLength);
         n <= std::min (taps - 1, (int) std::ceil (delay) + kernelHalfLength);
         ++n)
    {
        const double x = n - delay;

        if (std::abs (x) >= kernelHalfLength)
            continue;

        const double argument = pi * kernelBandwidth * x;
        const double sinc = std::abs (argument) < 1.0e-12 ? 1.0 : std::sin (argument) / argument;
        const double phase = pi * (x + kernelHalfLength) / kernelHalfLength; // 0 .. 2 pi over the kernel
        const double window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
        out[n] += gain * kernelBandwidth * sinc * window;
    }
}
} // namespace

bool writeSofaFile (const std::string& path, const SofaContent& content)
{
    Writer writer (path);

    if (! writer.isOpen())
        return false;

    const hid_t file = writer.getFile();
    const std::map<std::string, std::string> globals{
        { "Conventions", "SOFA" },
        { "Version", "2.1" },
        { "SOFAConventions", "SimpleFreeFieldHRIR" },
        { "SOFAConventionsVersion", "1.0" },
        { "APIName", "Tarn test support" },
        { "APIVersion", "1.0.0" },
        { "DataType", content.dataType },
        { "RoomType", "free field" },
        { "Title", "test head" },
    };

    for (const auto& [key, value] : globals)
        if (! putText (file, key.c_str(), value))
            return false;

    const auto m = (hsize_t) content.getNumMeasurements();
    const auto r = (hsize_t) content.receivers;
    bool ok = writer.addDimension ("I", 1) && writer.addDimension ("C", 3) && writer.addDimension ("R", r)
        && writer.addDimension ("E", 1) && writer.addDimension ("N", (hsize_t) content.taps)
        && writer.addDimension ("M", m);

    std::vector<double> receiverPositions;

    for (hsize_t i = 0; i < r; ++i)
        receiverPositions.insert (receiverPositions.end(), { 0.0, i == 0 ? headRadius : -headRadius, 0.0 });

    const std::map<std::string, std::string> cartesianMetres{ { "Type", "cartesian" }, { "Units", "metre" } };
    ok = ok && writer.addVariable ("ListenerPosition", { "I", "C" }, { 0.0, 0.0, 0.0 }, cartesianMetres)
        && writer.addVariable ("ListenerUp", { "I", "C" }, { 0.0, 0.0, 1.0 }, cartesianMetres)
        && writer.addVariable ("ListenerView", { "I", "C" }, { 1.0, 0.0, 0.0 }, cartesianMetres)
        && writer.addVariable ("ReceiverPosition", { "R", "C", "I" }, receiverPositions, cartesianMetres)
        && writer.addVariable ("EmitterPosition", { "E", "C", "I" }, { 0.0, 0.0, 0.0 }, cartesianMetres)
        && writer.addVariable (
            "SourcePosition",
            { "M", "C" },
            content.sourcePositions,
            content.cartesian
                ? cartesianMetres
                : std::map<std::string, std::string>{ { "Type", "spherical" }, { "Units", "degree, degree, metre" } })
        && writer.addVariable ("Data.IR", { "M", "R", "N" }, content.impulseResponses)
        && writer.addVariable ("Data.SamplingRate", { "I" }, { content.sampleRate }, { { "Units", "hertz" } });

    if (content.delays.size() == r)
        ok = ok && writer.addVariable ("Data.Delay", { "I", "R" }, content.delays);
    else if (! content.delays.empty())
        ok = ok && writer.addVariable ("Data.Delay", { "M", "R" }, content.delays);

    return ok;
}

double SyntheticHead::itdSeconds (double azimuthDegrees, double elevationDegrees)
{
    const double angle = lateralAngle (azimuthDegrees, elevationDegrees);
    return headRadius / speedOfSound * (angle + std::sin (angle));
}

double SyntheticHead::ildDb (double azimuthDegrees, double elevationDegrees)
{
    return largestIldDb * std::sin (lateralAngle (azimuthDegrees, elevationDegrees));
}

SyntheticHead::Grid SyntheticHead::rings (double azimuthStep, double elevationStep, double lowestElevation)
{
    Grid grid;

    for (double elevation = lowestElevation; elevation <= 90.0 + 1.0e-9; elevation += elevationStep)
    {
        if (std::abs (elevation - 90.0) < 1.0e-9)
        {
            grid.emplace_back (0.0, 90.0);
            continue;
        }

        for (double azimuth = 0.0; azimuth < 360.0 - 1.0e-9; azimuth += azimuthStep)
            grid.emplace_back (azimuth, elevation);
    }

    return grid;
}

SyntheticHead::Grid SyntheticHead::scattered (int count)
{
    Grid grid;
    const double goldenAngle = pi * (3.0 - std::sqrt (5.0));

    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        grid.emplace_back (std::fmod (i * goldenAngle * 180.0 / pi, 360.0), std::asin (z) * 180.0 / pi);
    }

    return grid;
}

SofaContent SyntheticHead::makeContent (const Grid& grid,
                                        double sampleRate,
                                        int taps,
                                        bool delayInData,
                                        bool cartesian,
                                        double distance)
{
    SofaContent content;
    content.sampleRate = sampleRate;
    content.taps = taps;
    content.cartesian = cartesian;
    content.impulseResponses.assign (grid.size() * 2 * (size_t) taps, 0.0);
    const double largestItd = headRadius / speedOfSound * (0.5 * pi + 1.0) * sampleRate;
    const double centre = kernelHalfLength + 1.0 + 0.5 * largestItd;

    for (size_t m = 0; m < grid.size(); ++m)
    {
        const auto [azimuth, elevation] = grid[m];

        if (cartesian)
        {
            const double a = azimuth * pi / 180.0, e = elevation * pi / 180.0;
            content.sourcePositions.insert (content.sourcePositions.end(),
                                            { distance * std::cos (e) * std::cos (a),
                                              distance * std::cos (e) * std::sin (a),
                                              distance * std::sin (e) });
        }
        else
        {
            content.sourcePositions.insert (content.sourcePositions.end(), { azimuth, elevation, distance });
        }

        const double halfItd = 0.5 * itdSeconds (azimuth, elevation) * sampleRate;
        const double halfIld = 0.5 * ildDb (azimuth, elevation);
        const double delays[2] = { centre - halfItd, centre + halfItd };
        const double gains[2] = { std::pow (10.0, halfIld / 20.0), std::pow (10.0, -halfIld / 20.0) };

        for (int ear = 0; ear < 2; ++ear)
        {
            double* out = content.impulseResponses.data() + (m * 2 + (size_t) ear) * (size_t) taps;
            const double whole = delayInData ? std::floor (delays[ear]) - kernelHalfLength : 0.0;
            addImpulse (out, taps, delays[ear] - whole, gains[ear]);

            if (delayInData)
                content.delays.push_back (whole);
        }
    }

    return content;
}

} // namespace korvane::test
