#include "core/GracefulUpdatableMainProcessor.h"
#include "core/PluginProcessor.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"
#include "support/AudioThreadGuard.h"
#include "support/MessageLoop.h"
#include "support/ProcessorSettling.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane
{
namespace
{
/** Two sine tones, one per input channel, continued block after block. */
class ToneSource
{
public:
    void fill (juce::AudioBuffer<float>& block, double sampleRate)
    {
        for (int i = 0; i < block.getNumSamples(); ++i, ++position)
        {
            const auto t = (double) position / sampleRate;
            block.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)));
            block.setSample (1, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 700.0 * t)));
        }
    }

private:
    juce::int64 position = 0;
};

float rms (const juce::AudioBuffer<float>& block)
{
    return std::max (block.getRMSLevel (0, 0, block.getNumSamples()), block.getRMSLevel (1, 0, block.getNumSamples()));
}

TEST (ProcessorRendering, TheChainIsReadyWhenPrepared)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getRenderingChain().getMainProcessor(), nullptr) << "nothing is built before preparing";

    processor.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE2ch");
    test::ProcessorSettling::prepare (processor, 48000.0, 512);
    EXPECT_EQ (processor.getRenderingChain().getLayoutId(), 41);
    EXPECT_EQ (processor.getRenderingChain().getState(), IGracefulUpdatableProcessor::Running);
}

TEST (ProcessorRendering, NewLayoutNeverPlaysPlaceholderResponses)
{
    // A chain's convolution engines start with a one-sample placeholder response, which would play the dry
    // input. After a layout change every block must be the new layout's render, faded in: with 1 kHz and
    // 700 Hz tones into "LFE", whose response keeps only the band below 120 Hz, that is far below the tones.
    constexpr int blockSize = 256;
    AudioPluginAudioProcessor changing, reference;

    for (auto* processor : { &changing, &reference })
        test::ProcessorSettling::prepare (*processor, 48000.0, blockSize);

    reference.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE");
    ASSERT_TRUE (test::ProcessorSettling::settle (changing));
    ASSERT_TRUE (test::ProcessorSettling::settle (reference));

    changing.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "LFE");

    ToneSource toneA, toneB;
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    float steadyLfe = 0.0f;
    bool newChainStarted = false;

    for (int i = 0; i < 48000 / blockSize; ++i)
    {
        // The new chain is swapped in on the message thread between two blocks.
        newChainStarted = newChainStarted || changing.getRenderingChain().getLayoutId() == 40;

        toneA.fill (a, 48000.0);
        toneB.fill (b, 48000.0);
        changing.processBlock (a, midi);
        reference.processBlock (b, midi);
        steadyLfe = std::max (steadyLfe, rms (b));
        test::MessageLoop::runFor (1);

        if (newChainStarted)
        {
            ASSERT_LT (rms (a), 4.0f * steadyLfe + 0.002f) << "block " << i << " plays more than the LFE render";
        }
    }

    ASSERT_TRUE (newChainStarted);

    // Once faded in, the output is the steady render of the new layout.
    for (int i = 0; i < 20; ++i)
    {
        toneA.fill (a, 48000.0);
        toneB.fill (b, 48000.0);
        changing.processBlock (a, midi);
        reference.processBlock (b, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-5f) << c << " " << i;
}

TEST (ProcessorRendering, EveryAudioThreadPathRunsWithoutAllocatingOrWaiting)
{
    constexpr int preparedSize = 512;
    AudioPluginAudioProcessor processor;
    test::ProcessorSettling::prepare (processor, 48000.0, preparedSize);
    ASSERT_TRUE (test::ProcessorSettling::settle (processor));

    auto& parameters = processor.getApvtsManager();
    ToneSource tone;
    juce::AudioBuffer<float> storage (2, 4 * preparedSize);
    juce::MidiBuffer midi;
    std::set<int> statesSeen;
    const int blockSizes[] = { 1, 17, 64, 512, preparedSize, 4 * preparedSize };
    int blockIndex = 0;

    // Runs blocks of every size, each counted, toggling "Tarn On" and a solo now and then, for at least that many
    // blocks and then until the chain of the current layout runs (a layout's chain is built in the background and
    // takes its time under a sanitizer on a busy machine).
    const auto run = [&] (int minimumBlocks) -> ::testing::AssertionResult
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 60000u;

        for (int n = 0; n < minimumBlocks || ! test::ProcessorSettling::isRunningCurrentLayout (processor); ++n)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return ::testing::AssertionFailure() << "the chain did not settle by block " << blockIndex;

            const auto i = blockIndex++;

            if (i % 70 == 0)
                parameters.setBoolParameterValue (ParameterIds::tarnOn, (i / 70) % 2 == 0);

            if (i % 90 == 0)
                processor.getSpeakerActivityManager().toggleSpeakerSolo (0, 1);

            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(),
                                            2,
                                            blockSizes[(size_t) i % std::size (blockSizes)]);
            tone.fill (block, processor.getSampleRate());
            statesSeen.insert (processor.getRenderingChain().getState());

            test::AudioThreadGuard guard;
            processor.processBlock (block, midi);
            guard.stop();

            statesSeen.insert (processor.getRenderingChain().getState());

            if (guard.getAllocations() != 0 || guard.getBlockingCalls() != 0)
                return ::testing::AssertionFailure()
                    << "block " << i << " of " << block.getNumSamples() << ": " << guard.getAllocations()
                    << " allocations, " << guard.getBlockingCalls() << " blocking calls";

            test::MessageLoop::runFor (1);
        }

        return ::testing::AssertionSuccess();
    };

    ASSERT_TRUE (run (100));

    // Layout changes: each new chain is built in the background and faded in while blocks go on.
    for (const auto* layout : { "LFE2ch", "LFE", "Stereo" })
    {
        parameters.setChoiceByName (ParameterIds::channelConfig, layout);
        ASSERT_TRUE (run (150)) << layout;
    }

    // A host preparing again while the plug-in runs: another rate, then the first one again.
    test::ProcessorSettling::prepare (processor, 96000.0, preparedSize);
    ASSERT_TRUE (run (150));
    test::ProcessorSettling::prepare (processor, 48000.0, preparedSize);
    ASSERT_TRUE (run (200));

    // Running, fading out and waiting for the swap all ran.
    EXPECT_EQ (statesSeen.size(), 3u);
}

} // namespace
} // namespace korvane
