#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

namespace korvane
{

/** Identifies a loudspeaker of the catalogue: 0 to 61, or -1 for the invalid speaker. */
using SpeakerID = std::int32_t;

/** One loudspeaker of the catalogue: a plain value, copied freely.

    Threading: immutable once the catalogue is built; any thread may read it.
*/
struct Speaker
{
    SpeakerID id = -1;

    /** The icon drawn while the speaker is active; null for the invalid speaker. */
    std::function<juce::Image()> getActiveImage;

    /** The same icon drawn while the speaker is switched off; null for the invalid speaker. */
    std::function<juce::Image()> getInactiveImage;

    /** Drawing position in diagram units relative to the listener: +x right, +y down (front is up). */
    juce::Point<float> position;

    /** The speaker's label, e.g. "Ls110". Persisted in the plug-in state; matched case-sensitively. */
    juce::String name;

    bool isLFE = false;
};

} // namespace korvane
