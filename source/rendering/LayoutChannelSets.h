#pragma once

#include "Edition.h"
#include "SpeakerLayout.h"
#include "Vst3ChannelOrder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace korvane
{

/*  Which channel of a host's input bus feeds which loudspeaker of a layout.

    A VST3 host names its bus by a speaker arrangement. Where that arrangement is a layout's (5.1, 7.1.4, 9.1.6,
    22.2, the cube, ...), each loudspeaker is fed by the host's channel whose speaker means that loudspeaker's
    place, wherever the arrangement puts it (VST3's 7.x arrangements put the rear surrounds before the side
    surrounds, the catalogue the other way round) and whatever JUCE calls it (Vst3ChannelOrder undoes JUCE's
    reordering). A layout chosen on such a bus that has all of its speakers (5.1 on a 7.1.4 bus, "LFE2ch" on
    a 22.2 bus) is fed the same way. On any other bus (a host's first N speakers, as Ardour builds for a wide
    track, or a discrete bus) loudspeaker i is fed from the host's channel i.

    Threading: any thread but the audio thread (the functions allocate).
*/

/** The channel set of a layout's input bus, as JUCE's VST3 wrapper makes it of the layout's speaker arrangement,
    or that many discrete channels for a layout without one.
*/
juce::AudioChannelSet getLayoutChannelSet (SpeakerLayoutID layoutId);

/** True when VST3 names the layout's speaker arrangement. */
bool hasSpeakerArrangement (SpeakerLayoutID layoutId);

/** For each loudspeaker of the layout, in catalogue order, the index of the bus channel that feeds it, or -1 when
    the bus has none for it.
*/
std::vector<int> getSpeakerChannels (SpeakerLayoutID layoutId, const juce::AudioChannelSet& bus);

/** The bus channels that "Tarn On" switched off plays to the left and the right ear: the host's first and second
    channel (its "L" and "R" in every surround arrangement), each where it feeds a loudspeaker of the layout, else
    -1 (silence).
*/
std::array<int, 2> getDryChannels (SpeakerLayoutID layoutId, const juce::AudioChannelSet& bus);

/** The first layout of the edition (in its order) whose speaker arrangement the bus has, or -1 for a bus whose
    arrangement names no layout.
*/
SpeakerLayoutID findLayoutForChannelSet (const juce::AudioChannelSet& bus, const Edition& edition);

/** The first layout of the edition whose speaker arrangement this is (a file's WAVE channel mask names the same
    speakers by the same bits), or -1.
*/
SpeakerLayoutID findLayoutForArrangement (Vst3ChannelOrder::Arrangement arrangement, const Edition& edition);

/** For channels that carry the arrangement's speakers in its order (a WAVE file's channels and mask, say), the
    loudspeaker of the layout each feeds: the loudspeaker of its own speaker where the layout has it (a 7.1.2
    file's sides at the side surrounds), else the nearest free loudspeaker of its kind (its top front pair at
    the top middle pair of "7.1.2ch (Tp 45°)"), -1 when none is left.
*/
std::vector<int> getLoudspeakersBySpeaker (SpeakerLayoutID layoutId, Vst3ChannelOrder::Arrangement arrangement);

} // namespace korvane
