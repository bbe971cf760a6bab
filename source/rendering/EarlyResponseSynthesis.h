#pragma once

#include "Fft.h"
#include "HeadOrientation.h"
#include "HrtfSet.h"
#include "RoomModel.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane
{

/** The early part of every loudspeaker's room response (direct sound and early reflections, up to a mixing time)
    for a given head orientation, as the change it makes to the responses the engine renders with the head
    straight ahead.

    The responses of a layout are made with the head looking ahead (ResponseSetBuilder at 192 kHz, then brought to
    the host's rate); with the head turned, the paths of the room (the same image sources of RoomModel) arrive
    from other directions relative to the head. This class renders those paths at the host's rate through the
    head-related set for the head-relative direction of each path (its magnitude as a minimum-phase filter, its
    ear delay as a fractional delay), with the walls, the loudspeaker's directivity, the air and the woofer's
    high-pass as RoomResponseRenderer has them, and windows them to the mixing time. The finishing that the stored
    responses had on top (room correction, the "Stereo" pair's equaliser, calibration, band limit, resampling) is
    taken over as one matching filter per loudspeaker, common to both ears (the least-squares filter that turns
    this class's render with the head straight ahead into the early part of the stored response), and a delay per
    ear (the fractions of a sample by which the stored responses' ears were moved apart or together). The change
    for an orientation q is then

        delta (q) = window * (match * early (q) - match * early (ahead)),

    so that straight ahead the change is exactly zero (the render stays that of the stored responses), it varies
    continuously with q, and the late part of the stored response is never touched. getMatchResidualDb says how
    closely the matched render meets the stored early part (for the KEMAR set against the embedded responses
    made from it, -17 to -23 dB: what it leaves of the stored early part stays where the head was when the head
    turns, that far below the early part that turns).

    Loudspeakers without a direction (LFE channels) get no change.

    Threading: construct on a worker (it renders every loudspeaker once; allocates). render may be called from one
    thread at a time (it uses buffers of the instance and allocates), never the audio thread. The set of
    head-related responses must not change while this object lives (it shares ownership of it).
*/
class EarlyResponseSynthesis
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;

        /** Paths arriving later than this after the direct sound belong to the late part. */
        double mixingSeconds = 0.02;

        /** The window falls from 1 to 0 over this time after the mixing time (raised cosine). */
        double fadeSeconds = 0.005;

        int maxReflectionOrder = 3;
    };

    /** One entry per loudspeaker of the layout, in channel order: its room direction, or nothing for an LFE. */
    using Loudspeakers = std::vector<std::optional<HeadOrientation::Direction>>;

    /** The directions of the responses with those keys (ResponseKeys), nothing for LFE responses. Throws
        std::invalid_argument for an unknown key. */
    static Loudspeakers loudspeakersOf (const std::vector<std::string>& responseKeys);

    /** references[s][ear] points to at least referenceLength taps: the response the engine renders for that
        loudspeaker at settings.sampleRate (the direct sound arriving at the centre of the head at
        RoomResponseRenderer's headCentreFrame, as the stored responses have it). Throws std::invalid_argument
        when the lists differ in size or the settings are out of range.
    */
    EarlyResponseSynthesis (std::shared_ptr<const HrtfSet> hrtf,
                            const RoomModel& room,
                            const Loudspeakers& loudspeakers,
                            const std::vector<std::array<const float*, 2>>& references,
                            int referenceLength,
                            const Settings& settings);

    ~EarlyResponseSynthesis();

    /** Taps of the change responses that these settings make (what getLength returns), known before a synthesis is
        built. */
    static int getLengthFor (const Settings& settings);

    /** Taps of every change response (a multiple of lengthGranule). */
    int getLength() const noexcept { return length; }
    int getNumLoudspeakers() const noexcept { return (int) speakers.size(); }
    const Settings& getSettings() const noexcept { return settings; }

    /** out[s][ear] (getLength() taps each) receives the change for that orientation. */
    void render (const HeadOrientation& head, std::vector<std::array<std::vector<float>, 2>>& out) const;

    /** The paths of every loudspeaker as rendered through the head-related set, before matching and windowing,
        in two parts that an update renders one after the other: the direct sound (one path per loudspeaker,
        which carries the direction: a small job) and the reflections (the rest of the work). Each part of each
        loudspeaker may be of another orientation while an update is under way.
    */
    struct PathCache
    {
        std::vector<std::array<std::vector<double>, 2>> direct, reflections; // [loudspeaker][ear]
    };

    /** Both parts of every loudspeaker for that orientation (what render does in one go). */
    void renderPaths (const HeadOrientation& head, PathCache& cache) const;

    /** The first stage of an update: every loudspeaker's direct sound for that orientation. */
    void renderDirect (const HeadOrientation& head, PathCache& cache) const;

    /** The second stage, a loudspeaker at a time: that loudspeaker's reflections for that orientation. */
    void renderReflections (int loudspeaker, const HeadOrientation& head, PathCache& cache) const;

    /** The change that the cache's paths make, as render gives it (for a cache of one orientation, render's
        result up to rounding). */
    void renderChange (const PathCache& cache, std::vector<std::array<std::vector<float>, 2>>& out) const;

    /** The early part (window * match * early) of one loudspeaker for that orientation, both ears. */
    std::array<std::vector<double>, 2> renderEarlyPart (int loudspeaker, const HeadOrientation& head) const;

    /** The stored early part (window * reference) of one loudspeaker. */
    const std::array<std::vector<double>, 2>& getReferenceEarlyPart (int loudspeaker) const;

    /** Energy of (stored early part - matched render ahead) relative to the stored early part's, in dB; -inf for
        loudspeakers without a direction. */
    double getMatchResidualDb (int loudspeaker) const;

    /** Change responses are cut to a multiple of this many taps. */
    static constexpr int lengthGranule = 64;

