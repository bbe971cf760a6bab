/*
 * Checks that loading a headphone EQ file into the full edition's listener response service ends
 * with the responses installed in the running main processor, while each audio block is processed
 * without allocations or blocking calls and the output has no click. The processor is prepared and
 * settled, the EQ file is loaded, and then a 200 Hz sine is processed block by block, with the
 * message loop pumped between blocks, until the chain holds responses and reports Running. The
 * lite edition is checked to expose no listener service and to leave the listener selection out of
 * its saved state.
 */
#include "core/GracefulUpdatableMainProcessor.h"
#include "core/PluginProcessor.h"
#include "rendering/Edition.h"
#include "services/ListenerResponseService.h"
#include "support/AudioThreadGuard.h"
#include "support/MessageLoop.h"
#include "support/ProcessorSettling.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane
{
namespace
{
constexpr int blockSize = 256;
// 20000 blocks of 256 samples at 48 kHz is about 107 s of audio, an upper bound on how long the
// swap may take.
constexpr int swapTimeoutBlocks = 20000;

/** The largest step between neighbouring output samples of a sine that is played through the swap. */
constexpr float maximumStep = 0.05f;

TEST (ListenerSwap, AHeadphoneEqIsSwappedInWithTheFadeWithoutAllocatingOrWaitingOnTheAudioThread)
{
    const auto eqFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarn-swap-eq.txt");
    eqFile.replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n");

    AudioPluginAudioProcessor processor (Edition::full());
    test::ProcessorSettling::prepare (processor, 48000.0, blockSize);
    ASSERT_TRUE (test::ProcessorSettling::settle (processor));
    ASSERT_NE (processor.getListenerResponses(), nullptr);
    // The main processor starts with no responses, so the loop's exit condition can only be met
    // after the swap.
    ASSERT_EQ (processor.getRenderingChain().getMainProcessor()->getSettings().responses, nullptr);

    processor.getListenerResponses()->loadEqFile (eqFile);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    // Kept across blocks so the click check also spans block boundaries; the first comparison is
    // against silence.
    float previous = 0.0f;
    int blocks = 0;

    for (; blocks < swapTimeoutBlocks; ++blocks)
    {
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            // The sine itself moves at most 0.1 * 2π * 200 / 48000 ≈ 0.0026 per sample, well below
            // maximumStep, so only a jump from the swap can fail the check.
            const auto sample =
                (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * 200.0 * (double) position / 48000.0));
            block.setSample (0, i, sample);
            block.setSample (1, i, sample);
        }

        // The guard covers only processBlock and is stopped before the assertions, so the test's
        // own work is not counted.
        test::AudioThreadGuard guard;
        processor.processBlock (block, midi);
        guard.stop();
        ASSERT_EQ (guard.getAllocations(), 0) << "block " << blocks;
        ASSERT_EQ (guard.getBlockingCalls(), 0) << "block " << blocks;

        // No click: the swap fades out and back in.
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_LT (std::abs (block.getSample (0, i) - previous), maximumStep)
                << "block " << blocks << " sample " << i;
            previous = block.getSample (0, i);
        }

        // Lets message-thread work advance between blocks, while the audio thread never waits for
        // it.
        test::MessageLoop::runFor (1);

        const auto* chain = processor.getRenderingChain().getMainProcessor();

        // Both must hold: the responses are installed and the chain's graceful-update state is
        // back to Running.
        if (chain->getSettings().responses != nullptr
            && processor.getRenderingChain().getState() == IGracefulUpdatableProcessor::Running)
            break;
    }

    // On timeout the service's status message is printed to explain the failure.
    ASSERT_LT (blocks, swapTimeoutBlocks) << processor.getListenerResponses()->getStatus().message;
    EXPECT_EQ (processor.getListenerResponses()->getStatus().messageKind, ListenerResponseService::MessageKind::none);
}

TEST (ListenerSwap, TheLiteEditionHasNoListenerFilesAndKeepsItsState)
{
    AudioPluginAudioProcessor lite (Edition::lite());
    EXPECT_EQ (lite.getListenerResponses(), nullptr);

    juce::MemoryBlock state;
    lite.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The same MemoryBlock is reused below for the full edition, which must write the attribute
    // that the lite edition leaves out.
    EXPECT_FALSE (xml->hasAttribute (ListenerSelection::elementName));

    AudioPluginAudioProcessor full (Edition::full());
    full.getStateInformation (state);
    EXPECT_TRUE (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())
                     ->hasAttribute (ListenerSelection::elementName));
}

} // namespace
} // namespace korvane
