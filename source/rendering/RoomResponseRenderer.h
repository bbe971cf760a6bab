#pragma once

#include "Fft.h"
#include "HrtfSet.h"
#include "RoomModel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace korvane
{

using StereoSignal = std::array<std::vector<double>, 2>; // left ear, right ear

/** Renders the binaural room response of one loudspeaker: the direct sound and the early
    reflections (image sources up to maxOrder, each through the head-related response of its
    arrival direction and the octave-band gains of its walls, the loudspeaker's directivity
    and the air), plus a diffuse late tail (noise shaped per octave band to the room's decay,
    with the interaural coherence of a diffuse field), and the loudspeaker's low-frequency
    limit. The result is at sampleRate, workLength samples long, unnormalised: a path of
    gain 1 at 1 m has a magnitude of 1 (0 dB) in the diffuse-field sense.

    With directSoundOnly the room is left out (no reflections, no tail): the response is the
    loudspeaker's direct sound alone, as measured in an anechoic room, for checking the
    head-related part of the synthesis.

    Threading: render uses FFT buffers of the instance, so one thread at a time may call it; the
    set and the room it reads must outlive it and not change.
*/
class RoomResponseRenderer
{
public:
    struct Settings
    {
        double sampleRate = 192000.0;
        int workLength = 65536;
        int pathFftSize = 8192;
        int pathPreRoll = 32; // samples kept before each path's arrival
        double headCentreFrame = 100.0; // arrival of the direct sound at the head centre
        int maxReflectionOrder = 3;
        int tailEndFrame = 40960;
        double bandLimitStartHz = 18000.0;
        double bandLimitEndHz = 21500.0;
        double speakerHighPassHz = 30.0; // second-order Butterworth, a closed-box woofer
        double headWidth = 0.15; // for the diffuse-field interaural coherence
        bool directSoundOnly = false;
    };

    RoomResponseRenderer (const HrtfSet& hrtf, const RoomModel& room, const Settings& settings);

    StereoSignal render (double azimuthDegrees, double elevationDegrees, std::uint64_t seed) const;

    /** The loudspeaker's direct sound alone (with its low-frequency limit), whatever the settings. */
    StereoSignal renderDirectSound (double azimuthDegrees, double elevationDegrees) const;

    const HrtfSet& getHrtf() const noexcept { return hrtf; }

    /** Interaural coherence of a diffuse field at a head (Lindevald and Benade's fit:
        sinc (2.2 k d) / sqrt (1 + (0.5 k d)^4), d the head width). */
    double diffuseCoherence (double frequencyHz) const;

    /** Band-limit of every response: 0 dB up to bandLimitStartHz, a raised-cosine fall to
        bandLimitEndHz, -100 dB above (the source data end at 22.05 kHz). */
    double bandLimitDb (double frequencyHz) const;

    const Settings& getSettings() const noexcept { return settings; }

private:
    StereoSignal renderPaths (double azimuthDegrees, double elevationDegrees, int maxOrder, std::uint64_t seed) const;
    void addPath (StereoSignal& out, const RoomModel::ImageSource& image) const;
    void addTail (StereoSignal& out, const std::vector<double>& higherOrderShare, std::uint64_t seed) const;

    /** Where a frequency lies in a table: the entry below it and the weight of the one above. */
    struct GridPosition
    {
        int index = 0;
        double fraction = 0.0;
    };

    const HrtfSet& hrtf;
    const RoomModel& room;
    Settings settings;
    Fft pathFft;
    Fft workFft;

    // Per bin of the path FFT: position on the set's frequency grid, on the octave bands, and
    // the band limit in dB. Per bin of the work FFT: the octave-band weights of the tail, and
    // the diffuse-field mixing angle.
    std::vector<GridPosition> pathHrtfPosition;
    std::vector<GridPosition> pathOctavePosition;
    std::vector<double> pathBandLimitDb;
    std::vector<std::array<double, numOctaveBands>> tailBandWeights;
    std::vector<double> tailMixAngle;
    std::array<double, numOctaveBands> reverberationTimes{};

    static constexpr double shareBinSeconds = 0.0005;
};

} // namespace korvane
