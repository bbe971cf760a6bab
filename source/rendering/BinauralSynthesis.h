#pragma once

#include "ResponseCache.h"
#include "SpeakerLayout.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane
{

class HrtfSet;

/** Makes binaural room responses from a head-related set read from a SOFA file, the way the embedded responses
    are made (tools/ir-generator runs the same classes: HrtfSet, RoomModel, RoomResponseRenderer,
    ResponseSetBuilder), and brings them to a host's rate as ResponseCache brings the embedded ones: same length,
    level and calibration, so that they drop into BinauralProcessor's engine in place of the embedded responses.

    Typical use, on a worker thread:

        BinauralSynthesis synthesis;
        if (auto outcome = synthesis.loadSofaFile (path); ! outcome)
            report (outcome.message);                          // nothing changed
        std::vector<std::shared_ptr<const RenderedResponse>> responses;
        BinauralSynthesis::Request request;
        request.responseKeys = getLayoutResponseKeys (layoutId); // one per channel
        request.sampleRate = hostRate;
        if (synthesis.synthesize (request, responses, progress))
            hand responses to the audio side (they are immutable)

    A 7.1.4 layout at 48 kHz takes about 1.3 s of one core (benchmarks/SynthesisBenchmarks.cpp): reading the KEMAR
    set about 0.8 s (the set is kept for later requests), then about 40 ms per distinct response.

    Threading: not the audio thread (everything here allocates and takes long). One thread at a time may call an
    instance's functions; the progress callback is called on that thread and may ask to stop (a cancelled call
    returns Error::cancelled within one response's time and changes nothing). Responses handed out are immutable
    and may be shared with any thread.
*/
class BinauralSynthesis
{
public:
    /** Why a call did nothing. */
    enum class Error
    {
        none,
        fileNotFound, // the SOFA file cannot be opened
        notSofa, // not an HDF5 file at all
        damaged, // HDF5, but libmysofa cannot read it as SOFA, or its arrays do not match
        unsupported, // readable, but not impulse responses of two ears (or a rate out of range)
        oneReceiver, // one ear only
        noUsableDirections, // no measurement, or all silent or invalid
        noHrtfSet, // synthesize before a successful loadSofaFile
        invalidRequest, // an unknown response key or a sample rate that is not positive
        outOfMemory,
        cancelled // the progress callback asked to stop
    };

    /** The result of a call: an error and one English sentence about it (empty when there is none). */
    struct Outcome
    {
        Error error = Error::none;
        std::string message;

        explicit operator bool() const noexcept { return error == Error::none; }
    };

    /** A headphone equaliser folded into every response when it is made (it then costs nothing per block):
        either a magnitude in dB as a function of frequency in hertz, applied as a minimum-phase filter, or an
        impulse response at its own rate, applied as it is (resampled to the output rate if needed). Empty:
        none.
    */
    struct HeadphoneCorrection
    {
        std::function<double (double frequencyHz)> magnitudeDb;
        std::vector<float> impulseResponse;
        double impulseResponseRate = 0.0;

        bool isEmpty() const noexcept { return magnitudeDb == nullptr && impulseResponse.empty(); }
    };

    struct Request
    {
        /** One response per entry, in this order: keys as getLayoutResponseKeys gives them (repeats allowed). */
        std::vector<std::string> responseKeys;

        double sampleRate = 48000.0;
        HeadphoneCorrection headphoneCorrection;

        /** The loudspeakers' direct sound alone, as in an anechoic room (no reflections, no tail), for
            measurements; the level is calibrated as usual. */
        bool directSoundOnly = false;
    };

    /** Told the fraction done (0 to 1) now and then; returns false to stop. */
    using ProgressCallback = std::function<bool (double fractionDone)>;

    BinauralSynthesis();
    ~BinauralSynthesis();

    /** Reads and prepares a SOFA file (a few tenths of a second). On failure the set loaded before, if any,
        stays. */
    Outcome loadSofaFile (const std::string& path);

    bool hasHrtfSet() const noexcept { return hrtf != nullptr; }

    /** The set loadSofaFile read (null before). */
    std::shared_ptr<const HrtfSet> getHrtfSet() const noexcept { return hrtf; }

    /** Makes one response per requested key at the requested rate, into `responses` (replaced only on
        success). */
    Outcome synthesize (const Request& request,
                        std::vector<std::shared_ptr<const RenderedResponse>>& responses,
                        const ProgressCallback& progress = nullptr) const;

    /** A response with the correction folded in, at the response's rate and length (the embedded responses get
        a headphone correction this way); null if the correction's impulse response cannot be resampled. */
    static std::shared_ptr<const RenderedResponse> applyHeadphoneCorrection (const RenderedResponse& response,
                                                                             const HeadphoneCorrection& correction);

private:
    Outcome makeResponses (const Request& request,
                           const std::vector<std::string>& distinctKeys,
                           std::vector<std::shared_ptr<const RenderedResponse>>& responses,
                           const ProgressCallback& progress) const;

    std::shared_ptr<const HrtfSet> hrtf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralSynthesis)
};

} // namespace korvane
