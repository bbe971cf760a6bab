#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/ChannelPlaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace korvane
{
namespace
{
using X = juce::AudioChannelSet;
using test::Place;
using test::placesOfTypes;
using test::Ring;

Ring ringOf (const Speaker& speaker)
{
    const auto& name = speaker.name;

    if (speaker.isLFE)
        return Ring::lfe;

    if (name.startsWith ("Bt"))
        return Ring::lower;

    for (const auto* prefix : { "H", "Tp", "T0", "Ltf", "Rtf", "Ltr", "Rtr", "Ltm", "Rtm" })
        if (name.startsWith (prefix))
            return Ring::upper;

    return Ring::earLevel;
}

/** The azimuth the diagram draws the speaker at (front is up, +x right): positive to the left. */
double azimuthOf (const Speaker& speaker)
{
    return juce::radiansToDegrees (std::atan2 (-(double) speaker.position.x, -(double) speaker.position.y));
}

TEST (LayoutChannelSets, EveryNamedArrangementFeedsEachLoudspeakerFromTheChannelOfItsPlace)
{
    int reordered = 0;

    for (const auto layoutId : Edition::full().getLayoutIds())
    {
        const auto& layout = getSpeakerLayout (layoutId);
        const auto bus = getLayoutChannelSet (layoutId);
        ASSERT_EQ (bus.size(), (int) layout.speakers.size()) << layout.name;

        const auto channels = getSpeakerChannels (layoutId, bus);
        EXPECT_EQ (std::set<int> (channels.begin(), channels.end()).size(), channels.size())
            << layout.name << ": two loudspeakers share a channel";

        if (! hasSpeakerArrangement (layoutId))
        {
            EXPECT_TRUE (bus.isDiscreteLayout()) << layout.name;

            for (size_t i = 0; i < channels.size(); ++i)
                EXPECT_EQ (channels[i], (int) i) << layout.name << ": discrete channels feed in catalogue order";

            continue;
        }

        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& speaker = layout.speakers[i];
            ASSERT_GE (channels[i], 0) << layout.name << " " << speaker.name;
            const auto type = bus.getTypeOfChannel (channels[i]);
            const auto place = placesOfTypes().find (type);
            ASSERT_NE (place, placesOfTypes().end())
                << layout.name << ": no place for " << X::getChannelTypeName (type);

            EXPECT_EQ (ringOf (speaker), place->second.ring)
                << layout.name << ": " << speaker.name << " fed by " << X::getChannelTypeName (type);

            if (place->second.ring != Ring::lfe && speaker.position != juce::Point<float>())
            {
                EXPECT_TRUE (place->second.contains (azimuthOf (speaker)))
                    << layout.name << ": " << speaker.name << " at " << azimuthOf (speaker) << " degrees fed by "
                    << X::getChannelTypeName (type);
            }
        }

        reordered += channels != getSpeakerChannels (layoutId, X::discreteChannels (bus.size())) ? 1 : 0;
    }

    // The host's channel order differs from the catalogue's in these; a map that returned the catalogue order
    // would fail them above.
    EXPECT_GE (reordered, 10);
}

TEST (LayoutChannelSets, TheBusFindsItsLayout)
{
    // Every arrangement names the first layout of its set; layouts that share one (the Tp 30 and Tp 45 variants)
    // give way to the lower identifier.
    for (const auto layoutId : Edition::full().getLayoutIds())
    {
        if (! hasSpeakerArrangement (layoutId))
            continue;

        const auto found = findLayoutForChannelSet (getLayoutChannelSet (layoutId), Edition::full());
        ASSERT_GE (found, 0);
        EXPECT_LE (found, layoutId);
        EXPECT_EQ (getLayoutChannelSet (found), getLayoutChannelSet (layoutId));
    }

    const std::tuple<X, const char*> cases[] = {
        { X::stereo(), "Stereo" },
        { X::create5point1(), "5.1ch" },
        { X::create7point1(), "7.1ch" },
        { X::create7point1point4(), "7.1.4ch (Tp 30\xc2\xb0)" },
        { X::create7point1point2(), "7.1.2ch (Tp 45\xc2\xb0)" },
        { X::create9point1point6(), "9.1.6ch (Tp 45\xc2\xb0)" },
        { X::discreteChannels (24), "" },
        { X::mono(), "" },
    };

    for (const auto& [bus, expected] : cases)
    {
        const auto found = findLayoutForChannelSet (bus, Edition::full());
        EXPECT_EQ (found >= 0 ? getSpeakerLayout (found).name : juce::String(), juce::String::fromUTF8 (expected))
            << bus.getDescription();
    }

    // The Lite edition offers no surround layout, so a 5.1 bus names none of its layouts.
    EXPECT_EQ (findLayoutForChannelSet (X::create5point1(), Edition::lite()), -1);
    EXPECT_EQ (getSpeakerLayout (findLayoutForChannelSet (X::stereo(), Edition::lite())).name, "Stereo");
}

TEST (LayoutChannelSets, ABusWithoutEveryTypeFeedsByPosition)
{
    // A discrete bus, or one that lacks a loudspeaker's type, feeds loudspeaker i from channel i; channels past
    // the bus's end feed nothing.
    const auto layoutId = getSpeakerLayoutByName ("5.1ch").id;
    EXPECT_EQ (getSpeakerChannels (layoutId, X::discreteChannels (6)), (std::vector<int>{ 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (getSpeakerChannels (layoutId, X::stereo()), (std::vector<int>{ 0, 1, -1, -1, -1, -1 }));

    // "LFE2ch" on a 22.2 bus takes the two LFE channels.
    const auto bus = getLayoutChannelSet (getSpeakerLayoutByName ("22.2ch").id);
    const auto lfe = getSpeakerChannels (getSpeakerLayoutByName ("LFE2ch").id, bus);
    ASSERT_EQ (lfe.size(), 2u);
    EXPECT_EQ (bus.getTypeOfChannel (lfe[0]), X::LFE);
    EXPECT_EQ (bus.getTypeOfChannel (lfe[1]), X::LFE2);
}

} // namespace
} // namespace korvane
