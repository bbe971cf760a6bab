#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "rendering/Vst3ChannelOrder.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace korvane
{
namespace
{
using X = juce::AudioChannelSet;

TEST (LayoutChannelSets, EveryLayoutsOwnBusFeedsEachLoudspeakerFromAChannelOfItsOwn)
{
    // Where each channel lands is judged from the host's side (HostArrangement in the hosted tests); here: every
    // layout's own bus has a channel for every loudspeaker, and no channel feeds two.
    for (const auto layoutId : Edition::full().getLayoutIds())
    {
        const auto& layout = getSpeakerLayout (layoutId);
        const auto bus = getLayoutChannelSet (layoutId);
        ASSERT_EQ (bus.size(), (int) layout.speakers.size()) << layout.name;
        EXPECT_EQ (bus.isDiscreteLayout(), ! hasSpeakerArrangement (layoutId)) << layout.name;

        const auto channels = getSpeakerChannels (layoutId, bus);
        EXPECT_EQ (std::set<int> (channels.begin(), channels.end()).size(), channels.size())
            << layout.name << ": two loudspeakers share a channel";
        EXPECT_EQ (*std::min_element (channels.begin(), channels.end()), 0) << layout.name;
        EXPECT_EQ (*std::max_element (channels.begin(), channels.end()), bus.size() - 1) << layout.name;
    }
}

TEST (Vst3ChannelOrder, UndoesJucesConversionOfEveryArrangement)
{
    // Every layout's arrangement, the first N speakers a host may give a wide track, and a few others: JUCE's set
    // of each gives the arrangement back, and the host channels map onto distinct bus channels of the right type.
    std::vector<Vst3ChannelOrder::Arrangement> arrangements;

    for (const auto layoutId : Edition::full().getLayoutIds())
        if (hasSpeakerArrangement (layoutId))
            arrangements.push_back (Vst3ChannelOrder::getArrangement (getLayoutChannelSet (layoutId)));

    for (int n = 1; n <= 24; ++n)
        arrangements.push_back (((Vst3ChannelOrder::Arrangement) 1 << n) - 1);

    for (const auto arrangement : arrangements)
    {
        const auto set = Vst3ChannelOrder::getChannelSet (arrangement);
        ASSERT_EQ (set.size(), juce::countNumberOfBits ((juce::uint64) arrangement)) << std::hex << arrangement;
        EXPECT_EQ (Vst3ChannelOrder::getArrangement (set), arrangement) << std::hex << arrangement;

        const auto busChannels = Vst3ChannelOrder::getBusChannels (set);
        ASSERT_EQ ((int) busChannels.size(), set.size()) << std::hex << arrangement;
        EXPECT_EQ (std::set<int> (busChannels.begin(), busChannels.end()).size(), busChannels.size())
            << std::hex << arrangement;
        EXPECT_EQ (*std::min_element (busChannels.begin(), busChannels.end()), 0) << std::hex << arrangement;
    }

    // JUCE's 9.1.6 names the host's front pair "wide" and its wides "left"/"right"; its 9.1.4 takes each by name.
    const auto nineOneSix = Vst3ChannelOrder::getChannelSet (Steinberg::Vst::SpeakerArr::k91_6);
    EXPECT_EQ (nineOneSix.getTypeOfChannel (Vst3ChannelOrder::getBusChannels (nineOneSix)[0]), X::wideLeft);
    EXPECT_EQ (nineOneSix.getTypeOfChannel (Vst3ChannelOrder::getBusChannels (nineOneSix)[6]), X::left);
    const auto nineOneFour = Vst3ChannelOrder::getChannelSet (Steinberg::Vst::SpeakerArr::k91_4);
    EXPECT_EQ (nineOneFour.getTypeOfChannel (Vst3ChannelOrder::getBusChannels (nineOneFour)[0]), X::left);
    EXPECT_EQ (nineOneFour.getTypeOfChannel (Vst3ChannelOrder::getBusChannels (nineOneFour)[6]), X::leftCentre);

    // A discrete bus (the standalone monitor's) is the host's channels in order.
    EXPECT_EQ (Vst3ChannelOrder::getBusChannels (X::discreteChannels (4)), (std::vector<int>{ 0, 1, 2, 3 }));
    EXPECT_EQ (Vst3ChannelOrder::getArrangement (X::discreteChannels (4)), 0u);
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
        { Vst3ChannelOrder::getChannelSet (Steinberg::Vst::SpeakerArr::k80Cube), "Cube" },
        { Vst3ChannelOrder::getChannelSet (Steinberg::Vst::SpeakerArr::k51), "5.1ch" },
        { Vst3ChannelOrder::getChannelSet (0xfff), "" }, // the first 12 speakers
        { Vst3ChannelOrder::getChannelSet (0xffffff), "" }, // the first 24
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

TEST (LayoutChannelSets, ABusThatNamesNoLayoutFeedsByPosition)
{
    // A discrete bus, or one that lacks a loudspeaker's speaker, feeds loudspeaker i from channel i; channels past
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

    // The first 24 speakers (Ardour's bus for any track): loudspeaker i from the host's channel i, which JUCE's
    // wrapper has moved elsewhere in its sorted set.
    const auto firstN = Vst3ChannelOrder::getChannelSet (0xffffff);
    const auto hostChannels = Vst3ChannelOrder::getBusChannels (firstN);
    const auto channels = getSpeakerChannels (getSpeakerLayoutByName ("22.2ch").id, firstN);
    ASSERT_EQ (channels.size(), hostChannels.size());
    EXPECT_EQ (channels, hostChannels);
    std::vector<int> inJucesOrder (channels.size());
    std::iota (inJucesOrder.begin(), inJucesOrder.end(), 0);
    EXPECT_NE (channels, inJucesOrder);
}

TEST (LayoutChannelSets, SwitchedOffPlaysTheHostsFirstTwoChannelsWhereTheyFeedALoudspeaker)
{
    const auto id = [] (const char* name) { return getSpeakerLayoutByName (juce::CharPointer_UTF8 (name)).id; };
    const auto nineOneSix = getLayoutChannelSet (id ("9.1.6ch (Tp 45\xc2\xb0)"));
    const auto busOf = [] (const X& bus, int hostChannel)
    { return Vst3ChannelOrder::getBusChannels (bus)[(size_t) hostChannel]; };

    const std::tuple<const char*, X, std::array<int, 2>> cases[] = {
        { "Stereo", X::stereo(), { 0, 1 } },
        { "LFE", X::stereo(), { 0, -1 } }, // the right channel feeds nothing
        { "Stereo", X::mono(), { 0, -1 } },
        { "9.1.6ch (Tp 45\xc2\xb0)", nineOneSix, { busOf (nineOneSix, 0), busOf (nineOneSix, 1) } },
        { "LFE2ch", getLayoutChannelSet (id ("22.2ch")), { -1, -1 } },
    };

    for (const auto& [layout, bus, expected] : cases)
        EXPECT_EQ (getDryChannels (id (layout), bus), expected) << layout << " on " << bus.getDescription();
}

TEST (LayoutChannelSets, ChannelsGoWhereTheirSpeakerSays)
{
    // A WAVE channel mask names speakers by the bits VST3 uses: each channel reaches the loudspeaker of its speaker,
    // or the nearest one of the layout's that is left.
    const std::tuple<const char*, Vst3ChannelOrder::Arrangement, std::vector<const char*>> cases[] = {
        { "7.1.2ch (Tp 45\xc2\xb0)",
          0x563f, // 7.1.2 with a top front pair
          { "L30", "R30", "C", "LFE", "Lrs150", "Rrs150", "Lss110", "Rss110", "Ltm90", "Rtm90" } },
        { "Octagonal", 0x737, { "L45", "R45", "C", "BL135", "BR135", "BC180", "SL90", "SR90" } },
        { "5.1ch", 0x60f, { "L30", "R30", "C", "LFE", "Ls110", "Rs110" } }, // 5.1 with side surrounds
        { "Cube", 0x2d033, { "BtFL", "BtFR", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR" } },
        { "Stereo", 0x3f, { "L30", "R30", "", "", "", "" } }, // nothing is left for the others
        { "LFE2ch", 0x3f, { "", "", "", "LFEL40", "", "" } },
    };

    for (const auto& [layoutName, mask, expected] : cases)
    {
        const auto& layout = getSpeakerLayoutByName (juce::CharPointer_UTF8 (layoutName));
        const auto loudspeakers = getLoudspeakersBySpeaker (layout.id, mask);
        ASSERT_EQ (loudspeakers.size(), expected.size()) << layoutName;

        for (size_t channel = 0; channel < expected.size(); ++channel)
        {
            const auto index = loudspeakers[channel];
            EXPECT_EQ (index >= 0 ? layout.speakers[(size_t) index].name : juce::String(),
                       juce::String (expected[channel]))
                << layoutName << ", channel " << channel;
        }
    }

    // The masks that are a layout's arrangement name it: 8.0 the octagon, the cube with its lower layer at ear
    // level, 7.1.4 the first of its two height angles.
    EXPECT_EQ (getSpeakerLayout (findLayoutForArrangement (0x737, Edition::full())).name, "Octagonal");
    EXPECT_EQ (getSpeakerLayout (findLayoutForArrangement (0x2d033, Edition::full())).name, "Cube");
    EXPECT_EQ (getSpeakerLayout (findLayoutForArrangement (0x2d63f, Edition::full())).name,
               juce::String (juce::CharPointer_UTF8 ("7.1.4ch (Tp 30\xc2\xb0)")));
    EXPECT_EQ (findLayoutForArrangement (0x563f, Edition::full()), -1);
    EXPECT_EQ (findLayoutForArrangement (0, Edition::full()), -1);
}

} // namespace
} // namespace korvane
