#include "support/PluginHarness.h"

#include <gtest/gtest.h>

namespace korvane::test
{
namespace
{
const juce::String degrees (const char* number)
{
    return juce::String (number) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

// What a host lists: the full edition's six parameters (and the wrapper's "Bypass"), the Lite edition's three.
TEST (HostedHeadOrientation, TheFullEditionShowsSixParametersAndTheLiteThree)
{
    PluginHarness full (48000.0, 512, PluginLoader::Edition::full);
    const auto& parameters = full.plugin().getParameters();
    ASSERT_GE (parameters.size(), 6);

    const char* names[] = { "Tarn On", "Master Gain", "Channel Config", "Yaw", "Pitch", "Roll" };
    const bool automatable[] = { true, true, false, true, true, true };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        EXPECT_EQ (parameters[i]->isAutomatable(), automatable[i]) << names[i];
    }

    for (int i = 6; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), "Bypass");

    const auto groups = full.plugin().getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 2);
    EXPECT_EQ (groups[0]->getName(), "Global");
    EXPECT_EQ (groups[1]->getName(), "Head Orientation");

    PluginHarness lite;
    EXPECT_EQ (lite.findParameter ("Yaw"), nullptr);
    EXPECT_EQ (lite.findParameter ("Pitch"), nullptr);
    EXPECT_EQ (lite.findParameter ("Roll"), nullptr);
    EXPECT_EQ (lite.plugin().getParameters().size() - (lite.findParameter ("Bypass") != nullptr ? 1 : 0), 3);
}

TEST (HostedHeadOrientation, AnglesAreContinuousDegreesStraightAheadByDefault)
{
    PluginHarness harness (48000.0, 512, PluginLoader::Edition::full);
    auto* yaw = harness.findParameter ("Yaw");
    auto* pitch = harness.findParameter ("Pitch");
    auto* roll = harness.findParameter ("Roll");
    ASSERT_NE (yaw, nullptr);
    ASSERT_NE (pitch, nullptr);
    ASSERT_NE (roll, nullptr);

    for (auto* angle : { yaw, pitch, roll })
    {
        EXPECT_NEAR (angle->getValue(), 0.5f, 1.0e-6f) << angle->getName (100);
        EXPECT_EQ (angle->getCurrentValueAsText(), degrees ("0.0")) << angle->getName (100);
        EXPECT_GT (angle->getNumSteps(), 1000) << "continuous";
        EXPECT_FALSE (angle->isDiscrete());
    }

    EXPECT_EQ (yaw->getText (0.0f, 100), degrees ("-180.0"));
    EXPECT_EQ (yaw->getText (1.0f, 100), degrees ("180.0"));
    EXPECT_EQ (yaw->getText (0.5f + 12.5f / 360.0f, 100), degrees ("12.5"));
    EXPECT_EQ (pitch->getText (1.0f, 100), degrees ("90.0"));
    EXPECT_EQ (roll->getText (0.0f, 100), degrees ("-90.0"));

    // A host's generic editor types a value.
    harness.setParameterText ("Yaw", "-45");
    EXPECT_EQ (yaw->getCurrentValueAsText(), degrees ("-45.0"));
}

} // namespace
} // namespace korvane::test
