#pragma once

#include "ResponseCache.h"
#include "SpeakerLayout.h"

#include <memory>
#include <string>
#include <vector>

namespace korvane
{

class HrtfSet;

/** A layout's responses made for one listener (from a SOFA file, with a headphone correction, or both) at one
    rate: one per loudspeaker, in the layout's channel order, to play in place of the embedded ones.

    Threading: immutable once made; shared with any thread.
*/
struct ResponseSet
{
    SpeakerLayoutID layoutId = -1;
    double sampleRate = 0.0;
    std::vector<std::shared_ptr<const RenderedResponse>> responses;

    /** The head-related set they were made from; null for the embedded responses' own (with a headphone
        correction alone). */
    std::shared_ptr<const HrtfSet> hrtf;
};

} // namespace korvane
