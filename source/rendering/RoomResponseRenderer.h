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
    };

    RoomResponseRenderer (const HrtfSet& hrtf, const RoomModel& room, const Settings& settings);

    StereoSignal render (double azimuthDegrees, double elevationDegrees, std::uint64_t seed) const;

    /** Interaural coherence of a diffuse field at a head (Lindevald and Benade's fit:
        sinc (2.2 k d) / sqrt (1 + (0.5 k d)^4), d the head width). */
    double diffuseCoherence (double frequencyHz) const;

    /** Band-limit of every response: 0 dB up to bandLimitStartHz, a raised-cosine fall to
        bandLimitEndHz, -100 dB above (the source data end at 22.05 kHz). */
    double bandLimitDb (double frequencyHz) const;

    const Settings& getSettings() const noexcept { return settings; }

private:
    void addPath (StereoSignal& out, const RoomModel::ImageSource& image) const;
    void addTail (StereoSignal& out, const std::vector<double>& higherOrderShare, std::uint64_t seed) const;

    const HrtfSet& hrtf;
    const RoomModel& room;
    Settings settings;
    Fft pathFft;
    Fft workFft;
    static constexpr double shareBinSeconds = 0.0005;
};

} // namespace korvane
