#pragma once

#include "Edition.h"
#include "SpeakerLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace korvane
{

/*  Which channel of a host's input bus feeds which loudspeaker of a layout.

    Every layout whose loudspeakers VST3 names has the channel set of that speaker arrangement (5.1, 7.1.4,
    22.2 and so on): one JUCE channel type per loudspeaker, chosen so that JUCE's VST3 wrapper turns the host's
    arrangement into exactly that set. A loudspeaker is then fed by the bus channel of its type, wherever the
    arrangement puts it (VST3's 7.1.2 puts the rear surrounds before the side surrounds, the catalogue the other
    way round). The other layouts (the cube layouts, "LFE", "LFE2ch") take discrete channels, in the
    catalogue's channel order; on a bus that has their loudspeakers' types (the LFE channels of a 5.1 or 22.2
    bus, say), they are fed by type too.

    Threading: any thread but the audio thread (the functions allocate).
*/

/** The channel set of a layout's input bus: its speaker arrangement, or that many discrete channels. */
juce::AudioChannelSet getLayoutChannelSet (SpeakerLayoutID layoutId);

/** True when VST3 names the layout's speaker arrangement. */
bool hasSpeakerArrangement (SpeakerLayoutID layoutId);

/** For each loudspeaker of the layout, in catalogue order, the index of the bus channel that feeds it, or -1 when
    the bus has none for it. A bus that carries the channel type of every loudspeaker feeds each by type; any
    other bus feeds loudspeaker i from channel i.
*/
std::vector<int> getSpeakerChannels (SpeakerLayoutID layoutId, const juce::AudioChannelSet& bus);

/** The first layout of the edition (in its order) whose speaker arrangement the bus has, or -1. */
SpeakerLayoutID findLayoutForChannelSet (const juce::AudioChannelSet& bus, const Edition& edition);

} // namespace korvane
