#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace korvane
{

/** The permutation between JUCE's channel order of a bus and the VST3 speaker order of the same bus, as
    JUCE's VST3 wrapper maps them.

    VST3 orders a bus's channels by the bit of each speaker in its speaker arrangement; JUCE orders them by
    channel type. For mono and stereo the two orders agree.
*/
class Vst3ChannelOrder
{
public:
    /** For every VST3 channel index v of the set, the JUCE channel index of the same speaker. */
    static std::vector<int> getJuceChannelsInVst3Order (const juce::AudioChannelSet& set);

    /** The inverse: for every JUCE channel index j, the VST3 channel index of the same speaker. */
    static std::vector<int> getVst3ChannelsInJuceOrder (const juce::AudioChannelSet& set);
};

} // namespace korvane
