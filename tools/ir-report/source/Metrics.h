#pragma once

#include <array>
#include <vector>

namespace korvane
{

constexpr double analysisSampleRate = 192000.0;
constexpr int numAnalysisOctaves = 7; // 125 Hz .. 8 kHz

double analysisOctaveHz (int index); // 125 * 2^index

/** Measurements of one binaural response (left ear, right ear).

    - onsetFrame: first frame at which either ear reaches -20 dB of the response's peak.
    - peak: largest |sample| of either ear, its frame and ear (0 left, 1 right).
    - direct peaks: each ear's largest |sample| within 1 ms after the onset (the direct sound
      arrives at both ears within the interaural delay, so a reflection cannot be taken for it).
    - itdCorrelationMs: lag of the maximum of the cross-correlation of the two ears over the
      direct part (frames 0 .. later direct peak + 2.5 ms), lags within +-1.5 ms, parabolic
      interpolation; itdOnsetMs: difference of the ears' onsets at -20 dB of their own direct
      peak. Positive: the left ear leads.
    - ILD (left over right, dB) of the direct part, broadband and per octave.
    - t30Seconds: per octave (raised-cosine octave filter, both ears' energies), Schroeder
      backward integration, least-squares line from -5 to -35 dB; NaN if -35 dB is not
      reached. Truncation compensation (as ISO 3382-1 describes): the energy of the last 4096
      frames (the end fade) is replaced by the exponential continuation of the decay fitted to
      the 60 ms before them. t30NearEnd marks values whose -35 dB point lies in that
      extrapolated part.
    - drrDb: energy within +-2.5 ms of each ear's direct peak over all other energy, both ears.
    - tailDecayDb: largest |sample| in the last 4096 frames relative to the peak.
*/
struct Analysis
{
    int onsetFrame = 0;
    double peakValue = 0.0;
    int peakFrame = 0;
    int peakEar = 0;
    std::array<int, 2> directPeakFrame{};
    double itdCorrelationMs = 0.0;
    double itdOnsetMs = 0.0;
    double ildDb = 0.0;
    std::array<double, numAnalysisOctaves> ildOctaveDb{};
    std::array<double, numAnalysisOctaves> t30Seconds{};
    std::array<bool, numAnalysisOctaves> t30NearEnd{};
    double drrDb = 0.0;
    double tailDecayDb = 0.0;
};

Analysis analyse (const std::vector<double>& left, const std::vector<double>& right);

/** Uncorrelated pink noise on both inputs of a stereo pair of responses, compared with the
    bypassed inputs, from the responses' spectra (expected values, no noise realisation):
    per ear the power response |H_left,ear|^2 + |H_right,ear|^2.

    - deviationDb[ear][band]: 1/3-octave bands (base-2 centres 1000 * 2^(n/3), n = -11 .. 11,
      nominally 80 Hz .. 12.5 kHz), pink-weighted power relative to the bypass;
    - loudnessDifferenceDb: ITU-R BS.1770 K-weighted power summed over both channels,
      20 Hz .. 20 kHz, relative to the bypass. */
struct StereoPairCheck
{
    std::vector<double> bandCentreHz;
    std::array<std::vector<double>, 2> deviationDb;
    double maxAbsDeviationDb = 0.0;
    double loudnessDifferenceDb = 0.0;
};

struct BinauralResponse
{
    std::vector<double> left, right;
};

StereoPairCheck checkStereoPair (const BinauralResponse& leftSpeaker, const BinauralResponse& rightSpeaker);

/** Power response of the BS.1770 K-weighting filter (48 kHz coefficients). */
double kWeightingPower (double frequencyHz);

/** Mean power |X(f)|^2 of a signal's spectrum over [lowHz, highHz], in dB. */
double bandPowerDb (const std::vector<double>& signal, double lowHz, double highHz);

/** |X(f)|^2 on a 65536-point grid at 192 kHz (bins 0 .. 32768). */
std::vector<double> powerSpectrum (const std::vector<double>& signal);

} // namespace korvane
