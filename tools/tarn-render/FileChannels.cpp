#include "FileChannels.h"

#include "rendering/Edition.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"

namespace korvane
{
namespace
{
using Arrangement = Vst3ChannelOrder::Arrangement;

/** The speakers a WAVE channel mask can name: its 18 bits are VST3's first 18 speakers. */
constexpr Arrangement waveSpeakers = 0x3ffff;
constexpr Arrangement backPair = 0x30, betweenBackAndSide = 0x1c0, sidePair = 0x600;

/** A 5.x file whose surrounds are marked "side" carries the surrounds of 5.x, which VST3 calls Ls and Rs (no
    speaker lies between the two pairs, so the channels keep their order).
*/
Arrangement readSideSurroundsAsSurrounds (Arrangement mask)
{
    if ((mask & (backPair | betweenBackAndSide)) == 0 && (mask & sidePair) == sidePair)
        return (mask & ~sidePair) | backPair;

    return mask;
}
} // namespace

FileChannels::FileChannels (juce::uint32 mask, int numChannelsIn)
    : numChannels (numChannelsIn)
{
    masked = mask != 0 && (mask & ~waveSpeakers) == 0 && juce::countNumberOfBits (mask) == numChannels;
    arrangement = masked ? readSideSurroundsAsSurrounds (mask)
                         : (numChannels >= 64 ? ~Arrangement() : (((Arrangement) 1 << numChannels) - 1));
}

SpeakerLayoutID FileChannels::getNamedLayout() const
{
    return findLayoutForArrangement (arrangement, Edition::full());
}

std::vector<int> FileChannels::getLoudspeakers (SpeakerLayoutID layoutId) const
{
    // Channels without a mask that the layout's own speakers describe (six channels of 5.1, say) go by them too.
    if (masked || getNamedLayout() == layoutId)
        return getLoudspeakersBySpeaker (layoutId, arrangement);

    const auto numSpeakers = (int) getSpeakerLayout (layoutId).speakers.size();
    std::vector<int> loudspeakers ((size_t) numChannels, -1);

    for (int channel = 0; channel < numChannels && channel < numSpeakers; ++channel)
        loudspeakers[(size_t) channel] = channel;

    return loudspeakers;
}

} // namespace korvane
