#include "support/ChannelPlaces.h"
#include "support/MessageLoop.h"
#include "support/PluginHarness.h"
#include "support/StoredResponses.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

namespace korvane::test
{
namespace
{
/** The input bus a host gives a track of each layout whose speaker arrangement VST3 names, in JUCE's channel
    types (JUCE's VST3 hosting turns it into the VST3 arrangement); for the other layouts, an empty set.
*/
juce::AudioChannelSet hostBusFor (int layoutIndex)
{
    // clang-format off
    static const std::map<int, juce::AudioChannelSet> named = {
        { 0, X::channelSetWithChannels ({ X::left, X::right }) },
        { 1, X::channelSetWithChannels ({ X::left, X::centre, X::right }) },
        { 2, X::channelSetWithChannels ({ X::left, X::right, X::leftSurround, X::rightSurround }) },
        { 3, X::channelSetWithChannels ({ X::left, X::right, X::leftSurround, X::rightSurround, X::LFE }) },
        { 4, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround }) },
        { 5, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround }) },
        { 6, X::channelSetWithChannels ({ X::left, X::right, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround }) },
        { 7, X::channelSetWithChannels ({ X::left, X::right, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::LFE }) },
        { 8, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear }) },
        { 9, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear }) },
        { 10, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::centreSurround, X::leftSurroundSide, X::rightSurroundSide }) },
        { 11, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::centreSurround, X::leftSurroundSide, X::rightSurroundSide, X::LFE }) },
        { 12, X::channelSetWithChannels ({ X::left, X::right, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 13, X::channelSetWithChannels ({ X::left, X::right, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::LFE }) },
        { 14, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre }) },
        { 15, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre }) },
        { 16, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 17, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 18, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 19, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 20, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle }) },
        { 21, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle }) },
        { 22, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre }) },
        { 23, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre }) },
        { 24, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topSideLeft, X::topSideRight }) },
        { 25, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topSideLeft, X::topSideRight }) },
        { 26, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 27, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 28, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 29, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 30, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre }) },
        { 31, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight, X::topMiddle, X::topFrontCentre }) },
        { 32, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight }) },
        { 33, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight }) },
        { 34, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 35, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::topFrontLeft, X::topFrontRight, X::topRearLeft, X::topRearRight }) },
        { 36, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::wideLeft, X::wideRight, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight }) },
        { 37, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide, X::leftSurroundRear, X::rightSurroundRear, X::wideLeft, X::wideRight, X::topFrontLeft, X::topFrontRight, X::topSideLeft, X::topSideRight, X::topRearLeft, X::topRearRight }) },
        { 38, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::centreSurround, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topFrontCentre, X::topMiddle, X::topRearLeft, X::topRearRight, X::topSideLeft, X::topSideRight, X::topRearCentre, X::bottomFrontCentre, X::bottomFrontLeft, X::bottomFrontRight }) },
        { 39, X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround, X::leftCentre, X::rightCentre, X::centreSurround, X::LFE2, X::leftSurroundSide, X::rightSurroundSide, X::topFrontLeft, X::topFrontRight, X::topFrontCentre, X::topMiddle, X::topRearLeft, X::topRearRight, X::topSideLeft, X::topSideRight, X::topRearCentre, X::bottomFrontCentre, X::bottomFrontLeft, X::bottomFrontRight }) },
    };
    // clang-format on

    const auto found = named.find (layoutIndex);
    return found != named.end() ? found->second : juce::AudioChannelSet();
}

/** The first sample of an ear's signal that reaches a tenth of its peak. */
int onset (const juce::AudioBuffer<float>& buffer, int ear, int start, int length)
{
    const auto peak = buffer.getMagnitude (ear, start, length);

    for (int i = 0; i < length; ++i)
        if (std::abs (buffer.getSample (ear, start + i)) >= 0.1f * peak)
            return i;

    return length;
}

/** The fraction of a signal's energy above the frequency. */
double fractionAbove (const float* samples, int numSamples, double sampleRate, double frequency)
{
    constexpr int order = 15;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 << order, 0.0f);
    std::copy (samples, samples + juce::jmin (numSamples, 1 << order), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());
    double above = 0.0, total = 0.0;

    for (int bin = 1; bin <= (1 << (order - 1)); ++bin)
    {
        const auto power = (double) data[(size_t) bin] * data[(size_t) bin];
        total += power;
        above += bin * sampleRate / (1 << order) > frequency ? power : 0.0;
    }

    return total > 0.0 ? above / total : 0.0;
}

