#include "core/ChainParameters.h"
#include "core/PluginProcessor.h"
#include "services/ParameterIds.h"
#include "support/AudioThreadGuard.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane
{
namespace
{
const char* const orientationIds[] = { ParameterIds::yaw, ParameterIds::pitch, ParameterIds::roll };

juce::MemoryBlock saveState (AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void restore (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
    bool ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    ASSERT_TRUE (test::MessageLoop::runUntil ([&ran] { return ran; }));
}

/** A full-edition state as the plug-in wrote it before it had the head's orientation: "5.1ch" at -4.5 dB, off. */
juce::MemoryBlock fullStateWithoutOrientation()
{
    juce::XmlElement parameters ("Parameters");
    const std::pair<const char*, double> values[] = { { "Tarn On", 0.0 },
                                                      { "Master Gain", -4.5 },
                                                      { "Channel Config", 5.0 } };

    for (const auto& [id, value] : values)
    {
        auto* param = parameters.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    juce::XmlElement state ("PluginState");
    state.setAttribute (AudioPluginAudioProcessor::versionAttribute, TARN_VERSION_STRING);
    state.setAttribute ("Korvane_Tarn_Edition", "Tarn Processor");
    state.setAttribute ("ProcessorState", parameters.toString (juce::XmlElement::TextFormat().singleLine()));

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

TEST (HeadOrientationParameters, TheFullEditionAddsYawPitchAndRollAfterTheOtherThree)
{
    AudioPluginAudioProcessor processor (Edition::full());
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), 6);

    const char* ids[] = { "Tarn On", "Master Gain", "Channel Config", "Yaw", "Pitch", "Roll" };
    const float limits[] = { 180.0f, 90.0f, 90.0f };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (list[i])->getParameterID(), ids[i]);

    for (int i = 0; i < 3; ++i)
    {
        auto* angle = dynamic_cast<juce::AudioParameterFloat*> (list[3 + i]);
        ASSERT_NE (angle, nullptr) << ids[3 + i];
        EXPECT_EQ (angle->getName (100), ids[3 + i]);
        EXPECT_EQ (angle->getVersionHint(), 1);
        EXPECT_TRUE (angle->isAutomatable());
        EXPECT_FALSE (angle->isDiscrete());
        EXPECT_EQ (angle->range.start, -limits[i]);
        EXPECT_EQ (angle->range.end, limits[i]);
        EXPECT_EQ (angle->range.interval, 0.0f) << "continuous";
        EXPECT_EQ (angle->get(), 0.0f) << "straight ahead by default";
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (angle)->getDefaultValue(), 0.5f);
    }

    const auto& groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 2);
    EXPECT_EQ (groups[0]->getParameters (false).size(), 3);
    EXPECT_EQ (groups[1]->getName(), "Head Orientation");
    EXPECT_EQ (groups[1]->getParameters (false).size(), 3);

    // The Lite edition has none of them, and reads as straight ahead.
    AudioPluginAudioProcessor lite;
    EXPECT_EQ (lite.getParameters().size(), 3);
    EXPECT_EQ (lite.getApvtsManager().getValueTreeState().getParameter (ParameterIds::yaw), nullptr);
    EXPECT_NEAR (ChainParameters (lite, Edition::lite()).getHeadOrientation().angleTo ({}), 0.0, 1.0e-9);
}

TEST (HeadOrientationParameters, TextsAreDegreesWithOneDecimalBothWays)
{
    AudioPluginAudioProcessor processor (Edition::full());
    auto& yaw = *processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::yaw);
    auto& pitch = *processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::pitch);

    const std::pair<float, const char*> cases[] = { { 12.5f, "12.5\xc2\xb0" },
                                                    { -180.0f, "-180.0\xc2\xb0" },
                                                    { 0.0f, "0.0\xc2\xb0" },
                                                    { 179.96f, "180.0\xc2\xb0" } };

    for (const auto& [degrees, text] : cases)
    {
        EXPECT_EQ (yaw.getText (yaw.convertTo0to1 (degrees), 100), juce::String (juce::CharPointer_UTF8 (text)));
        EXPECT_NEAR (yaw.convertFrom0to1 (yaw.getValueForText (juce::CharPointer_UTF8 (text))),
                     juce::jlimit (-180.0f, 180.0f, std::round (degrees * 10.0f) / 10.0f),
                     1.0e-3f);
    }

    EXPECT_NEAR (pitch.convertFrom0to1 (pitch.getValueForText ("-30")), -30.0f, 1.0e-4f);
    EXPECT_NEAR (pitch.convertFrom0to1 (pitch.getValueForText ("45 deg")), 45.0f, 1.0e-4f);
}

