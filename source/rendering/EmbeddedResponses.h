#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>

namespace korvane
{

/** The distinct binaural room responses embedded in the library, each a whole WAV file, found by its key
    (the label of the first catalogue speaker that uses it, or "Stereo_L30"/"Stereo_R30" for the pair of
    the "Stereo" layout).

    Threading: constant data; any thread.
*/
class EmbeddedResponses
{
public:
    struct Response
    {
        const void* data = nullptr;
        std::uint64_t size = 0;
    };

    /** The response with that key; empty when there is none. */
    static Response find (const char* key);

    static int getNumResponses();
};

} // namespace korvane
