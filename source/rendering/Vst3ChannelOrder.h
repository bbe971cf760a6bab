#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace korvane
{

/*  The host's view of a bus: which VST3 speakers it carries and in which order.

    A VST3 host names a bus by a speaker arrangement (one bit per speaker) and hands its channels in the order of
    those bits. JUCE's VST3 wrapper (7.0.5) turns the arrangement into a juce::AudioChannelSet and reorders the
    channels into that set's order, which is sorted by JUCE's channel types; the processor only sees the set.
    These functions undo that: from the set, the arrangement the host set and, for each of the host's channels,
    the bus channel that carries it. They follow JUCE's conversion step by step (its table of arrangements with a
    fixed order, one type per speaker bit otherwise), so that they agree with it for every arrangement, the 9.0.6
    and 9.1.6 ones included, where JUCE calls the host's front pair "wide" and its wides "left" and "right".

    A discrete set (the standalone monitor's and the LV2 wrapper's buses, which no VST3 arrangement produces) is
    the host's channels in order, with no speakers.

    Threading: any thread but the audio thread (the functions allocate).
*/
namespace Vst3ChannelOrder
{

using Arrangement = std::uint64_t;

/** The speaker arrangement a VST3 host set for a bus that JUCE's wrapper turned into this set; 0 for a discrete
    set.
*/
Arrangement getArrangement (const juce::AudioChannelSet& bus);

/** The set JUCE's wrapper makes of a VST3 speaker arrangement. */
juce::AudioChannelSet getChannelSet (Arrangement arrangement);

/** For each of the host's channels, in the host's (VST3) order, the bus channel that carries it. */
std::vector<int> getBusChannels (const juce::AudioChannelSet& bus);

/** The speaker of each of the arrangement's channels, in the host's order. */
std::vector<Arrangement> getSpeakers (Arrangement arrangement);

/** The position of a speaker among the arrangement's channels (its host channel), or -1 without it. */
int getHostChannel (Arrangement arrangement, Arrangement speaker);

} // namespace Vst3ChannelOrder
} // namespace korvane
