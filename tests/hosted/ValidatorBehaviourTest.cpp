#include "PluginLoader.h"
#include "support/MessageLoop.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane::test
{
namespace
{
/** Fills the block with noise, processes it, and says whether every output sample is finite and within +-2. */
bool processNoise (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::Random& random)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (channel, i)) || std::abs (block.getSample (channel, i)) > 2.0f)
                return false;

    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadUnprepared()
{
    juce::String error;
    auto instance = PluginLoader::load (PluginLoader::getDefaultBundle(), 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

TEST (ValidatorBehaviour, SurvivesCallsBeforeAndWithoutPreparation)
{
    auto plugin = loadUnprepared();
    ASSERT_NE (plugin, nullptr);

    plugin->releaseResources(); // released before it was ever prepared
    juce::AudioBuffer<float> block (2, 64);
    juce::Random random (1);
    EXPECT_TRUE (processNoise (*plugin, block, random)) << "process before any preparation";

    plugin->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    plugin->processBlock (empty, midi); // a zero-sample block
    EXPECT_TRUE (processNoise (*plugin, block, random));
    plugin->releaseResources();
    plugin->releaseResources();
}

TEST (ValidatorBehaviour, InstantiatesAndDeletesManyTimes)
{
    juce::Random random (2);

    for (int i = 0; i < 12; ++i)
    {
        PluginHarness harness (i % 2 == 0 ? 44100.0 : 96000.0, 256);
        juce::AudioBuffer<float> block (2, 256);
        EXPECT_TRUE (processNoise (harness.plugin(), block, random));

        if (i % 3 == 0)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (harness.plugin().createEditorIfNeeded());
            EXPECT_NE (editor, nullptr);
        }
    }
}

TEST (ValidatorBehaviour, ProcessesAtEveryRateAndBlockSize)
{
    PluginHarness harness;
    juce::Random random (3);

    for (auto sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (auto blockSize : { 1, 32, 333, 4096 })
        {
            harness.prepare (sampleRate, blockSize);
            juce::AudioBuffer<float> block (2, blockSize);

            for (int i = 0; i < juce::jmax (4, 4096 / blockSize); ++i)
                ASSERT_TRUE (processNoise (harness.plugin(), block, random)) << sampleRate << " Hz, " << blockSize;
        }
    }
}

TEST (ValidatorBehaviour, OpensAndClosesTheEditorWhileAudioRuns)
{
    PluginHarness harness (48000.0, 128);
    std::atomic<bool> running{ true };
    std::atomic<bool> allSound{ true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 128);
            juce::Random random (4);

            while (running)
                if (! processNoise (harness.plugin(), block, random))
                    allSound = false;
        });

    for (int i = 0; i < 10; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (harness.plugin().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        MessageLoop::runFor (20);
        editor.reset();
        MessageLoop::runFor (5);
    }

    running = false;
    audio.join();
    EXPECT_TRUE (allSound.load());
}

TEST (ValidatorBehaviour, TakesRandomParameterValuesFromSeveralThreads)
{
    PluginHarness harness (48000.0, 256);
    std::atomic<bool> running{ true };
    std::atomic<bool> allSound{ true };
    auto& parameters = harness.plugin().getParameters();

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::Random random (5);

            while (running)
            {
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

                if (! processNoise (harness.plugin(), block, random))
                    allSound = false;
            }
        });

    std::vector<std::thread> automation;

    for (int t = 0; t < 3; ++t)
    {
        automation.emplace_back (
            [&, t]
            {
                juce::Random random (10 + t);

                for (int i = 0; i < 2000; ++i)
                    parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            });
    }

    for (auto& thread : automation)
        thread.join();

    MessageLoop::runFor (300);
    running = false;
    audio.join();
    EXPECT_TRUE (allSound.load());

    for (auto* parameter : parameters)
    {
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }
}

TEST (ValidatorBehaviour, BusLayoutsOfferedInAnyOrder)
{
    PluginHarness harness;
    juce::Random random (6);
    int inputs = 2;

    // (A request with no channels on a bus deactivates it, which VST3 leaves to the host.)
    for (int i = 0; i < 40; ++i)
    {
        const auto requestedInputs = 1 + random.nextInt (6);
        const auto requestedOutputs = 1 + random.nextInt (6);
        const auto supported = (requestedInputs == 1 || requestedInputs == 2) && requestedOutputs == 2;

        EXPECT_EQ (harness.setLayout (requestedInputs, requestedOutputs), supported)
            << requestedInputs << " in, " << requestedOutputs << " out";

        if (supported)
            inputs = requestedInputs;

        EXPECT_EQ (harness.plugin().getTotalNumInputChannels(), inputs);
        EXPECT_EQ (harness.plugin().getTotalNumOutputChannels(), 2);
    }
}

TEST (ValidatorBehaviour, StateTravelsBetweenInstances)
{
    PluginHarness source, target;
    source.setParameterText ("Master Gain", "-7.5");
    source.setParameterText ("Tarn On", "Off");
    source.setParameterText ("Channel Config", "LFE2ch");
    MessageLoop::runFor (50);

    juce::MemoryBlock state;
    source.plugin().getStateInformation (state);
    target.plugin().setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in restores on its own message thread; the host sees the values once it has.
    auto* gain = target.findParameter ("Master Gain");
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return gain->getCurrentValueAsText() == "-7.5 dB"; }, 3000));
    EXPECT_EQ (target.findParameter ("Tarn On")->getValue(), 0.0f);
    EXPECT_EQ (target.findParameter ("Channel Config")->getCurrentValueAsText(), "LFE2ch");

    juce::MemoryBlock again;
    target.plugin().getStateInformation (again);
    EXPECT_EQ (again, state) << "the restored instance saves the same state";
}

} // namespace
} // namespace korvane::test
