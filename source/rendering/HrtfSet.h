#pragma once

#include <array>
#include <string>
#include <vector>

namespace korvane
{

/** The head-related responses of one dummy head, read from a SOFA file (AES69,
    SimpleFreeFieldHRIR) and prepared for synthesis as a magnitude and a delay per ear.

    Preparation, per measured direction and ear:
    - the excess-phase delay: the lag that best aligns the measured response with its
      minimum-phase version (cross-correlation, 16x upsampled);
    - the magnitude in dB, equalised to the diffuse field: divided by the power average
      over all directions, weighted by the solid angle each direction stands for, smoothed
      to 1/3 octave and limited in boost;
    - the low end extended: below lowBlendEndHz the magnitude is blended, over a raised
      cosine in log frequency, into 0 dB (the diffuse-field level) reached at
      lowBlendStartHz. Below a few hundred hertz the head is acoustically small, and the
      measured level there mostly shows the measurement loudspeaker's roll-off.

    Directions between measurements are interpolated bilinearly (along the azimuth of the two
    nearest elevation rings, then along elevation) in the dB magnitude and in the delay. This
    avoids the comb filtering that averaging time responses with different delays causes.

    Coordinates follow SOFA: azimuth in degrees counter-clockwise (positive = listener's
    left), elevation in degrees, upwards positive. Ear 0 is the left ear, ear 1 the right.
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

    /** One direction: dB magnitude per ear on the set's frequency grid and the ear's delay
        relative to the arrival at the centre of the head. */
    struct Direction
    {
        std::array<std::vector<double>, 2> magnitudeDb;
        std::array<double, 2> delaySeconds{};
    };

    HrtfSet (const std::string& sofaPath, const Settings& settings);

    Direction getDirection (double azimuthDegrees, double elevationDegrees) const;

    /** Linear interpolation of a magnitude on the frequency grid; frequencies above the
        source's Nyquist frequency return the value of the last bin. */
    double magnitudeDbAt (const std::vector<double>& magnitudeDb, double frequencyHz) const;

    double getSourceSampleRate() const noexcept { return sourceRate; }
    int getNumMeasurements() const noexcept { return (int) measurements.size(); }
    int getSourceTaps() const noexcept { return sourceTaps; }
    double getLowestElevation() const noexcept { return rings.front().elevation; }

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
        std::array<std::vector<double>, 2> rawDb;
        std::array<std::vector<double>, 2> processedDb;
        std::array<double, 2> delaySeconds{};
    };

    struct Ring
    {
        double elevation = 0.0;
        std::vector<int> indices; // sorted by azimuth
    };

    void load (const std::string& sofaPath);
    void buildRings();
    void equalise();
    void interpolateRing (const Ring& ring,
                          double azimuth,
                          double weight,
                          std::vector<std::pair<int, double>>& out) const;

    Settings settings;
    double sourceRate = 0.0;
    int sourceTaps = 0;
    int gridSize = 4096; // FFT size on the source rate
    double binHz = 0.0;
    std::vector<Measurement> measurements;
    std::vector<Ring> rings;
    std::vector<double> diffuseFieldDb;
    std::vector<double> equaliserDb;
    double centreDelaySeconds = 0.0;
};

} // namespace korvane
