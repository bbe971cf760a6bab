#pragma once

#include "ResponseKeys.h"
#include "RoomResponseRenderer.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane
{

/** Builds binaural room responses from the renders of RoomResponseRenderer, the whole library of
    getResponseKeys() or any part of it, with the same finishing and the same calibration:

    - every full-range loudspeaker is room-corrected at the listening position, as a
      calibrated monitoring system is: a minimum-phase filter flattens its per-ear power
      response (mean of both ears, 1/3-octave smoothed) below correctionUpperHz to its own
      level between 250 Hz and 1 kHz, fading out by correctionFadeHz, cutting at most
      correctionMaxCutDb and boosting at most correctionMaxBoostDb (deep dips stay dips);
    - every response is cut to 32768 frames with a half-Hann fade over the last endFadeFrames
      (lowFrequencyFadeFrames for LFE responses, whose slower content needs a longer fade);
    - the "Stereo" pair is the L30/R30 pair through one more minimum-phase filter, the same on
      all four paths, that makes the pair's per-ear power response (|H_L30,ear|^2 +
      |H_R30,ear|^2, what uncorrelated inputs meet) flat at 1/stereoSmoothingOctaves
      resolution, held outside stereoEqLowHz .. stereoEqHighHz and limited to +-stereoEqMaxDb;
      it is normalised to leave the pair's K-weighted loudness unchanged;
    - LFE responses are the mono sum of their own position's response, low-passed
      (Butterworth, lfeOrder, lfeCutoffHz) and set lfeGainDb above the L30 response's level
      between 30 and 100 Hz;
    - one calibration gain for all: uncorrelated pink noise on both "Stereo" inputs renders at
      the K-weighted loudness (ITU-R BS.1770, both channels' power summed) of the bypassed
      signal, evaluated from the responses' spectra between 20 Hz and 20 kHz;
    - the direct sound's interaural time difference, after every filter both ears share (room
      correction, "Stereo" equaliser, the woofer's high-pass), is the head-related set's own
      (HrtfSet::getMeasuredItd): each full-range response's ears are moved by a fraction of a
      sample apart or together, as far as a render of the direct sound alone through the same
      filters shows the difference to be (shared filters shift a cross-correlation's peak when the
      two ears' magnitudes differ in the low frequencies).

    The "Stereo" equaliser, the LFE level and the calibration depend on L30 and R30, so these two
    are rendered whatever the request; a response comes out the same whichever others are built
    with it.

    Threading: build runs on the calling thread (not the audio thread: it allocates and takes a
    few tens of milliseconds per response); the renderer it uses must not change meanwhile.
*/
class ResponseSetBuilder
{
public:
    struct Settings
    {
        int endFadeFrames = 4096;
        int lowFrequencyFadeFrames = 8192;
        double correctionUpperHz = 250.0;
        double correctionFadeHz = 500.0;
        double correctionLowestHz = 20.0;
        double correctionMaxCutDb = 10.0;
        double correctionMaxBoostDb = 6.0;
        double stereoSmoothingOctaves = 1.0 / 6.0;
        double stereoEqMaxDb = 6.0;
        double stereoEqLowHz = 40.0;
        double stereoEqHighHz = 16000.0;
        double lfeCutoffHz = 120.0;
        int lfeOrder = 6;
        double lfeGainDb = 10.0;
        double loudnessLowHz = 20.0;
        double loudnessHighHz = 20000.0;
    };

    struct Response
    {
        std::vector<float> left, right;
    };

    /** Told the fraction done (0 to 1) after every render; returns false to stop the build. */
    using ProgressCallback = std::function<bool (double fractionDone)>;

    /** The length of every response, in samples at the renderer's rate. */
    static constexpr int responseLength = 32768;

    ResponseSetBuilder (const RoomResponseRenderer& synth, const Settings& settings);

    /** Renders and finishes the responses of those keys (every key of getResponseKeys() if the
        list is empty); progress lines go to `log` if it is not null. Returns false, with no
        responses, if `progress` asked to stop; throws std::invalid_argument for an unknown key.
    */
    bool build (const std::vector<std::string>& keys = {},
                std::FILE* log = nullptr,
                const ProgressCallback& progress = nullptr);

    const std::map<std::string, Response>& getResponses() const noexcept { return responses; }
    double getCalibrationGainDb() const noexcept { return calibrationGainDb; }
    double getStereoEqDbAt (double frequencyHz) const;

private:
    StereoSignal finish (const StereoSignal& render, int fadeFrames) const;
    StereoSignal applyFilter (const StereoSignal& render, const ComplexVector& filter) const;
    ComplexVector minimumPhaseFilter (const std::vector<double>& db) const;
    StereoSignal applyRoomCorrection (const StereoSignal& render,
                                      double& maxCutDb,
                                      double& maxBoostDb,
                                      ComplexVector& filter) const;
    StereoSignal delayEars (const StereoSignal& signal, double leftSamples, double rightSamples) const;
    StereoSignal alignDirectSoundItd (const StereoSignal& signal,
                                      const ResponseKey& key,
                                      const std::vector<const ComplexVector*>& filters) const;
    std::vector<double> perEarPower (const StereoSignal& finished) const;
    void designStereoEq (const StereoSignal& left, const StereoSignal& right);
    StereoSignal makeLowFrequency (const StereoSignal& render, const StereoSignal& mainReference) const;
    std::vector<double> powerSpectrum (const std::vector<double>& signal) const;
    double loudnessPower (const std::vector<StereoSignal>& pair) const;

    const RoomResponseRenderer& synth;
    Settings settings;
    Fft fft;
    ComplexVector stereoEq;
    std::vector<double> stereoEqDb;
    std::map<std::string, Response> responses;
    double calibrationGainDb = 0.0;
};

/** Power response of the ITU-R BS.1770 K-weighting filter (its 48 kHz coefficients). */
double kWeightingPower (double frequencyHz);

} // namespace korvane
