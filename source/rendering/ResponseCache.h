#pragma once

#include "ImpulseResponseLibrary.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace korvane
{

/** One embedded response brought to a host's sample rate: the left-ear and the right-ear impulse response,
    length samples each, at the level the rendering uses.
*/
struct RenderedResponse
{
    double sampleRate = 0.0;
    int length = 0;
    std::array<std::vector<float>, 2> ears; // left, right
};

/** The process-wide cache of responses at host rates: every embedded response is decoded and resampled at
    most once per sample rate in the process, whichever instance, layout or preparation asks for it first.

    Resampling uses soxr (the SoX resampler library) at its very-high-quality setting: linear phase, a pass
    band flat to 98 % of the host's Nyquist frequency and 28-bit stop-band attenuation, in one pass over the
    whole response. It was chosen over libsamplerate for its configurable pass band (libsamplerate's best
    converter starts to fall off earlier), its precision and its speed. The level rule is that of the stored
    responses: a response resampled to rate r is scaled by 192000 / r, so that its transfer function (and so
    the level of every band it renders) stays that of the stored response. At 192 kHz a response is used as
    stored. The length at rate r is round (32768 * r / 192000) samples (getRenderedResponseLength).

    Threading: any thread but the audio thread (a first request decodes and resamples, a few milliseconds per
    response); entries are immutable and live until the process ends, so a pointer handed out stays valid.
*/
class ResponseCache
{
public:
    /** The response of that list entry at that rate (a positive number of samples per second). */
    static std::shared_ptr<const RenderedResponse> get (const ImpulseResponseResource& resource, double sampleRate);

    /** A stored-rate response (192 kHz, 32768 samples per ear, as the embedded files hold) brought to that
        rate the way every cached response is: resampled, scaled and cut as described above. Not cached.
    */
    static std::shared_ptr<const RenderedResponse> bringToRate (std::array<std::vector<float>, 2> stored,
                                                                double sampleRate);

    /** The bytes the cached responses hold, over every rate. */
    static std::size_t getMemoryBytes();

    /** The fraction of the host's Nyquist frequency up to which the resampled responses are flat. */
    static constexpr double passbandEnd = 0.98;
};

} // namespace korvane
