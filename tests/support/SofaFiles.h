#pragma once

#include <string>
#include <vector>

namespace korvane::test
{

/** The content of a SOFA file (AES69, SimpleFreeFieldHRIR) that a test writes itself. */
struct SofaContent
{
    double sampleRate = 48000.0;
    int receivers = 2;
    int taps = 256;
    std::string dataType = "FIR";

    /** Per measurement: azimuth (degrees, positive to the left), elevation (degrees), distance (metres); or x, y, z
        in metres when cartesian is set. */
    std::vector<double> sourcePositions;
    bool cartesian = false;

    /** Measurement by measurement, receiver by receiver, taps samples each. */
    std::vector<double> impulseResponses;

    /** Data.Delay in samples: empty for none, one per receiver, or one per measurement and receiver. */
    std::vector<double> delays;

    int getNumMeasurements() const { return (int) sourcePositions.size() / 3; }
};

/** Writes a SOFA file as netCDF-4 writes it, through Debian's HDF5 library: dimension scales named the netCDF way,
    64-bit floats, links kept in dense storage with their creation order (the layout that libmysofa reads).
    Returns false if HDF5 reports an error.
*/
bool writeSofaFile (const std::string& path, const SofaContent& content);

/** A head of pure delays and gains: at every direction each ear's response is a band-limited impulse (a windowed
    sinc) at a fractional delay, the two ears apart by itdSeconds (Woodworth's spherical head, radius 8.75 cm) and
    with ildDb between them (left over right, 10 dB times the sine of the lateral angle), so that both are known
    exactly at every direction, on the grid or between its points.
*/
struct SyntheticHead
{
    static double itdSeconds (double azimuthDegrees, double elevationDegrees);
    static double ildDb (double azimuthDegrees, double elevationDegrees);

    /** The grid's directions (azimuth, elevation pairs, degrees). */
    using Grid = std::vector<std::pair<double, double>>;

    /** Rings every elevationStep from lowestElevation to 90 degrees, azimuths every azimuthStep (poles: one). */
    static Grid rings (double azimuthStep, double elevationStep, double lowestElevation);

    /** Directions spread evenly over the sphere without rings (a Fibonacci lattice). */
    static Grid scattered (int count);

    /** The content of a file of that grid; with delayInData the whole-sample part of every delay is stored in
        Data.Delay (per measurement and receiver) instead of the responses; with cartesian the positions are x, y,
        z at the given distance. */
    static SofaContent makeContent (const Grid& grid,
                                    double sampleRate,
                                    int taps,
                                    bool delayInData = false,
                                    bool cartesian = false,
                                    double distance = 1.2);
};

} // namespace korvane::test
