#pragma once

#include "SpeakerLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane
{

/** One entry of a layout's response list: an embedded stereo WAV file (left ear, right ear), 32-bit float at
    192 kHz, 32768 frames, 262846 bytes.
*/
struct ImpulseResponseResource
{
    const void* data = nullptr;
    std::uint64_t size = 0;

    /** The entry's resource name, e.g. "_5_1ch_04_LFE_wav". */
    const char* name = "";
};

/*  The binaural room responses of every layout of the catalogue, one per channel in channel order.

    The lists are process-wide constants built during static initialisation. Entries of the same speaker in
    different layouts share one embedded file. ResponseCache brings them to a host's rate.
    Threading: any thread.
*/

/** The rate and length at which every response is stored. */
constexpr double storedResponseRate = 192000.0;
constexpr int storedResponseLength = 32768;

/** The length in samples of every response once brought to that sample rate for rendering. */
int getRenderedResponseLength (double sampleRate);

/** The key of the response each speaker of a layout uses, in channel order (e.g. "Stereo_L30", "C", "LFE"): the
    names of the embedded files and of the responses that ResponseSetBuilder makes. Throws as getImpulseResponses.
*/
std::vector<std::string> getLayoutResponseKeys (SpeakerLayoutID layoutId);

/** The list of a layout (0 to 41); throws std::runtime_error "Invalid SpeakerLayoutID is specified."
    for any other ID.
*/
const std::vector<ImpulseResponseResource>& getImpulseResponses (SpeakerLayoutID layoutId);

} // namespace korvane