/** The plug-in on a track of the layout: the bus set, the layout chosen. */
struct Track
{
    Track (double sampleRate, int layoutIndex, const juce::String& layoutName, int numSpeakers)
        : harness (sampleRate, 512, PluginLoader::Edition::full)
        , named (hostBusFor (layoutIndex).size() > 0)
        , bus (named ? hostBusFor (layoutIndex) : juce::AudioChannelSet::canonicalChannelSet (numSpeakers))
    {
        accepted = harness.setInputBus (bus);

        // The track plays a moment before the user picks a layout: whatever the bus selected has reached the host.
        harness.settle();
        MessageLoop::runFor (100);
        auto* config = harness.findParameter ("Channel Config");

        // The layout follows a bus whose arrangement names it (or its twin of another height angle). The other
        // layouts ("LFE", "LFE2ch") are chosen on a mono or stereo bus.
        const auto baseName = [] (const juce::String& name) { return name.upToFirstOccurrenceOf (" (", false, false); };
        followed = ! named
            || MessageLoop::runUntil ([&]
                                      { return baseName (config->getCurrentValueAsText()) == baseName (layoutName); });

        // Picking another layout than the one the track gave builds its chain in the background: the render of
        // the track's layout must have given way to the new one before the plug-in counts as settled.
        std::vector<float> before;
        const auto changes = config->getCurrentValueAsText() != layoutName;

        if (changes)
            harness.settle (&before);

        harness.setParameterText ("Channel Config", layoutName);
        chosen = config->getCurrentValueAsText() == layoutName;
        settled = changes ? harness.settle (nullptr, &before) : harness.settle();
    }

    /** An impulse on every channel in turn, each given time to ring out: the rendered stereo signal. */
    juce::AudioBuffer<float> renderImpulses (int spacing)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, bus.size()), spacing * bus.size());
        buffer.clear();

        for (int channel = 0; channel < bus.size(); ++channel)
            buffer.setSample (channel, channel * spacing, 1.0f);

        harness.process (buffer);
        return buffer;
    }

    PluginHarness harness;
    bool named;
    juce::AudioChannelSet bus;
    bool accepted = false, followed = false, chosen = false, settled = false;
};

std::vector<std::pair<juce::String, int>> everyLayout()
{
    // The choices of "Channel Config", as the host shows them, with the number of loudspeakers each has.
    PluginHarness harness (48000.0, 512, PluginLoader::Edition::full);
    std::vector<std::pair<juce::String, int>> layouts;

    auto* config = harness.findParameter ("Channel Config");
    const auto steps = config->getNumSteps();

    for (int i = 0; i < steps; ++i)
        layouts.emplace_back (config->getText ((float) i / (float) (steps - 1), 256), 0);

    return layouts;
}

TEST (FullEdition, OffersEveryLayoutOfTheCatalogueInIdentifierOrder)
{
    const auto layouts = everyLayout();
    ASSERT_EQ (layouts.size(), 42u);
    EXPECT_EQ (layouts.front().first, "Stereo");
    EXPECT_EQ (layouts[5].first, "5.1ch");
    EXPECT_EQ (layouts[39].first, "22.2ch");
    EXPECT_EQ (layouts.back().first, "LFE2ch");

    PluginHarness harness (48000.0, 512, PluginLoader::Edition::full);
    EXPECT_EQ (harness.description().name, "Tarn Processor");
    EXPECT_EQ (harness.findParameter ("Channel Config")->getCurrentValueAsText(), "Stereo");
    EXPECT_FALSE (harness.findParameter ("Channel Config")->isAutomatable());
}

/** One case per layout, by its identifier: each runs through a fresh instance on a track of that layout. */
class EveryLayout : public ::testing::TestWithParam<int>
{
protected:
    static juce::String layoutName (int index)
    {
        static const auto layouts = everyLayout();
        return layouts.at ((size_t) index).first;
    }
};

