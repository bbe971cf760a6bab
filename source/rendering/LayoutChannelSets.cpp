#include "LayoutChannelSets.h"

#include "SpeakerLayoutCatalogue.h"

#include <algorithm>

namespace korvane
{
namespace
{
using X = juce::AudioChannelSet;

struct LayoutChannels
{
    SpeakerLayoutID id;
    std::initializer_list<X::ChannelType> types; // one per loudspeaker, in catalogue order
    bool named = true; // false: VST3 has no such arrangement, the bus is discrete
};

// The types follow JUCE's conversion of each VST3 arrangement (its own table where it has one, else one type
// per speaker bit): VST3 "Ls/Rs" are the rear surrounds of the 7.x and 9.x arrangements and "Sl/Sr" the sides;
// 9.x.4 names the wides "Lc/Rc", while JUCE calls the front pair of 9.x.6 "left/right" and its wides "wide".
// clang-format off
const LayoutChannels layoutChannels[] = {
    { 0,  { X::left, X::right } },                                                                      // Stereo
    { 1,  { X::left, X::centre, X::right } },                                                           // LCR (3.0 Cine)
    { 2,  { X::left, X::right, X::leftSurround, X::rightSurround } },                                   // 4.0 Music
    { 3,  { X::left, X::right, X::leftSurround, X::rightSurround, X::LFE } },                           // 4.1 Music
    { 4,  { X::left, X::right, X::centre, X::leftSurround, X::rightSurround } },                        // 5.0
    { 5,  { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround } },                // 5.1
    { 6,  { X::left, X::right, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround } }, // 6.0 Music
    { 7,  { X::left, X::right, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::LFE } }, // 6.1 Music
    { 8,  { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear } }, // 7.0 Music
    { 9,  { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear } }, // 7.1 Music
    { 10, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::centreSurround, X::leftSurroundSide, X::rightSurroundSide } }, // 8.0 Music
    { 11, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::centreSurround, X::leftSurroundSide, X::rightSurroundSide, X::LFE } }, // 8.1 Music
    { 12, { X::bottomFrontLeft, X::bottomFrontRight, X::bottomRearLeft, X::bottomRearRight, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }, false }, // Cube
    { 13, { X::bottomFrontLeft, X::bottomFrontRight, X::bottomRearLeft, X::bottomRearRight, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::LFE }, false },
    { 14, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre } }, // 9.0 Cine
    { 15, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre } }, // 9.1 Cine
    { 16, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } }, // 5.0.4
    { 17, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } }, // 5.1.4
    { 18, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { 19, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { 20, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle } }, // 5.0.5
    { 21, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle } }, // 5.1.5
    { 22, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre } }, // 5.0.6
    { 23, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre } }, // 5.1.6
    { 24, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topSideLeft, X::topSideRight } }, // 7.0.2
    { 25, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topSideLeft, X::topSideRight } }, // 7.1.2
    { 26, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } }, // 7.0.4
    { 27, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } }, // 7.1.4
    { 28, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { 29, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } },
    { 30, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre } }, // 7.0.6 (Tc Tfc)
    { 31, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre } }, // 7.1.6 (Tc Tfc)
    { 32, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight } }, // 7.0.6
    { 33, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight } }, // 7.1.6
    { 34, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } }, // 9.0.4
    { 35, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight } }, // 9.1.4
    { 36, { X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::wideLeft, X::wideRight, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight } }, // 9.0.6
    { 37, { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::wideLeft, X::wideRight, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight } }, // 9.1.6
    { 38, { X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::centreSurround, X::leftSurroundSide, X::rightSurroundSide,
            X::topFrontLeft, X::topFrontRight, X::topFrontCentre, X::topMiddle, X::topRearLeft, X::topRearRight, X::topSideLeft, X::topSideRight, X::topRearCentre,
            X::bottomFrontCentre, X::bottomFrontLeft, X::bottomFrontRight } }, // 22.0
    { 39, { X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::centreSurround, X::LFE2,
            X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topFrontCentre, X::topMiddle, X::topRearLeft, X::topRearRight,
            X::topSideLeft, X::topSideRight, X::topRearCentre, X::bottomFrontCentre, X::bottomFrontLeft, X::bottomFrontRight } }, // 22.2
    { 40, { X::LFE }, false },          // LFE
    { 41, { X::LFE, X::LFE2 }, false }, // LFE2ch
};
// clang-format on

const LayoutChannels* findChannels (SpeakerLayoutID layoutId)
{
    for (const auto& entry : layoutChannels)
        if (entry.id == layoutId)
            return &entry;

    return nullptr;
}
} // namespace

bool hasSpeakerArrangement (SpeakerLayoutID layoutId)
{
    const auto* entry = findChannels (layoutId);
    return entry != nullptr && entry->named;
}

juce::AudioChannelSet getLayoutChannelSet (SpeakerLayoutID layoutId)
{
    if (hasSpeakerArrangement (layoutId))
        return juce::AudioChannelSet::channelSetWithChannels (findChannels (layoutId)->types);

    return juce::AudioChannelSet::discreteChannels ((int) getSpeakerLayout (layoutId).speakers.size());
}

std::vector<int> getSpeakerChannels (SpeakerLayoutID layoutId, const juce::AudioChannelSet& bus)
{
    const auto numSpeakers = (int) getSpeakerLayout (layoutId).speakers.size();
    std::vector<int> channels ((size_t) numSpeakers, -1);
    const auto* entry = findChannels (layoutId);

    const auto byType = entry != nullptr
        && std::all_of (entry->types.begin(),
                        entry->types.end(),
                        [&bus] (auto type) { return bus.getChannelIndexForType (type) >= 0; });

    for (int i = 0; i < numSpeakers; ++i)
        if (byType)
            channels[(size_t) i] = bus.getChannelIndexForType (entry->types.begin()[i]);
        else if (i < bus.size())
            channels[(size_t) i] = i;

    return channels;
}

SpeakerLayoutID findLayoutForChannelSet (const juce::AudioChannelSet& bus, const Edition& edition)
{
    for (const auto layoutId : edition.getLayoutIds())
        if (hasSpeakerArrangement (layoutId) && getLayoutChannelSet (layoutId) == bus)
            return layoutId;

    return -1;
}

} // namespace korvane
