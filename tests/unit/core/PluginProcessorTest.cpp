/*
 * Checks the processor's fixed identity and which bus layouts it accepts, for the default edition
 * and for Edition::full(). Each test builds a fresh processor. Layouts are assembled by makeLayout
 * and passed to checkBusesLayoutSupported or setBusesLayout. Table-driven cases print both
 * channel-set descriptions when they fail.
 */
#include "core/PluginProcessor.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
using Set = juce::AudioChannelSet;

// A disabled set adds no bus at all, so that side of the layout has zero buses; every case built
// with Set::disabled() relies on this and expects the layout to be refused.
juce::AudioProcessor::BusesLayout makeLayout (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;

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
    // 32768 samples at 192 kHz come to about 0.1707 s, compared to within a nanosecond.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 32768.0 / 192000.0, 1.0e-9) << "the responses' length";
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // The default-constructed processor runs stereo in and stereo out, two channels on each side.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getConfigState().getType().toString(), "ConfigState");
    // The fallback passed here is true, so reading false proves the property exists and is false
    // rather than missing.
    EXPECT_FALSE ((bool) processor.getConfigState().getProperty ("isDark", true));
}

TEST (PluginProcessor, AcceptsMonoOrStereoInAndStereoOutOnly)
{
    AudioPluginAudioProcessor processor;

    // Each tuple is the input set, the output set and whether the default edition accepts the
    // pair; apart from the two-channel discrete case, mono or stereo in with stereo out are the
    // only accepted pairs.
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

TEST (PluginProcessor, TheFullEditionTakesEveryLayoutsBusAndAStereoOutputOnly)
{
    AudioPluginAudioProcessor processor (Edition::full());
    EXPECT_EQ (processor.getName(), "Tarn Processor");

    // Every layout the full edition offers must be accepted as input with a stereo output; the
    // layout's name is printed on failure.
    for (const auto layoutId : Edition::full().getLayoutIds())
        EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (getLayoutChannelSet (layoutId), Set::stereo())))
            << getSpeakerLayout (layoutId).name;

    const std::tuple<Set, Set, bool> cases[] = {
        { Set::mono(), Set::stereo(), true },
        { Set::discreteChannels (24), Set::stereo(), true },
        { Set::create7point1point4(), Set::stereo(), true },
        { Set::discreteChannels (25), Set::stereo(), false }, // more than the largest layout
        { Set::create6point0(), Set::stereo(), true }, // no layout's: fed in channel order
        { Set::create5point1(), Set::create5point1(), false }, // the output is the two ears
        { Set::create7point1point4(), Set::mono(), false },
        { Set::create7point1point4(), Set::discreteChannels (12), false },
        { Set::disabled(), Set::stereo(), false },
    };

    for (const auto& [input, output, expected] : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (input, output)), expected)
            << input.getDescription() << " -> " << output.getDescription();
}

TEST (PluginProcessor, RefusedLayoutKeepsThePreviousOne)
{
    AudioPluginAudioProcessor processor;
    // The mono input has to be accepted first, so the refused 5.1 request has a known layout to
    // fall back to: one input channel afterwards.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.setBusesLayout (makeLayout (Set::create5point1(), Set::stereo())));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
}

} // namespace
} // namespace korvane