TEST_P (EveryLayout, EachChannelRendersALoudspeakerOfItsOwnAt192kHz)
{
    // Which loudspeaker each channel reaches is judged from a DAW's side (HostArrangement): JUCE's hosting and
    // JUCE's wrapper agree with each other whatever the channels mean. Here: through JUCE's hosting too, the layout
    // follows the track, and every channel renders one of the layout's own responses, each a different one.
    const auto spacing = storedResponses().begin()->second.getNumSamples() + 1000;
    const auto index = GetParam();
    const auto name = layoutName (index);
    const auto numSpeakers = hostBusFor (index).size() > 0 ? hostBusFor (index).size() : name == "LFE" ? 1 : 2;

    Track track (192000.0, index, name, numSpeakers);
    ASSERT_TRUE (track.accepted) << name;
    EXPECT_TRUE (track.followed) << name << ": the layout did not follow the track's bus";
    ASSERT_TRUE (track.chosen && track.settled) << name;

    const auto rendered = track.renderImpulses (spacing);
    std::set<juce::String> keys;

    for (int channel = 0; channel < track.bus.size(); ++channel)
    {
        double error = 1.0;
        const auto key = identifyResponse (rendered, channel * spacing, error);
        EXPECT_LT (error, 1.0e-4) << name << ", channel " << channel << ": closest stored response " << key;
        keys.insert (key);

        if (! track.named)
        {
            // The loudspeakers of the layouts without a speaker arrangement, in channel order.
            const std::map<juce::String, juce::StringArray> unnamed = {
                { "LFE", { "LFE" } },
                { "LFE2ch", { "LFEL40", "LFER40" } },
            };
            EXPECT_EQ (key, unnamed.at (name)[channel]) << name << ", channel " << channel;
        }
    }

    // Each loudspeaker of a layout has a response of its own.
    EXPECT_EQ ((int) keys.size(), track.bus.size()) << name;
}

TEST_P (EveryLayout, AtTheHostsRateTheNearEarLeadsAndLfeStaysBelow120Hz)
{
    constexpr double rate = 48000.0;
    constexpr int spacing = 9000;
    const auto index = GetParam();
    const auto name = layoutName (index);

    // Each channel's side: 'l' left, 'r' right, 'f' low-frequency, '-' neither. A named arrangement's channels say
    // it themselves; the other layouts' loudspeakers, in channel order, are written here.
    const std::map<juce::String, juce::String> unnamedSides = { { "LFE", "f" }, { "LFE2ch", "ff" } };
    const auto numSpeakers =
        hostBusFor (index).size() > 0 ? hostBusFor (index).size() : unnamedSides.at (name).length();

    Track track (rate, index, name, numSpeakers);
    ASSERT_TRUE (track.accepted && track.chosen && track.settled) << name;
    const auto rendered = track.renderImpulses (spacing);

    for (int channel = 0; channel < numSpeakers; ++channel)
    {
        auto side = '-';
        juce::String what = juce::String (channel);

        if (track.named)
        {
            const auto type = track.bus.getTypeOfChannel (channel);
            const auto& place = placesOfTypes().at (type);
            what = juce::AudioChannelSet::getChannelTypeName (type);
            side = place.ring == Ring::lfe                            ? 'f'
                : place.minAzimuth > 0.0 && place.maxAzimuth < 180.0  ? 'l'
                : place.maxAzimuth < 0.0 && place.minAzimuth > -180.0 ? 'r'
                                                                      : '-';
        }
        else
        {
            side = (char) unnamedSides.at (name)[channel];
        }

        const auto start = channel * spacing;

        // An LFE channel's response is the 120 Hz crossover's low-pass (4th order): 7 % of its energy lies above
        // 120 Hz and almost nothing an octave higher.
        if (side == 'f')
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                EXPECT_LT (fractionAbove (rendered.getReadPointer (ear, start), spacing, rate, 120.0), 0.1)
                    << name << ": " << what;
                EXPECT_LT (fractionAbove (rendered.getReadPointer (ear, start), spacing, rate, 240.0), 0.005)
                    << name << ": " << what;
            }

            continue;
        }

        const auto left = onset (rendered, 0, start, spacing), right = onset (rendered, 1, start, spacing);

        if (side == 'l')
        {
            EXPECT_LT (left, right) << name << ": " << what << " is on the left";
        }
        else if (side == 'r')
        {
            EXPECT_LT (right, left) << name << ": " << what << " is on the right";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FullEdition, EveryLayout, ::testing::Range (0, 42));

} // namespace
} // namespace korvane::test