TEST (HeadOrientationParameters, TheChainReadsTheParametersAsTheHeadsOrientation)
{
    AudioPluginAudioProcessor processor (Edition::full());
    auto& parameters = processor.getApvtsManager();
    parameters.setParameterValue (ParameterIds::yaw, 30.0f);
    parameters.setParameterValue (ParameterIds::pitch, -10.0f);
    parameters.setParameterValue (ParameterIds::roll, 5.0f);

    const auto orientation = ChainParameters (processor, Edition::full()).getHeadOrientation();
    EXPECT_LT (orientation.angleTo (HeadOrientation::fromYawPitchRoll (30.0, -10.0, 5.0)), 1.0e-4);
}

TEST (HeadOrientationParameters, AFullStateFromBeforeThemLoadsUnchangedWithTheHeadStraightAhead)
{
    AudioPluginAudioProcessor processor (Edition::full());
    restore (processor, fullStateWithoutOrientation());

    auto& parameters = processor.getApvtsManager();
    EXPECT_FALSE (parameters.getParameterValueAsBool (ParameterIds::tarnOn));
    EXPECT_NEAR (parameters.getParameterValue (ParameterIds::masterGain), -4.5f, 1.0e-4f);
    EXPECT_EQ (parameters.getParameterText (ParameterIds::channelConfig), "5.1ch");

    for (const auto* id : orientationIds)
        EXPECT_EQ (parameters.getParameterValue (id), 0.0f) << id;
}

TEST (HeadOrientationParameters, TheyReturnWithAFullStateAndTheLiteEditionIgnoresThem)
{
    AudioPluginAudioProcessor source (Edition::full());
    auto& parameters = source.getApvtsManager();
    parameters.setParameterValue (ParameterIds::yaw, -97.5f);
    parameters.setParameterValue (ParameterIds::pitch, 12.0f);
    parameters.setParameterValue (ParameterIds::roll, -3.25f);
    parameters.setParameterValue (ParameterIds::masterGain, -2.0f);
    const auto state = saveState (source);

    AudioPluginAudioProcessor target (Edition::full());
    restore (target, state);
    EXPECT_NEAR (target.getApvtsManager().getParameterValue (ParameterIds::yaw), -97.5f, 1.0e-3f);
    EXPECT_NEAR (target.getApvtsManager().getParameterValue (ParameterIds::pitch), 12.0f, 1.0e-3f);
    EXPECT_NEAR (target.getApvtsManager().getParameterValue (ParameterIds::roll), -3.25f, 1.0e-3f);

    AudioPluginAudioProcessor lite;
    const auto liteBefore = saveState (lite);
    restore (lite, state);
    EXPECT_NEAR (lite.getApvtsManager().getParameterValue (ParameterIds::masterGain), -2.0f, 1.0e-4f);
    EXPECT_EQ (lite.getParameters().size(), 3);
    const auto liteAfter =
        AudioPluginAudioProcessor::getXmlFromBinary (saveState (lite).getData(), (int) saveState (lite).getSize());
    ASSERT_NE (liteAfter, nullptr);
    EXPECT_FALSE (liteAfter->getStringAttribute ("ProcessorState").contains ("Yaw"));
    EXPECT_FALSE (liteAfter->hasAttribute ("Korvane_Tarn_Edition"));
}

// Hosts deliver automation on their audio thread, where the parameters' listeners then run.
TEST (HeadOrientationParameters, AutomationOnTheAudioThreadNeitherAllocatesNorWaits)
{
    AudioPluginAudioProcessor processor (Edition::full());
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    int allocations = -1, blockingCalls = -1;
    std::thread audioThread (
        [&]
        {
            test::AudioThreadGuard guard;

            for (int block = 0; block < 50; ++block)
            {
                for (int i = 0; i < 3; ++i)
                {
                    auto* angle = processor.getParameters()[ParameterIds::yawIndex + i];
                    angle->setValueNotifyingHost ((float) ((block * 7 + i * 13) % 100) / 100.0f);
                }

                buffer.clear();
                processor.processBlock (buffer, midi);
            }

            guard.stop();
            allocations = guard.getAllocations();
            blockingCalls = guard.getBlockingCalls();
        });

    audioThread.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (blockingCalls, 0);
    processor.releaseResources();
}

} // namespace
} // namespace korvane
