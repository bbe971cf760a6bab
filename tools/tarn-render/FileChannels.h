#pragma once

#include "rendering/SpeakerLayout.h"
#include "rendering/Vst3ChannelOrder.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace korvane
{

/** What a file's channels carry, and which loudspeaker of a layout each of them feeds.

    A WAVE file's channel mask names each channel's speaker with the bits VST3 uses for the same speakers (front
    left, right, centre, LFE, back left and right, ..., top back right), the channels in the order of the bits. A
    mask that is a layout's arrangement names that layout (5.1, 7.1.4, the octagon, the cube, ...); a 5.x file
    whose surrounds are marked "side" is read as 5.x. With a layout named on the command line, each channel goes
    to the loudspeaker its speaker names, or the nearest one left (a 7.1.2 file's top front pair to the top
    middle pair of "7.1.2ch (Tp 45°)"). A file without a usable mask carries the first speakers of the list in
    order (six channels: 5.1); with a layout named, channel i feeds its loudspeaker i.

    Threading: a plain value; any thread.
*/
class FileChannels
{
public:
    /** mask: the file's WAVE channel mask, 0 when it has none. */
    FileChannels (juce::uint32 mask, int numChannels);

    int getNumChannels() const noexcept { return numChannels; }

    /** True when the file's mask names one speaker for each channel. */
    bool hasMask() const noexcept { return masked; }

    /** The speakers the channels carry, in the file's order. */
    Vst3ChannelOrder::Arrangement getArrangement() const noexcept { return arrangement; }

    /** The layout the file's speakers are, or -1. */
    SpeakerLayoutID getNamedLayout() const;

    /** For each file channel, the loudspeaker of the layout it feeds, or -1. */
    std::vector<int> getLoudspeakers (SpeakerLayoutID layoutId) const;

private:
    int numChannels;
    bool masked = false;
    Vst3ChannelOrder::Arrangement arrangement = 0;
};

} // namespace korvane
