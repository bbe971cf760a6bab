#pragma once

#include "Speaker.h"

#include <vector>

namespace korvane
{

/** Identifies a layout of the catalogue: 0 to 41, or -1 for the invalid layout "Invalid".
    The same number selects the layout's impulse-response list.
*/
using SpeakerLayoutID = std::int32_t;

/** A loudspeaker layout: its speakers in host channel order (channel i feeds speakers[i]).

    A plain value that carries its own copies of its speakers.
    Threading: immutable once the catalogue is built; any thread may read it.
*/
struct SpeakerLayout
{
    SpeakerLayoutID id = -1;
    std::vector<Speaker> speakers;

    /** The display name, e.g. "5.1ch". Persisted in the plug-in state; matched case-sensitively. */
    juce::String name;
};

} // namespace korvane
