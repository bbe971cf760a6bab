#include "FileChannels.h"

#include <algorithm>

namespace korvane
{
namespace
{
using X = juce::AudioChannelSet;

/** Distinct speaker types that VST3 names, for a file whose channels name none: its channels in file order. */
const X::ChannelType genericTypes[] = {
    X::left,
    X::right,
    X::centre,
    X::LFE,
    X::leftSurround,
    X::rightSurround,
    X::leftCentre,
    X::rightCentre,
    X::centreSurround,
    X::leftSurroundSide,
    X::rightSurroundSide,
    X::topMiddle,
    X::topFrontLeft,
    X::topFrontCentre,
    X::topFrontRight,
    X::topRearLeft,
    X::topRearCentre,
    X::topRearRight,
    X::LFE2,
    X::leftSurroundRear,
    X::rightSurroundRear,
    X::topSideLeft,
    X::topSideRight,
    X::bottomFrontLeft,
    X::bottomFrontCentre,
    X::bottomFrontRight,
};
} // namespace

FileChannels::FileChannels (const juce::AudioChannelSet& fileSet, int numChannels)
{
    auto types = fileSet.getChannelTypes();
    const auto isDiscrete = [] (X::ChannelType type) { return type >= X::discreteChannel0 || type == X::unknown; };
    named = types.size() == numChannels && std::none_of (types.begin(), types.end(), isDiscrete);

    if (! named)
    {
        types.clear();

        for (int i = 0; i < numChannels && i < (int) std::size (genericTypes); ++i)
            types.add (genericTypes[i]);

        // Only the widest files (more channels than any layout has) get here without a name for every channel.
        for (int i = types.size(); i < numChannels; ++i)
            types.add (static_cast<X::ChannelType> (X::discreteChannel0 + i));
    }
    else if (types.contains (X::leftSurround) && types.contains (X::leftSurroundSide))
    {
        // 7.x: WAVE's back surrounds are VST3's rear surrounds.
        types.set (types.indexOf (X::leftSurround), X::leftSurroundRear);

        if (types.contains (X::rightSurround))
            types.set (types.indexOf (X::rightSurround), X::rightSurroundRear);
    }
    else if (types.contains (X::leftSurroundSide) && ! types.contains (X::leftSurround) && ! types.contains (X::LFE2))
    {
        // 5.x with side surrounds: VST3's 5.x has one pair of surrounds.
        types.set (types.indexOf (X::leftSurroundSide), X::leftSurround);

        if (types.contains (X::rightSurroundSide))
            types.set (types.indexOf (X::rightSurroundSide), X::rightSurround);
    }

    bus = X::channelSetWithChannels (types);

    for (const auto type : types)
        busChannels.push_back (bus.getChannelIndexForType (type));
}

} // namespace korvane
