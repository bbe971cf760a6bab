/*
 * Checks the parameters that the processor exposes to a host: exactly three, in a fixed order,
 * with IDs equal to their names, version hint 1, types bool, float and choice, all in one "Global"
 * group. Further tests cover which ones can be automated, the defaults of a fresh instance, the
 * gain text, setting the layout choice by exact name, and setters that ignore unknown IDs. Each
 * test gets a freshly constructed processor and a reference to its ApvtsManager.
 */
#include "core/PluginProcessor.h"
#include "services/ParameterIds.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
class Parameters : public ::testing::Test
{
protected:
    AudioPluginAudioProcessor processor;
    // Bound to the processor declared above, so this member must stay after it.
    ApvtsManager& parameters = processor.getApvtsManager();
};

TEST_F (Parameters, HostSeesThreeParametersInOrderInTheGlobalGroup)
{
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), 3);

    const char* ids[] = { "Tarn On", "Master Gain", "Channel Config" };

    for (int i = 0; i < 3; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), ids[i]);
        // A maximum length of 100 keeps the name from being shortened before the comparison.
        EXPECT_EQ (parameter->getName (100), ids[i]);
        EXPECT_EQ (parameter->getVersionHint(), 1);
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (list[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (list[1]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (list[2]), nullptr);

    const auto& tree = processor.getParameterTree();
    ASSERT_EQ (tree.getSubgroups (false).size(), 1);
    const auto* group = tree.getSubgroups (false).getFirst();
    EXPECT_EQ (group->getID(), "Group");
    EXPECT_EQ (group->getName(), "Global");
    EXPECT_EQ (group->getSeparator(), "|");
    EXPECT_EQ (group->getParameters (false).size(), 3);
}

TEST_F (Parameters, OnlyTheLayoutChoiceCannotBeAutomated)
{
    const auto& list = processor.getParameters();
    EXPECT_TRUE (list[0]->isAutomatable());
    EXPECT_TRUE (list[1]->isAutomatable());
    EXPECT_FALSE (list[2]->isAutomatable());
}

TEST_F (Parameters, FreshInstanceHasItsDefaults)
{
    EXPECT_TRUE (parameters.getParameterValueAsBool (ParameterIds::tarnOn));
    EXPECT_FLOAT_EQ (parameters.getParameterValue (ParameterIds::masterGain), 0.0f);
    // With the range running from -48 to +12 dB, 0 dB normalises to (0 + 48) / 60 = 0.8.
    EXPECT_FLOAT_EQ (parameters.getNormalisedParameterValue (ParameterIds::masterGain), 0.8f);
    EXPECT_EQ (parameters.getParameterText (ParameterIds::channelConfig), "Stereo");
    EXPECT_EQ (parameters.getParameterValueAsInt (ParameterIds::channelConfig), 0);
}

TEST_F (Parameters, GainTextHasOneDecimalAndDecibels)
{
    auto* gain = processor.getParameters()[1];

    const std::pair<float, const char*> cases[] = { { -6.0f, "-6.0 dB" },
                                                    { 12.0f, "12.0 dB" },
                                                    { -48.0f, "-48.0 dB" },
                                                    { 0.0f, "0.0 dB" } };

    for (const auto& [db, text] : cases)
    {
        parameters.setParameterValue (ParameterIds::masterGain, db);
        EXPECT_EQ (gain->getCurrentValueAsText(), text);
        // The value read back must match the value written, so no rounding is applied.
        EXPECT_FLOAT_EQ (parameters.getParameterValue (ParameterIds::masterGain), db);
    }
}

TEST_F (Parameters, LayoutChoiceIsSetByExactName)
{
    parameters.setChoiceByName (ParameterIds::channelConfig, "LFE");
    EXPECT_EQ (parameters.getParameterValueAsInt (ParameterIds::channelConfig), 1);

    // Neither name matches exactly ("lfe2ch" differs from "LFE2ch" only in case), so the choice
    // stays at "LFE".
    parameters.setChoiceByName (ParameterIds::channelConfig, "5.1ch");
    parameters.setChoiceByName (ParameterIds::channelConfig, "lfe2ch");
    EXPECT_EQ (parameters.getParameterText (ParameterIds::channelConfig), "LFE");

    parameters.setChoiceIndex (ParameterIds::channelConfig, 2);
    EXPECT_EQ (parameters.getParameterText (ParameterIds::channelConfig), "LFE2ch");
}

TEST_F (Parameters, SettersIgnoreUnknownIds)
{
    // Unknown IDs must be ignored without any effect; the checks that follow confirm the known IDs
    // still work.
    parameters.setParameterValue ("Nope", 1.0f);
    parameters.setChoiceByName ("Nope", "LFE");
    parameters.setBoolParameterValue ("Nope", false);
    parameters.beginParameterChangeGesture ("Nope");
    parameters.endParameterChangeGesture ("Nope");
    EXPECT_TRUE (parameters.getParameterValueAsBool (ParameterIds::tarnOn));

    parameters.setBoolParameterValue (ParameterIds::tarnOn, false);
    EXPECT_FALSE (parameters.getParameterValueAsBool (ParameterIds::tarnOn));
    // Normalised 1.0 is the top of the range, +12 dB.
    parameters.setNormalisedParameterValue (ParameterIds::masterGain, 1.0f);
    EXPECT_FLOAT_EQ (parameters.getParameterValue (ParameterIds::masterGain), 12.0f);
}

} // namespace
} // namespace korvane
