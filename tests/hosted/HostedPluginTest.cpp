/*
 * Loads the plug-in through PluginHarness and checks what a host sees of it: its description and
 * reported properties, its parameters with their group and display texts, the bus layouts it
 * accepts, its audio pass-through with the effect off, and that it saves a state. Each test builds
 * its own harness, so no test depends on another's parameter changes or layout.
 */
#include "support/MessageLoop.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

namespace korvane::test
{
namespace
{
TEST (HostedPlugin, AnnouncesItsIdentityToTheHost)
{
    PluginHarness harness;
    const auto& description = harness.description();

    EXPECT_EQ (description.name, "Tarn Processor Lite");
    EXPECT_EQ (description.manufacturerName, "Korvane");
    EXPECT_EQ (description.version, "3.3.2");
    EXPECT_EQ (description.category, "Spatial|Fx|Up-Downmix");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (harness.plugin().getName(), "Tarn Processor Lite");
    EXPECT_EQ (harness.plugin().getLatencySamples(), 0);
    // 8192 samples at 48 kHz is about 0.171 s; the 1e-4 tolerance allows for rounding in the
    // seconds the plug-in reports.
    EXPECT_NEAR (harness.plugin().getTailLengthSeconds(), 8192.0 / 48000.0, 1.0e-4) << "the room's decay";
    EXPECT_FALSE (harness.plugin().acceptsMidi());
    EXPECT_FALSE (harness.plugin().producesMidi());
}

TEST (HostedPlugin, ShowsThreeParametersInTheGlobalGroup)
{
    PluginHarness harness;
    const auto& parameters = harness.plugin().getParameters();

    // JUCE's VST3 wrapper adds the host's "Bypass" parameter after the plug-in's own.
    ASSERT_GE (parameters.size(), 3);
    const char* names[] = { "Tarn On", "Master Gain", "Channel Config" };
    const bool automatable[] = { true, true, false };

    for (int i = 0; i < 3; ++i)
    {
        // getName (100) allows up to 100 characters, so none of these names is shortened.
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        EXPECT_EQ (parameters[i]->isAutomatable(), automatable[i]) << names[i];
    }

    // Any parameter after the first three must be the wrapper's Bypass; when exactly three are
    // reported this loop checks nothing.
    for (int i = 3; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), "Bypass");

    const auto& tree = harness.plugin().getParameterTree();
    // Both lookups pass false, so they are not recursive: exactly one top-level group, holding the
    // three plug-in parameters directly and not the Bypass.
    const auto groups = tree.getSubgroups (false);
    ASSERT_EQ (groups.size(), 1);
    EXPECT_EQ (groups.getFirst()->getName(), "Global");
    EXPECT_EQ (groups.getFirst()->getParameters (false).size(), 3);
}

TEST (HostedPlugin, ParameterTextsAreWhatTheHostShows)
{
    PluginHarness harness;
    auto* gain = harness.findParameter ("Master Gain");
    auto* layout = harness.findParameter ("Channel Config");
    auto* onOff = harness.findParameter ("Tarn On");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (layout, nullptr);
    ASSERT_NE (onOff, nullptr);

    // The texts fit a straight line in decibels over the normalised value, -48 + 60 × v: 0.8 gives
    // 0.0 dB, 0.7 gives -6.0 dB, and the ends give -48 and +12. The default of 0.8 is therefore
    // unity gain.
    EXPECT_EQ (gain->getText (0.8f, 100), "0.0 dB");
    EXPECT_EQ (gain->getText (0.7f, 100), "-6.0 dB");
    EXPECT_EQ (gain->getText (1.0f, 100), "12.0 dB");
    EXPECT_EQ (gain->getText (0.0f, 100), "-48.0 dB");
    EXPECT_NEAR (gain->getValue(), 0.8f, 1.0e-6f);

    // With three steps the choices sit at normalised 0, 0.5 and 1, and the current value reads as
    // the first.
    EXPECT_EQ (layout->getNumSteps(), 3);
    EXPECT_EQ (layout->getText (0.0f, 100), "Stereo");
    EXPECT_EQ (layout->getText (0.5f, 100), "LFE");
    EXPECT_EQ (layout->getText (1.0f, 100), "LFE2ch");
    EXPECT_EQ (layout->getCurrentValueAsText(), "Stereo");

    EXPECT_EQ (onOff->getValue(), 1.0f);
}

TEST (HostedPlugin, NegotiatesMonoOrStereoInputAndStereoOutput)
{
    PluginHarness harness;

    // Each tuple is inputs, outputs and whether the plug-in should accept them; only one or two
    // inputs with two outputs are accepted.
    const std::tuple<int, int, bool> requests[] = {
        { 3, 2, false }, { 2, 1, false }, { 6, 2, false }, { 2, 6, false }, { 1, 2, true }, { 2, 2, true },
    };

    for (const auto& [inputs, outputs, expected] : requests)
    {
        EXPECT_EQ (harness.setLayout (inputs, outputs), expected) << inputs << " in, " << outputs << " out";

        // A refused request leaves the previous layout in place.
        if (! expected)
        {
            EXPECT_EQ (harness.plugin().getTotalNumOutputChannels(), 2);
        }
    }

    // The last accepted request was two in and two out, so that layout is the current one.
    EXPECT_EQ (harness.plugin().getTotalNumInputChannels(), 2);
}

TEST (HostedPlugin, AudioKeepsChannelOrderAndIsClipped)
{
    // With "Tarn On" off and +12 dB of gain, the plug-in passes its input through at twice its level, so the
    // host-buffer handling (channel order, clipping to +-2) is what the output shows.
    PluginHarness harness (48000.0, 128);
    harness.setParameterText ("Tarn On", "Off");
    harness.setParameterText ("Master Gain", "12");
    ASSERT_TRUE (harness.settle());

    juce::AudioBuffer<float> buffer (2, 128);

    // Channel 0 ramps from -1.5 to 1.675, so doubling pushes samples 0 to 19 and 101 to 127 past
    // ±2: sample 0 becomes -3 and is clamped to -2. Channel 1 is a constant 0.25 that must come
    // out as 0.5, which also shows the channels were not swapped.
    for (int i = 0; i < 128; ++i)
    {
        buffer.setSample (0, i, -1.5f + 0.025f * (float) i);
        buffer.setSample (1, i, 0.25f);
    }

    // A copy is kept because processBlock overwrites the buffer in place.
    const auto original = buffer;
    harness.processBlock (buffer);

    for (int i = 0; i < 128; ++i)
    {
        ASSERT_NEAR (buffer.getSample (0, i), juce::jlimit (-2.0f, 2.0f, 2.0f * original.getSample (0, i)), 1.0e-5f)
            << i;
        ASSERT_NEAR (buffer.getSample (1, i), 0.5f, 1.0e-5f) << i;
    }
}

TEST (HostedPlugin, SavesItsState)
{
    PluginHarness harness;
    juce::MemoryBlock state;
    harness.plugin().getStateInformation (state);
    // Only the size is checked, not the content of the state.
    EXPECT_GT (state.getSize(), 8u);
}

} // namespace
} // namespace korvane::test
