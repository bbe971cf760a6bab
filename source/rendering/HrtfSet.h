#pragma once

#include <array>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane
{

/** The head-related responses of one head, read from a SOFA file (AES69, impulse responses of two
    ears, e.g. SimpleFreeFieldHRIR) and prepared for synthesis as a magnitude and a delay per ear.

    Reading accepts any sampling rate and response length, spherical or Cartesian source
    positions at any radius (only the direction is used), Data.Delay per receiver or per
    measurement and receiver (added to the responses' own delays), and any grid of directions.
    Measurements whose responses are silent or not finite are left out.

    Preparation, per measured direction and ear:
    - the excess-phase delay: the lag that best aligns the measured response with its
      minimum-phase version (broadband cross-correlation, to 1/16 sample);
    - the magnitude in dB, equalised to the diffuse field: divided by the power average
      over all directions, weighted by the solid angle each direction stands for, smoothed
      to 1/3 octave and limited in boost;
    - the low end extended: below lowBlendEndHz the magnitude is blended, over a raised
      cosine in log frequency, into 0 dB (the diffuse-field level) reached at
      lowBlendStartHz. Below a few hundred hertz the head is acoustically small, and the
      measured level there mostly shows the measurement loudspeaker's roll-off;
    - the interaural time difference kept as measured: the two ears' delays are moved apart or
      together (their mean kept) so that the minimum-phase responses with their delays have the
      measured pair's own low-frequency interaural time difference (InterauralTime). The
      excess-phase delays alone follow the high-frequency onsets, and the minimum-phase parts
      (with the extended low end) have a low-frequency delay of their own, which together made
      lateral directions up to 75 us wider than measured.

    Directions between measurements are interpolated in the dB magnitude and in the delay, which
    avoids the comb filtering that averaging time responses with different delays causes. On a
    grid of elevation rings (most sets) bilinearly: along the azimuth of the two nearest rings,
    then along elevation; directions beyond the lowest or highest ring take that ring. On any
    other grid, from the three nearest measurements by angle, weighted by inverse distance.

    Coordinates follow SOFA: azimuth in degrees counter-clockwise (positive = listener's
    left), elevation in degrees, upwards positive. Ear 0 is the left ear, ear 1 the right.

    Threading: construction reads the file and takes a fraction of a second; once built the set
    is immutable and any number of threads may read it (not the audio thread: getDirection
    allocates).
*/
class HrtfSet
{
public:
    struct Settings
    {
        double lowBlendStartHz = 120.0;
        double lowBlendEndHz = 300.0;
        double maxBoostDb = 8.0; // diffuse-field boost limit, relative to its 200-500 Hz level
        double smoothingOctaves = 1.0 / 3.0;
    };

    /** Why a file cannot be used. */
    enum class Problem
    {
        fileNotFound,
        notSofa,
        damaged,
        unsupported,
        oneReceiver,
        noUsableDirections
    };

    /** Thrown by the constructor, with one English sentence that names the file's problem. */
    class LoadError : public std::runtime_error
    {
    public:
        LoadError (Problem problemToReport, const std::string& message)
            : std::runtime_error (message)
            , problem (problemToReport)
        {
        }

        const Problem problem;
    };

    /** One direction: dB magnitude per ear on the set's frequency grid and the ear's delay
        relative to the arrival at the centre of the head. */
    struct Direction
    {
        std::array<std::vector<double>, 2> magnitudeDb;
        std::array<double, 2> delaySeconds{};
    };

    /** Reads and prepares the set; throws LoadError if the file cannot be used. */
    HrtfSet (const std::string& sofaPath, const Settings& settings);

    Direction getDirection (double azimuthDegrees, double elevationDegrees) const;

    /** The measured pair's own low-frequency interaural time difference (InterauralTime's measure, positive when
        the left ear leads), interpolated as getDirection interpolates. */
    double getMeasuredItd (double azimuthDegrees, double elevationDegrees) const;

    /** Linear interpolation of a magnitude on the frequency grid; frequencies above the
        source's Nyquist frequency return the value of the last bin. */
    double magnitudeDbAt (const std::vector<double>& magnitudeDb, double frequencyHz) const;

    double getSourceSampleRate() const noexcept { return sourceRate; }
    int getNumMeasurements() const noexcept { return (int) measurements.size(); }
    int getSourceTaps() const noexcept { return sourceTaps; }
    double getLowestElevation() const noexcept { return rings.front().elevation; }
    bool usesElevationRings() const noexcept { return ringGrid; }
    double getBinHz() const noexcept { return binHz; }

    /** Diffuse-field power average in dB (smoothed, unlimited) and the equaliser applied,
        on the frequency grid, for documentation. */
    double diffuseFieldDbAt (double frequencyHz) const { return magnitudeDbAt (diffuseFieldDb, frequencyHz); }
    double equaliserDbAt (double frequencyHz) const { return magnitudeDbAt (equaliserDb, frequencyHz); }

private:
    struct Measurement
    {
        double azimuth = 0.0;
        double elevation = 0.0;
        double solidAngleWeight = 0.0;
        std::array<std::vector<double>, 2> rawPower; // |H|^2, until equalised
        std::array<std::vector<double>, 2> processedDb;
        std::array<double, 2> delaySeconds{};
        double measuredItdSeconds = 0.0;
    };

    struct Ring
    {
        double elevation = 0.0;
        std::vector<int> indices; // sorted by azimuth
    };

    void load (const std::string& sofaPath);
    void buildRings();
    void equalise();
    void keepMeasuredItd();
    void interpolateRing (const Ring& ring,
                          double azimuth,
                          double weight,
                          std::vector<std::pair<int, double>>& out) const;
    void interpolateScattered (double azimuth, double elevation, std::vector<std::pair<int, double>>& out) const;
    std::vector<std::pair<int, double>> weightsFor (double azimuthDegrees, double elevationDegrees) const;

    Settings settings;
    double sourceRate = 0.0;
    int sourceTaps = 0;
    int gridSize = 4096; // FFT size on the source rate
    double binHz = 0.0;
    bool ringGrid = true;
    std::vector<Measurement> measurements;
    std::vector<Ring> rings;
    std::vector<double> diffuseFieldDb;
    std::vector<double> equaliserDb;
    double centreDelaySeconds = 0.0;
};

} // namespace korvane
