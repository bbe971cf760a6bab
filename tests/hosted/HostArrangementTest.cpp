// The full bundle as a DAW sees it: a host that talks VST3 directly sets its track's speaker arrangement and hands
// the channels in that arrangement's order; each channel must reach the loudspeaker its speaker means.

#include "support/PluginHarness.h"
#include "support/StoredResponses.h"
#include "support/Vst3DirectHost.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/vstspeaker.h>

namespace korvane::test
{
namespace
{
namespace V = Steinberg::Vst;
namespace A = Steinberg::Vst::SpeakerArr;
using Arrangement = Vst3DirectHost::Arrangement;

constexpr double placementRate = 192000.0; // the stored responses' own rate: a rendered impulse is one of them
constexpr int hostBlock = 512;

/** Below this an output is silent: the engine's transforms leave round-off of about 1e-12 after a response. */
constexpr float silence = 1.0e-6f;

/** The first n speakers of VST3's list: the arrangement Ardour (and others) give a track of n channels. */
constexpr Arrangement firstSpeakers (int n)
{
    return n >= 64 ? ~Arrangement() : (((Arrangement) 1 << n) - 1);
}

/** A track: its arrangement, the layout the plug-in takes on it (by itself where the arrangement names a layout,
    else picked by the user), and the stored response a mixing engineer expects each of the host's channels to
    reach, in the host's channel order ("" for a channel that feeds nothing).
*/
struct Track
{
    const char* description;
    Arrangement arrangement;
    const char* layout;
    bool follows;
    std::vector<const char*> expected;
};

void PrintTo (const Track& track, std::ostream* stream)
{
    *stream << track.description;
}

// Response keys: "Ls110" the 5.x surround and 7.x/9.x side at 110 degrees, "BL150" the 7.x/9.x rear surround at
// 150, "Lw55" the 9.x wide, "HL30"/"HLs110" the Tp 30 heights, "Ltf45"/"Ltm90"/"Ltr135" the Tp 45 heights, "T0" the
// overhead, "HC0" the top centre; the square, octagonal and 22.x fronts stand at 45 degrees.
// clang-format off
const Track tracks[] = {
    { "Stereo", A::kStereo, "Stereo", true, { "Stereo_L30", "Stereo_R30" } },
    { "LRC (3.0 Cine)", A::k30Cine, "LCR", true, { "L30", "R30", "C" } },
    { "Quadro", A::k40Music, "Quadraphonic", true, { "L45", "R45", "BL135", "BR135" } },
    { "Quadro+LFE", A::k41Music, "Quadraphonic+SW", true, { "L45", "R45", "LFE", "BL135", "BR135" } },
    { "5.0", A::k50, "5.0ch", true, { "L30", "R30", "C", "Ls110", "Rs110" } },
    { "5.1", A::k51, "5.1ch", true, { "L30", "R30", "C", "LFE", "Ls110", "Rs110" } },
    { "6.0 Music", A::k60Music, "Hexagonal", true, { "L30", "R30", "BL150", "BR150", "SL90", "SR90" } },
    { "6.1 Music", A::k61Music, "Hexagonal+SW", true, { "L30", "R30", "LFE", "BL150", "BR150", "SL90", "SR90" } },
    { "7.0", A::k70Music, "7.0ch", true, { "L30", "R30", "C", "BL150", "BR150", "Ls110", "Rs110" } },
    { "7.1", A::k71Music, "7.1ch", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Ls110", "Rs110" } },
    { "8.0 Music", A::k80Music, "Octagonal", true, { "L45", "R45", "C", "BL135", "BR135", "BC180", "SL90", "SR90" } },
    { "8.1 Music", A::k81Music, "Octagonal+SW", true, { "L45", "R45", "C", "LFE", "BL135", "BR135", "BC180", "SL90", "SR90" } },
    { "8.0 Cube", A::k80Cube, "Cube", true, { "BtFL", "BtFR", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR" } },
    { "8.0 Cube+LFE", A::k80Cube | V::kSpeakerLfe, "Cube+SW", true, { "BtFL", "BtFR", "LFE", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR" } },
    { "9.0 Cine", A::k90Cine, "9.0ch", true, { "L30", "R30", "C", "BL150", "BR150", "Lw55", "Rw55", "Ls110", "Rs110" } },
    { "9.1 Cine", A::k91Cine, "9.1ch", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Lw55", "Rw55", "Ls110", "Rs110" } },
    { "5.0.4", A::k50_4, "5.0.4ch (Tp 30\u00b0)", true, { "L30", "R30", "C", "Ls110", "Rs110", "HL30", "HR30", "HLs110", "HRs110" } },
    { "5.1.4", A::k51_4, "5.1.4ch (Tp 30\u00b0)", true, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "HL30", "HR30", "HLs110", "HRs110" } },
    { "5.0.4, Tp 45 picked", A::k50_4, "5.0.4ch (Tp 45\u00b0)", false, { "L30", "R30", "C", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135" } },
    { "5.1.4, Tp 45 picked", A::k51_4, "5.1.4ch (Tp 45\u00b0)", false, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135" } },
    { "5.0.5 (10.0)", A::k100, "5.0.4.1ch (Tp 30\u00b0 90\u00b0)", true, { "L30", "R30", "C", "Ls110", "Rs110", "T0", "HL30", "HR30", "HLs110", "HRs110" } },
    { "5.1.5 (10.1)", A::k101, "5.1.4.1ch (Tp 30\u00b0 90\u00b0)", true, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "T0", "HL30", "HR30", "HLs110", "HRs110" } },
    { "5.0.6 (11.0)", A::k110, "5.0.5.1ch (Tp 30? 90\u00b0)", true, { "L30", "R30", "C", "Ls110", "Rs110", "T0", "HL30", "HC0", "HR30", "HLs110", "HRs110" } },
    { "5.1.6 (11.1)", A::k111, "5.1.5.1ch (Tp 30? 90\u00b0)", true, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "T0", "HL30", "HC0", "HR30", "HLs110", "HRs110" } },
    { "7.0.2", A::k70_2, "7.0.2ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "BL150", "BR150", "Ls110", "Rs110", "Ltm90", "Rtm90" } },
    { "7.1.2", A::k71_2, "7.1.2ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Ls110", "Rs110", "Ltm90", "Rtm90" } },
    { "7.0.4", A::k70_4, "7.0.4ch (Tp 30\u00b0)", true, { "L30", "R30", "C", "BL150", "BR150", "Ls110", "Rs110", "HL30", "HR30", "HLs110", "HRs110" } },
    { "7.1.4", A::k71_4, "7.1.4ch (Tp 30\u00b0)", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Ls110", "Rs110", "HL30", "HR30", "HLs110", "HRs110" } },
    { "7.0.4, Tp 45 picked", A::k70_4, "7.0.4ch (Tp 45\u00b0)", false, { "L30", "R30", "C", "BL150", "BR150", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135" } },
    { "7.1.4, Tp 45 picked", A::k71_4, "7.1.4ch (Tp 45\u00b0)", false, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135" } },
    { "7.0.6 (13.0)", A::k130, "7.0.5.1ch (Tp 30\u00b0 90\u00b0)", true, { "L30", "R30", "C", "BL150", "BR150", "Ls110", "Rs110", "T0", "HL30", "HC0", "HR30", "HLs110", "HRs110" } },
    { "7.1.6 (13.1)", A::k131, "7.1.5.1ch (Tp 30\u00b0 90\u00b0)", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Ls110", "Rs110", "T0", "HL30", "HC0", "HR30", "HLs110", "HRs110" } },
    { "7.0.6", A::k70_6, "7.0.6ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "BL150", "BR150", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135", "Ltm90", "Rtm90" } },
    { "7.1.6", A::k71_6, "7.1.6ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135", "Ltm90", "Rtm90" } },
    { "9.0.4", A::k90_4, "9.0.4ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "BL150", "BR150", "Lw55", "Rw55", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135" } },
    { "9.1.4", A::k91_4, "9.1.4ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Lw55", "Rw55", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135" } },
    { "9.0.6", A::k90_6, "9.0.6ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "BL150", "BR150", "Lw55", "Rw55", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135", "Ltm90", "Rtm90" } },
    { "9.1.6", A::k91_6, "9.1.6ch (Tp 45\u00b0)", true, { "L30", "R30", "C", "LFE", "BL150", "BR150", "Lw55", "Rw55", "Ls110", "Rs110", "Ltf45", "Rtf45", "Ltr135", "Rtr135", "Ltm90", "Rtm90" } },
    { "22.0", A::k220, "22.0ch", true, { "L45", "R45", "C", "BL135", "BR135", "FLc22p5", "FRc22p5", "BC180", "SL90", "SR90", "TpC", "TpFL45", "TpFC", "TpFR45", "TpBL135", "TpBC180", "TpBR135", "TpSiL90", "TpSiR90", "BtFL45", "BtFC0", "BtFR45" } },
    { "22.2", A::k222, "22.2ch", true, { "L45", "R45", "C", "LFEL40", "BL135", "BR135", "FLc22p5", "FRc22p5", "BC180", "SL90", "SR90", "TpC", "TpFL45", "TpFC", "TpFR45", "TpBL135", "TpBC180", "TpBR135", "LFER40", "TpSiL90", "TpSiR90", "BtFL45", "BtFC0", "BtFR45" } },
    { "5.1 picked on a 7.1.4 track", A::k71_4, "5.1ch", false, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "", "", "", "", "", "" } },
    { "LFE2ch picked on a 22.2 track", A::k222, "LFE2ch", false, { "", "", "", "LFEL40", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "LFER40", "", "", "", "", "" } },

    // The first N speakers name no layout (but for N = 6, which is 5.1): channel i feeds loudspeaker i of the
    // layout the user picks.
    { "first 6 speakers", firstSpeakers (6), "5.1ch", true, { "L30", "R30", "C", "LFE", "Ls110", "Rs110" } },
    { "first 8 speakers, 7.1", firstSpeakers (8), "7.1ch", false, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "BL150", "BR150" } },
    { "first 12 speakers, 7.1.4", firstSpeakers (12), "7.1.4ch (Tp 30\u00b0)", false, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "BL150", "BR150", "HL30", "HR30", "HLs110", "HRs110" } },
    { "first 16 speakers, 9.1.6", firstSpeakers (16), "9.1.6ch (Tp 45\u00b0)", false, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "BL150", "BR150", "Lw55", "Rw55", "Ltf45", "Rtf45", "Ltm90", "Rtm90", "Ltr135", "Rtr135" } },
    { "first 22 speakers, 22.0", firstSpeakers (22), "22.0ch", false, { "L45", "R45", "C", "BL135", "BR135", "FLc22p5", "FRc22p5", "BC180", "SL90", "SR90", "TpFL45", "TpFR45", "TpFC", "TpC", "TpBL135", "TpBR135", "TpSiL90", "TpSiR90", "TpBC180", "BtFC0", "BtFL45", "BtFR45" } },
    { "first 24 speakers, 22.2", firstSpeakers (24), "22.2ch", false, { "L45", "R45", "C", "LFEL40", "BL135", "BR135", "FLc22p5", "FRc22p5", "BC180", "LFER40", "SL90", "SR90", "TpFL45", "TpFR45", "TpFC", "TpC", "TpBL135", "TpBR135", "TpSiL90", "TpSiR90", "TpBC180", "BtFC0", "BtFL45", "BtFR45" } },

    // Ardour: the plug-in's default bus (24 channels) on a 5.1 track, the last 18 channels silent.
    { "first 24 speakers, 5.1 (Ardour, 5.1 track)", firstSpeakers (24), "5.1ch", false, { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "" } },
};
// clang-format on

/** The full bundle in the direct host, on a track of that arrangement, with the track's layout in place. */
struct HostedTrack
{
    /** handedChannels: how many channels the host hands in each process call (0: as many as the arrangement
        has; Ardour 7 hands every channel of the plug-in's default bus, 24).
    */
    HostedTrack (Arrangement arrangement,
                 const std::string& layout,
                 bool follows,
                 double sampleRate = placementRate,
                 int handedChannels = 0)
        : host (PluginLoader::getDefaultBundle (PluginLoader::Edition::full).getFullPathName().toStdString())
        , numChannels (handedChannels > 0 ? handedChannels : V::SpeakerArr::getChannelCount (arrangement))
    {
        if (! host.isLoaded() || ! host.setInputArrangement (arrangement)
            || ! host.startProcessing (sampleRate, hostBlock))
            return;

        if (! follows)
            host.setParameter ("Channel Config", host.findChoice ("Channel Config", layout));

        settled = host.settle (numChannels, hostBlock);
        chosen = host.getParameterText ("Channel Config") == layout;
    }

    /** An impulse on every host channel in turn, each given time to ring out: the two ears. */
    juce::AudioBuffer<float> renderImpulses (int spacing)
    {
        std::vector<std::vector<float>> input ((size_t) numChannels,
                                               std::vector<float> ((size_t) (spacing * numChannels), 0.0f));

        for (int channel = 0; channel < numChannels; ++channel)
            input[(size_t) channel][(size_t) (channel * spacing)] = 1.0f;

        const auto output = host.render (input, hostBlock);
        juce::AudioBuffer<float> buffer (2, spacing * numChannels);

        for (int ear = 0; ear < 2; ++ear)
            buffer.copyFrom (ear, 0, output[(size_t) ear].data(), buffer.getNumSamples());

        return buffer;
    }

    Vst3DirectHost host;
    int numChannels;
    bool settled = false, chosen = false;
};

class HostArrangement : public ::testing::TestWithParam<Track>
{
};

TEST_P (HostArrangement, EachHostChannelReachesTheLoudspeakerItsSpeakerMeans)
{
    const auto& track = GetParam();
    ASSERT_EQ (V::SpeakerArr::getChannelCount (track.arrangement), (int) track.expected.size());

    HostedTrack hosted (track.arrangement, track.layout, track.follows);
    ASSERT_TRUE (hosted.host.isLoaded()) << hosted.host.getError();
    ASSERT_TRUE (hosted.settled) << "the plug-in did not settle";
    ASSERT_TRUE (hosted.chosen) << "plays \"" << hosted.host.getParameterText ("Channel Config") << "\", not \""
                                << track.layout << "\"";

    // The plug-in builds a new layout's chain on a thread of its own and fades it in: a render can come before it
    // is done, however long the host waited. So the render is taken again (after settling again) until every
    // channel is where it belongs, or time is up; a channel in the wrong place stays there.
    const auto spacing = storedResponses().begin()->second.getNumSamples() + 1000;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    std::vector<std::string> misplaced;

    do
    {
        misplaced.clear();
        const auto rendered = hosted.renderImpulses (spacing);

        for (size_t channel = 0; channel < track.expected.size(); ++channel)
        {
            const auto start = (int) channel * spacing;
            const juce::String expected (juce::CharPointer_UTF8 (track.expected[channel]));
            const auto where = "host channel " + std::to_string (channel);

            if (expected.isEmpty())
            {
                if (rendered.getMagnitude (start, spacing) > silence)
                    misplaced.push_back (where + " is heard");

                continue;
            }

            double error = 1.0;
            const auto key = identifyResponse (rendered, start, error);

            if (key != expected || error >= 1.0e-4)
                misplaced.push_back (where + " renders " + key.toStdString() + " (difference " + std::to_string (error)
                                     + "), not " + expected.toStdString());
        }
    } while (! misplaced.empty() && juce::Time::getMillisecondCounter() < deadline
             && hosted.host.settle (hosted.numChannels, hostBlock));

    for (const auto& message : misplaced)
        ADD_FAILURE() << message;
}

INSTANTIATE_TEST_SUITE_P (FullEdition,
                          HostArrangement,
                          ::testing::ValuesIn (tracks),
                          [] (const ::testing::TestParamInfo<Track>& info)
                          {
                              auto name = juce::String (info.param.description)
                                              .retainCharacters (
                                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return name.replaceCharacter (' ', '_').toStdString() + "_" + std::to_string (info.index);
                          });

TEST (HostArrangement, TheFullEditionAnnouncesTheWidestBusAndTheLiteAStereoOne)
{
    // Hosts that size a plug-in by its default bus (Ardour) put one instance of the full edition on any track.
    Vst3DirectHost full (PluginLoader::getDefaultBundle (PluginLoader::Edition::full).getFullPathName().toStdString());
    ASSERT_TRUE (full.isLoaded()) << full.getError();
    EXPECT_EQ (full.getDefaultInputChannels(), 24);
    EXPECT_EQ (full.getInputArrangement(), firstSpeakers (24)) << "24 channels that name no layout";
    EXPECT_EQ (full.getParameterText ("Channel Config"), "Stereo");

    Vst3DirectHost lite (PluginLoader::getDefaultBundle (PluginLoader::Edition::lite).getFullPathName().toStdString());
    ASSERT_TRUE (lite.isLoaded()) << lite.getError();
    EXPECT_EQ (lite.getDefaultInputChannels(), 2);
}

TEST (HostArrangement, ChannelsBeyondTheArrangementAreIgnoredAsArdourHandsThem)
{
    // Ardour 7.3 sets the arrangement of a track's first N speakers and then hands every channel of the plug-in's
    // default bus (24) in each process call: the first N are the track's. A 6-channel track is 5.1 and its layout
    // follows; on a 12-channel one the user picks 7.1.4.
    const std::tuple<int, const char*, bool, std::vector<const char*>> cases[] = {
        { 6, "5.1ch", true, { "L30", "R30", "C", "LFE", "Ls110", "Rs110" } },
        { 12,
          "7.1.4ch (Tp 30\u00b0)",
          false,
          { "L30", "R30", "C", "LFE", "Ls110", "Rs110", "BL150", "BR150", "HL30", "HR30", "HLs110", "HRs110" } },
    };

    for (const auto& [trackChannels, layout, follows, expected] : cases)
    {
        HostedTrack hosted (firstSpeakers (trackChannels), layout, follows, placementRate, 24);
        ASSERT_TRUE (hosted.settled && hosted.chosen) << layout;

        const auto spacing = storedResponses().begin()->second.getNumSamples() + 1000;
        const auto rendered = hosted.renderImpulses (spacing);

        for (int channel = 0; channel < trackChannels; ++channel)
        {
            double error = 1.0;
            const auto key = identifyResponse (rendered, channel * spacing, error);
            EXPECT_EQ (key, juce::String (juce::CharPointer_UTF8 (expected[(size_t) channel])))
                << layout << ", host channel " << channel;
            EXPECT_LT (error, 1.0e-4) << layout << ", host channel " << channel;
        }
    }
}

TEST (HostArrangement, SwitchedOffTheHostsFrontPairPassesUnchanged)
{
    // 9.1.6 (JUCE calls its front pair "wide"), 7.1.4 and a first-N bus: with "Tarn On" off, the host's L and R
    // come out as they went in, and no other channel is heard.
    const std::tuple<Arrangement, const char*, bool> cases[] = {
        { A::k91_6, "9.1.6ch (Tp 45\u00b0)", true },
        { A::k71_4, "7.1.4ch (Tp 30\u00b0)", true },
        { firstSpeakers (12), "7.1.4ch (Tp 30\u00b0)", false },
    };

    for (const auto& [arrangement, layout, follows] : cases)
    {
        HostedTrack hosted (arrangement, layout, follows, 48000.0);
        ASSERT_TRUE (hosted.settled && hosted.chosen) << layout;

        hosted.host.setParameter ("Tarn On", 0.0);
        ASSERT_TRUE (hosted.host.settle (hosted.numChannels, hostBlock)) << layout;

        constexpr int spacing = 64;
        const auto rendered = hosted.renderImpulses (spacing);

        for (int channel = 0; channel < hosted.numChannels; ++channel)
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto heard = rendered.getSample (ear, channel * spacing);
                EXPECT_EQ (heard, channel == ear ? 1.0f : 0.0f)
                    << layout << ": host channel " << channel << " in ear " << ear;
                EXPECT_EQ (rendered.getMagnitude (ear, channel * spacing + 1, spacing - 1), 0.0f) << layout;
            }
    }
}

} // namespace
} // namespace korvane::test
