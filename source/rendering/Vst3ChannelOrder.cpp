#include "Vst3ChannelOrder.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <iterator>

namespace korvane::Vst3ChannelOrder
{
namespace
{
using X = juce::AudioChannelSet;
namespace V = Steinberg::Vst;
namespace A = Steinberg::Vst::SpeakerArr;

/** The speakers JUCE's wrapper gives one channel type each, both ways. The centre and the mono speaker, and the
    types and speakers without a partner, are handled in speakerOf and typeOf.
*/
struct TypeAndSpeaker
{
    X::ChannelType type;
    V::Speaker speaker;
};

// clang-format off
const TypeAndSpeaker typesAndSpeakers[] = {
    { X::left, V::kSpeakerL },                  { X::right, V::kSpeakerR },
    { X::LFE, V::kSpeakerLfe },                 { X::leftSurround, V::kSpeakerLs },
    { X::rightSurround, V::kSpeakerRs },        { X::leftCentre, V::kSpeakerLc },
    { X::rightCentre, V::kSpeakerRc },          { X::centreSurround, V::kSpeakerCs },
    { X::leftSurroundSide, V::kSpeakerSl },     { X::rightSurroundSide, V::kSpeakerSr },
    { X::topMiddle, V::kSpeakerTc },            { X::topFrontLeft, V::kSpeakerTfl },
    { X::topFrontCentre, V::kSpeakerTfc },      { X::topFrontRight, V::kSpeakerTfr },
    { X::topRearLeft, V::kSpeakerTrl },         { X::topRearCentre, V::kSpeakerTrc },
    { X::topRearRight, V::kSpeakerTrr },        { X::LFE2, V::kSpeakerLfe2 },
    { X::leftSurroundRear, V::kSpeakerLcs },    { X::rightSurroundRear, V::kSpeakerRcs },
    { X::proximityLeft, V::kSpeakerPl },        { X::proximityRight, V::kSpeakerPr },
    { X::ambisonicACN0, V::kSpeakerACN0 },      { X::ambisonicACN1, V::kSpeakerACN1 },
    { X::ambisonicACN2, V::kSpeakerACN2 },      { X::ambisonicACN3, V::kSpeakerACN3 },
    { X::ambisonicACN4, V::kSpeakerACN4 },      { X::ambisonicACN5, V::kSpeakerACN5 },
    { X::ambisonicACN6, V::kSpeakerACN6 },      { X::ambisonicACN7, V::kSpeakerACN7 },
    { X::ambisonicACN8, V::kSpeakerACN8 },      { X::ambisonicACN9, V::kSpeakerACN9 },
    { X::ambisonicACN10, V::kSpeakerACN10 },    { X::ambisonicACN11, V::kSpeakerACN11 },
    { X::ambisonicACN12, V::kSpeakerACN12 },    { X::ambisonicACN13, V::kSpeakerACN13 },
    { X::ambisonicACN14, V::kSpeakerACN14 },    { X::ambisonicACN15, V::kSpeakerACN15 },
    { X::topSideLeft, V::kSpeakerTsl },         { X::topSideRight, V::kSpeakerTsr },
    { X::bottomFrontLeft, V::kSpeakerBfl },     { X::bottomFrontCentre, V::kSpeakerBfc },
    { X::bottomFrontRight, V::kSpeakerBfr },    { X::bottomSideLeft, V::kSpeakerBsl },
    { X::bottomSideRight, V::kSpeakerBsr },     { X::bottomRearLeft, V::kSpeakerBrl },
    { X::bottomRearCentre, V::kSpeakerBrc },    { X::bottomRearRight, V::kSpeakerBrr },
};

/** The arrangements JUCE's wrapper converts with a fixed channel order (in the host's order) instead of one type
    per speaker bit. For 9.0.6 and 9.1.6 it calls the host's "L"/"R" wideLeft/wideRight and "Lc"/"Rc" left/right.
*/
struct FixedOrder
{
    V::SpeakerArrangement arrangement;
    std::initializer_list<X::ChannelType> types;
};

const FixedOrder fixedOrders[] = {
    { A::kEmpty, {} },
    { A::kMono, { X::centre } },
    { A::kStereo, { X::left, X::right } },
    { A::k30Cine, { X::left, X::right, X::centre } },
    { A::k30Music, { X::left, X::right, X::surround } },
    { A::k40Cine, { X::left, X::right, X::centre, X::surround } },
    { A::k50, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround } },
    { A::k51, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround } },
    { A::k60Cine, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::centreSurround } },
    { A::k61Cine, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::centreSurround } },
    { A::k60Music, { X::left, X::right, X::leftSurround, X::rightSurround, X::leftSurroundSide, X::rightSurroundSide } },
    { A::k61Music, { X::left, X::right, X::LFE, X::leftSurround, X::rightSurround, X::leftSurroundSide, X::rightSurroundSide } },
    { A::k70Music, { X::left, X::right, X::centre, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide } },
    { A::k70Cine, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre } },
    { A::k71Music, { X::left, X::right, X::centre, X::LFE, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide } },
    { A::k71Cine, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre } },
    { A::k40Music, { X::left, X::right, X::leftSurround, X::rightSurround } },
    { A::k51_4, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { A::k50_4, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { A::k71_2, { X::left, X::right, X::centre, X::LFE, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide, X::topSideLeft, X::topSideRight } },
    { A::k70_2, { X::left, X::right, X::centre, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide, X::topSideLeft, X::topSideRight } },
    { A::k71_4, { X::left, X::right, X::centre, X::LFE, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { A::k70_4, { X::left, X::right, X::centre, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { A::k71_6, { X::left, X::right, X::centre, X::LFE, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topSideLeft, X::topSideRight } },
    { A::k70_6, { X::left, X::right, X::centre, X::leftSurroundRear, X::rightSurroundRear, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topSideLeft, X::topSideRight } },
    { A::k91_6, { X::wideLeft, X::wideRight, X::centre, X::LFE, X::leftSurroundRear, X::rightSurroundRear, X::left, X::right, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topSideLeft, X::topSideRight } },
    { A::k90_6, { X::wideLeft, X::wideRight, X::centre, X::leftSurroundRear, X::rightSurroundRear, X::left, X::right, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topSideLeft, X::topSideRight } },
};
// clang-format on

/** The first speaker bit past the named ones: JUCE numbers types without a speaker from there. */
constexpr int firstUnnamedSpeakerBit = 33;
constexpr int typesBeforeUnnamedSpeakers = X::discreteChannel0 + 6;

V::Speaker speakerOf (const X& set, X::ChannelType type)
{
    if (type == X::centre)
        return set == X::mono() ? V::kSpeakerM : V::kSpeakerC;

    if (type == X::discreteChannel0)
        return V::kSpeakerM;

    for (const auto& entry : typesAndSpeakers)
        if (entry.type == type)
            return entry.speaker;

    // As JUCE numbers them (its shift is taken modulo 64 on this platform).
    const auto bit = (std::uint64_t) type - (std::uint64_t) typesBeforeUnnamedSpeakers + firstUnnamedSpeakerBit;
    return (V::Speaker) 1 << (bit & 63u);
}

X::ChannelType typeOf (Arrangement arrangement, V::Speaker speaker)
{
    if (speaker == V::kSpeakerC)
        return X::centre;

    if (speaker == V::kSpeakerM)
        return (arrangement & V::kSpeakerC) != 0 ? X::discreteChannel0 : X::centre;

    for (const auto& entry : typesAndSpeakers)
        if (entry.speaker == speaker)
            return entry.type;

    int bit = 0;

    while (bit < 63 && (speaker >> bit) != 1)
        ++bit;

    return static_cast<X::ChannelType> (typesBeforeUnnamedSpeakers + (bit - firstUnnamedSpeakerBit));
}

/** The speaker of each of the arrangement's channels, in the host's order. */
std::vector<V::Speaker> speakersOf (Arrangement arrangement)
{
    std::vector<V::Speaker> speakers;

    for (int bit = 0; bit < 64; ++bit)
        if ((arrangement & ((Arrangement) 1 << bit)) != 0)
            speakers.push_back ((V::Speaker) 1 << bit);

    return speakers;
}

/** The channel type JUCE's wrapper gives each of the host's channels, in the host's order. */
std::vector<X::ChannelType> typesInHostOrder (Arrangement arrangement)
{
    const auto fixed = std::find_if (std::begin (fixedOrders),
                                     std::end (fixedOrders),
                                     [arrangement] (const auto& entry) { return entry.arrangement == arrangement; });

    if (fixed != std::end (fixedOrders))
        return { fixed->types.begin(), fixed->types.end() };

    std::vector<X::ChannelType> types;

    for (const auto speaker : speakersOf (arrangement))
        types.push_back (typeOf (arrangement, speaker));

    return types;
}
} // namespace

Arrangement getArrangement (const juce::AudioChannelSet& bus)
{
    if (bus.isDiscreteLayout())
        return 0;

    for (const auto& entry : fixedOrders)
        if (X::channelSetWithChannels (entry.types) == bus)
            return entry.arrangement;

    Arrangement arrangement = 0;

    for (const auto type : bus.getChannelTypes())
        arrangement |= speakerOf (bus, type);

    return arrangement;
}

juce::AudioChannelSet getChannelSet (Arrangement arrangement)
{
    const auto types = typesInHostOrder (arrangement);
    return X::channelSetWithChannels (juce::Array<X::ChannelType> (types.data(), (int) types.size()));
}

std::vector<int> getBusChannels (const juce::AudioChannelSet& bus)
{
    std::vector<int> channels;

    if (bus.isDiscreteLayout())
    {
        for (int i = 0; i < bus.size(); ++i)
            channels.push_back (i);

        return channels;
    }

    for (const auto type : typesInHostOrder (getArrangement (bus)))
        channels.push_back (bus.getChannelIndexForType (type));

    return channels;
}

std::vector<Arrangement> getSpeakers (Arrangement arrangement)
{
    const auto speakers = speakersOf (arrangement);
    return { speakers.begin(), speakers.end() };
}

int getHostChannel (Arrangement arrangement, Arrangement speaker)
{
    if (speaker == 0 || (arrangement & speaker) == 0)
        return -1;

    return juce::countNumberOfBits ((juce::uint64) (arrangement & (speaker - 1)));
}

} // namespace korvane::Vst3ChannelOrder
