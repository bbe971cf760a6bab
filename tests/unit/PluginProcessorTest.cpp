/*
 * Tests for the plug-in processor's fixed answers to the host, for the bus layouts it accepts, and
 * for the mapping between JUCE and VST3 channel orders. makeLayout builds a BusesLayout in which a
 * disabled set means that side has no bus at all. This is how the refused cases without an input
 * or an output are expressed.
 */
#include "core/PluginProcessor.h"
#include "core/Vst3ChannelOrder.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout makeLayout (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;

    // A disabled set adds no bus, so the layout has zero buses on that side.
    if (! input.isDisabled())
        layout.inputBuses.add (input);

    if (! output.isDisabled())
        layout.outputBuses.add (output);

    return layout;
}

TEST (PluginProcessor, AnswersWithItsFixedIdentity)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tarn Processor Lite");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default") << "hosts' preset menus show a name";
    // 32768 samples at 192 kHz is about 0.171 s.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 32768.0 / 192000.0, 1.0e-9) << "the responses' length";
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getConfigState().getType().toString(), "ConfigState");
    // With a default of true, this passes only if the property is present and set to false.
    EXPECT_FALSE ((bool) processor.getConfigState().getProperty ("isDark", true));
}

TEST (PluginProcessor, AcceptsMonoOrStereoInAndStereoOutOnly)
{
    AudioPluginAudioProcessor processor;

    const std::tuple<Set, Set, bool> cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::discreteChannels (2), Set::discreteChannels (2), true }, // only counts matter
        { Set::create5point1(), Set::stereo(), false },
        { Set::createLCR(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    for (const auto& [input, output, expected] : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (input, output)), expected)
            << input.getDescription() << " -> " << output.getDescription();
}

TEST (PluginProcessor, RefusedLayoutKeepsThePreviousOne)
{
    AudioPluginAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.setBusesLayout (makeLayout (Set::create5point1(), Set::stereo())));
    // One input channel shows that the mono layout from the accepted call is still in place.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
}

TEST (PluginProcessor, ChannelOrderFollowsVst3SpeakerBits)
{
    EXPECT_EQ (Vst3ChannelOrder::getVst3ChannelsInJuceOrder (Set::stereo()), (std::vector<int>{ 0, 1 }));
    EXPECT_EQ (Vst3ChannelOrder::getVst3ChannelsInJuceOrder (Set::mono()), (std::vector<int>{ 0 }));

    // VST3 orders a bus by speaker bit: L, R, C, LFE, Ls, Rs, ...; every set maps to a permutation.
    const auto set = Set::create7point1();
    const auto vst3ForJuce = Vst3ChannelOrder::getVst3ChannelsInJuceOrder (set);
    const auto juceForVst3 = Vst3ChannelOrder::getJuceChannelsInVst3Order (set);
    ASSERT_EQ (vst3ForJuce.size(), 8u);

    // Composing the two maps gives the identity, so each is the inverse of the other and both are
    // permutations of the eight channels.
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ (vst3ForJuce[(size_t) juceForVst3[(size_t) v]], v);

    const Set::ChannelType firstFour[] = { Set::left, Set::right, Set::centre, Set::LFE };

    // juceForVst3[v] is the JUCE index of VST3 channel v, so its type must be the v-th type in the
    // VST3 order.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (set.getTypeOfChannel (juceForVst3[(size_t) v]), firstFour[v]);
}

} // namespace
} // namespace korvane