private:
    struct Path
    {
        std::array<double, 3> roomDirection{}; // unit vector from the listener, room frame
        double extraSeconds = 0.0; // arrival after the direct sound's
        std::vector<double> wallDb; // per bin of the path FFT
    };

    struct Speaker
    {
        bool tracked = false;
        std::vector<Path> paths;
        ComplexVector match; // per bin of the match FFT, bins 0 .. size / 2
        std::array<std::vector<double>, 2> referenceEarly; // window * reference
        std::array<std::vector<double>, 2> matchedAhead; // window * match * early (ahead)
        double residualDb = 0.0;
        std::array<double, 2> earDelays{}; // seconds
    };

    /** Per ear, seconds. */
    using EarDelays = std::array<double, 2>;

    /** The speaker's paths [firstPath, endPath) (the image sources, nearest first: the direct sound is path 0). */
    std::array<std::vector<double>, 2>
        renderPathRange (const Speaker& speaker, const HeadOrientation& head, size_t firstPath, size_t endPath) const;
    std::array<std::vector<double>, 2> applyMatch (const Speaker& speaker,
                                                   const std::array<std::vector<double>, 2>& paths,
                                                   const EarDelays& delays) const;
    std::array<std::vector<double>, 2> renderTurned (const Speaker& speaker, const HeadOrientation& head) const;
    EarDelays fitEarDelays (const Speaker& speaker,
                            const std::array<std::vector<double>, 2>& ahead,
                            const EarDelays& current,
                            const std::array<ComplexVector, 2>& reference) const;
    void delay (ComplexVector& spectrum, double seconds) const;
    void designMatch (Speaker& speaker) const;

    std::shared_ptr<const HrtfSet> hrtf;
    Settings settings;
    double headCentreSeconds = 0.0;
    int pathFftSize = 0;
    int pathPreRoll = 0;
    int renderLength = 0; // paths are rendered this long (past the window: the last paths' filters ring on)
    int length = 0;
    std::vector<double> window;
    std::vector<int> pathHrtfIndex;
    std::vector<double> pathHrtfFraction;
    std::vector<Speaker> speakers;
    std::unique_ptr<Fft> pathFft;
    std::unique_ptr<Fft> matchFft;
};

} // namespace korvane
