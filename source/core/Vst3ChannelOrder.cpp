#include "Vst3ChannelOrder.h"

#include <algorithm>
#include <cstdint>

namespace korvane
{
namespace
{
using ChannelType = juce::AudioChannelSet::ChannelType;

struct SpeakerBit
{
    ChannelType type;
    int bit;
};

using S = juce::AudioChannelSet;

/** The VST3 speaker bit that JUCE's wrapper assigns to each channel type (centre of a mono set aside). */
constexpr SpeakerBit speakerBits[] = {
    { S::left, 0 },
    { S::right, 1 },
    { S::centre, 2 },
    { S::LFE, 3 },
    { S::leftSurround, 4 },
    { S::rightSurround, 5 },
    { S::leftCentre, 6 },
    { S::rightCentre, 7 },
    { S::centreSurround, 8 },
    { S::leftSurroundSide, 9 },
    { S::rightSurroundSide, 10 },
    { S::topMiddle, 11 },
    { S::topFrontLeft, 12 },
    { S::topFrontCentre, 13 },
    { S::topFrontRight, 14 },
    { S::topRearLeft, 15 },
    { S::topRearCentre, 16 },
    { S::topRearRight, 17 },
    { S::LFE2, 18 },
    { S::discreteChannel0, 19 },
    { S::ambisonicACN0, 20 },
    { S::ambisonicACN1, 21 },
    { S::ambisonicACN2, 22 },
    { S::ambisonicACN3, 23 },
    { S::topSideLeft, 24 },
    { S::topSideRight, 25 },
    { S::leftSurroundRear, 26 },
    { S::rightSurroundRear, 27 },
    { S::bottomFrontLeft, 28 },
    { S::bottomFrontCentre, 29 },
    { S::bottomFrontRight, 30 },
    { S::proximityLeft, 31 },
    { S::proximityRight, 32 },
    { S::bottomSideLeft, 33 },
    { S::bottomSideRight, 34 },
    { S::bottomRearLeft, 35 },
    { S::bottomRearCentre, 36 },
    { S::bottomRearRight, 37 },
    { S::ambisonicACN4, 38 },
    { S::ambisonicACN5, 39 },
    { S::ambisonicACN6, 40 },
    { S::ambisonicACN7, 41 },
    { S::ambisonicACN8, 42 },
    { S::ambisonicACN9, 43 },
    { S::ambisonicACN10, 44 },
    { S::ambisonicACN11, 45 },
    { S::ambisonicACN12, 46 },
    { S::ambisonicACN13, 47 },
    { S::ambisonicACN14, 48 },
    { S::ambisonicACN15, 49 },
};

/** Bit of the mono speaker, which VST3 uses for the single channel of a mono set. */
constexpr int monoSpeakerBit = 19;

/** Position of the VST3 speaker bit for a channel type of the set; -1 when it has none. */
int getVst3SpeakerBit (const juce::AudioChannelSet& set, ChannelType type)
{
    if (type == S::centre && set == S::mono())
        return monoSpeakerBit;

    for (const auto& entry : speakerBits)
        if (entry.type == type)
            return entry.bit;

    return -1;
}
} // namespace

std::vector<int> Vst3ChannelOrder::getJuceChannelsInVst3Order (const juce::AudioChannelSet& set)
{
    struct Channel
    {
        std::int64_t key;
        int juceIndex;
    };

    std::vector<Channel> channels;
    const auto types = set.getChannelTypes();

    for (int j = 0; j < types.size(); ++j)
    {
        const auto bit = getVst3SpeakerBit (set, types.getUnchecked (j));
        // Channels without a VST3 speaker follow the named ones in their JUCE order.
        channels.push_back ({ bit >= 0 ? bit : 64 + j, j });
    }

    std::stable_sort (channels.begin(), channels.end(), [] (const auto& a, const auto& b) { return a.key < b.key; });

    std::vector<int> result;
    result.reserve (channels.size());

    for (const auto& channel : channels)
        result.push_back (channel.juceIndex);

    return result;
}

std::vector<int> Vst3ChannelOrder::getVst3ChannelsInJuceOrder (const juce::AudioChannelSet& set)
{
    const auto juceForVst3 = getJuceChannelsInVst3Order (set);
    std::vector<int> result (juceForVst3.size());

    for (size_t v = 0; v < juceForVst3.size(); ++v)
        result[(size_t) juceForVst3[v]] = static_cast<int> (v);

    return result;
}

} // namespace korvane
