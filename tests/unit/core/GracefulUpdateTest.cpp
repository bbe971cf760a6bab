#include "core/ApvtsManager.h"
#include "core/ChainParameters.h"
#include "core/GracefulUpdatableMainProcessor.h"
#include "services/ParameterIds.h"
#include "support/AudioThreadGuard.h"
#include "support/MessageLoop.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace korvane
{
namespace
{
/** A chain that outputs a constant of its own, so every output sample shows which chain rendered it. */
class ConstantChain final : public IMainProcessor
{
public:
    ConstantChain (const ChainSettings& settingsIn, float valueIn)
        : settings (settingsIn)
        , value (valueIn)
    {
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept override
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
    }

    const ChainSettings& getSettings() const noexcept override { return settings; }

    const ChainSettings settings;
    const float value;
};

/** The layouts built, in order, and the threads that built them; filled on whichever thread builds. */
struct BuildRecord
{
    std::vector<SpeakerLayoutID> layouts() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return built;
    }

    std::vector<juce::Thread::ThreadID> buildThreads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return threads;
    }

    mutable std::mutex lock;
    std::vector<SpeakerLayoutID> built;
    std::vector<juce::Thread::ThreadID> threads;
};

/** Builds ConstantChains (+1 for "Stereo", -1 for "LFE", -2 for "LFE2ch") and records each build. */
class RecordingFactory final : public IMainProcessorFactory
{
public:
    explicit RecordingFactory (BuildRecord& recordIn)
        : record (recordIn)
    {
    }

    std::unique_ptr<IMainProcessor> createMainProcessor (const ChainSettings& settings) override
    {
        {
            const std::lock_guard<std::mutex> guard (record.lock);
            record.built.push_back (settings.layoutId);
            record.threads.push_back (juce::Thread::getCurrentThreadId());
        }

        const auto value = settings.layoutId == 0 ? 1.0f : (settings.layoutId == 40 ? -1.0f : -2.0f);
        return std::make_unique<ConstantChain> (settings, value);
    }

    BuildRecord& record;
};

class GracefulUpdate : public ::testing::Test
{
protected:
    void SetUp() override { prepare (48000.0, 480); }

    void prepare (double sampleRate, int blockSize)
    {
        wrapper.prepare (sampleRate, blockSize);
        block.setSize (2, blockSize);
    }

    /** Processes one block of a constant 0.5. */
    void processBlockOfHalves() { processBlockOfHalvesThrough (wrapper); }

    void processBlockOfHalvesThrough (GracefulUpdatableMainProcessor& processor)
    {
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.5f, block.getNumSamples());

        processor.process (block);
    }

    /** Processes one block of a constant 0.5 and returns the output of channel 0. */
    std::vector<float> processOne()
    {
        processBlockOfHalves();
        return { block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples() };
    }

    /** Processes blocks while the message loop runs, until the wrapper runs a chain of that layout. */
    std::vector<std::vector<float>> runUntilRunning (SpeakerLayoutID layoutId)
    {
        std::vector<std::vector<float>> blocks;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (! (wrapper.getState() == IGracefulUpdatableProcessor::Running && wrapper.getLayoutId() == layoutId))
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                ADD_FAILURE() << "no chain for layout " << layoutId;
                break;
            }

            blocks.push_back (processOne());
            test::MessageLoop::runFor (1);
        }

        // Let the fade-in finish.
        for (int i = 0; i < 20; ++i)
            blocks.push_back (processOne());

        return blocks;
    }

    void select (const char* layoutName) { host.parameters.setChoiceByName (ParameterIds::channelConfig, layoutName); }

    std::vector<SpeakerLayoutID> built() const { return record.layouts(); }

    test::ParameterHost host;
    ChainParameters parameters{ host };
    BuildRecord record;
    GracefulUpdatableMainProcessor wrapper{ parameters, std::make_unique<RecordingFactory> (record) };
    juce::AudioBuffer<float> block;
};

TEST_F (GracefulUpdate, TheChainIsReadyWhenPreparedAndKeptByTheSamePreparation)
{
    // SetUp prepared for 48 kHz and 480 samples: "Stereo" was built there and then, on the preparing thread.
    EXPECT_EQ (built(), (std::vector<SpeakerLayoutID>{ 0 }));
    EXPECT_EQ (record.buildThreads().front(), juce::Thread::getCurrentThreadId());

    for (auto sample : processOne())
        ASSERT_EQ (sample, 1.0f) << "the first block is the chain's, at full level";

    const auto* chain = wrapper.getMainProcessor();
    prepare (48000.0, 480);
    EXPECT_EQ (wrapper.getMainProcessor(), chain) << "the same settings keep the running chain";

    prepare (48000.0, 512);
    prepare (96000.0, 512);
    EXPECT_EQ (built(), (std::vector<SpeakerLayoutID>{ 0, 0, 0 })) << "new settings, new chains";
    EXPECT_EQ (wrapper.getMainProcessor()->getSettings(), (ChainSettings{ 0, 96000.0, 512 }));
}

TEST_F (GracefulUpdate, FadeLengthFollowsTheSampleRate)
{
    const std::pair<double, int> cases[] = { { 48000.0, 2400 }, { 44100.0, 2205 }, { 96000.0, 4800 } };

    for (const auto& [sampleRate, expected] : cases)
    {
        // Blocks of a fifth of the fade: the fade-out ends with the fifth block, and the next is silent.
        prepare (sampleRate, expected / 5);
        EXPECT_EQ (wrapper.getFadeLengthInSamples(), expected);
        wrapper.requestUpdate();
        int samples = 0;

        while (wrapper.getState() == IGracefulUpdatableProcessor::FadingOut && samples < 100000)
        {
            const auto output = processOne();
            samples += (int) output.size();
            EXPECT_GT (output.front(), 0.0f) << "every block of the fade-out still sounds";
        }

        EXPECT_EQ (samples, expected) << sampleRate;
        EXPECT_EQ (processOne().back(), 0.0f);

        wrapper.finishUpdate();

        for (int i = 0; i < 10; ++i)
            processOne(); // fade back in before the next case
    }
}

TEST_F (GracefulUpdate, FadesOutGoesSilentAndFadesInWithoutMixingChains)
{
    select ("LFE");
    const auto blocks = runUntilRunning (40);

    // The +1 chain fades out to silence, then the -1 chain fades in from silence: no block holds both signs.
    // (A rebuild that finishes before the next block leaves no wholly silent block between them.)
    bool fadedOut = false, sawNewChain = false;

    for (const auto& samples : blocks)
    {
        const auto [lowest, highest] = std::minmax_element (samples.begin(), samples.end());
        EXPECT_FALSE (*lowest < 0.0f && *highest > 0.0f) << "a block mixes two chains";

        if (! sawNewChain && *highest <= 0.05f)
            fadedOut = true;

        if (*lowest < 0.0f && ! sawNewChain)
        {
            EXPECT_TRUE (fadedOut) << "the new chain started before the old one had faded out";
            EXPECT_EQ (samples.front(), 0.0f) << "the new chain fades in from silence";
            sawNewChain = true;
        }
    }

    EXPECT_TRUE (sawNewChain);
    EXPECT_FLOAT_EQ (blocks.back().back(), -1.0f);
    EXPECT_EQ (built(), (std::vector<SpeakerLayoutID>{ 0, 40 }));
    EXPECT_EQ (record.buildThreads().size(), 2u);
    EXPECT_NE (record.buildThreads().back(), juce::Thread::getCurrentThreadId()) << "built on a thread of its own";
}

TEST_F (GracefulUpdate, TwoQuickPicksBuildOnlyTheNewest)
{
    select ("LFE");
    select ("LFE2ch"); // before the next poll
    runUntilRunning (41);
    EXPECT_EQ (built(), (std::vector<SpeakerLayoutID>{ 0, 41 }));
}

TEST_F (GracefulUpdate, APickWhileTheOldChainFadesOutWins)
{
    select ("LFE");
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (wrapper.getState() != IGracefulUpdatableProcessor::FadingOut
           && juce::Time::getMillisecondCounter() < deadline)
    {
        processOne();
        test::MessageLoop::runFor (1);
    }

    ASSERT_EQ (wrapper.getState(), IGracefulUpdatableProcessor::FadingOut);
    select ("LFE2ch"); // "LFE" is built and waits to be swapped in

    for (const auto& samples : runUntilRunning (41))
        for (auto sample : samples)
            ASSERT_NE (sample, -1.0f) << "\"LFE\" never plays";
}

TEST_F (GracefulUpdate, ReselectingTheCurrentLayoutCausesNoFade)
{
    select ("LFE");
    select ("Stereo");
    test::MessageLoop::runFor (250);

    EXPECT_EQ (wrapper.getState(), IGracefulUpdatableProcessor::Running);

    for (auto sample : processOne())
        ASSERT_FLOAT_EQ (sample, 1.0f);

    EXPECT_EQ (built(), (std::vector<SpeakerLayoutID>{ 0 }));
}

TEST_F (GracefulUpdate, FadeOutFromHalfWayThroughAFadeInStillTakes50ms)
{
    prepare (48000.0, 240);
    wrapper.requestUpdate();

    while (wrapper.getState() == IGracefulUpdatableProcessor::FadingOut)
        processOne();

    wrapper.finishUpdate(); // fade back in from silence...

    for (int i = 0; i < 5; ++i)
        processOne();

    wrapper.requestUpdate(); // ...and out again half-way: still ten blocks of 240 samples
    int blocks = 0;

    while (wrapper.getState() == IGracefulUpdatableProcessor::FadingOut)
    {
        processOne();
        ++blocks;
    }

    EXPECT_EQ (blocks, 10);
}

TEST_F (GracefulUpdate, PreparingDuringAFadeGoesOnFromTheLevelReachedOrStartsTheNewChainAtFullLevel)
{
    // The same settings: the fade goes on where it was.
    wrapper.requestUpdate();
    const auto before = processOne().back();
    ASSERT_GT (before, 0.0f);
    prepare (48000.0, 480);

    const auto after = processOne();
    EXPECT_NEAR (after.front(), before, 0.01f) << "the level does not jump";
    EXPECT_GT (after.back(), 0.0f) << "the fade goes on";

    while (wrapper.getState() == IGracefulUpdatableProcessor::FadingOut)
        processOne();

    EXPECT_EQ (processOne().back(), 0.0f);

    // A new rate: the chain for it is built while the host does not process, and its first block is the render.
    prepare (96000.0, 480);
    EXPECT_EQ (wrapper.getState(), IGracefulUpdatableProcessor::Running);

    for (auto sample : processOne())
        ASSERT_EQ (sample, 1.0f);
}

TEST_F (GracefulUpdate, APreparationThatBuildsTheNewLayoutLeavesNoFadeBehind)
{
    // An offline render picks a layout and prepares again before the builder's chain has been swapped in: the
    // preparation builds the layout at once, and the builder's chain for it must not fade the render out later.
    select ("LFE");
    wrapper.pollNow(); // the builder starts on it; its result reaches the message thread later
    prepare (48000.0, 480);
    ASSERT_EQ (wrapper.getLayoutId(), 40);

    for (int i = 0; i < 100; ++i)
    {
        for (auto sample : processOne())
            ASSERT_EQ (sample, -1.0f) << "block " << i;

        test::MessageLoop::runFor (1);
        wrapper.pollNow();
    }

    EXPECT_EQ (wrapper.getState(), IGracefulUpdatableProcessor::Running);
}

TEST (GracefulUpdateWithoutPreparation, BuildsNoChainBeforeTheHostPrepares)
{
    test::ParameterHost host;
    ChainParameters parameters{ host };
    BuildRecord record;
    GracefulUpdatableMainProcessor unprepared{ parameters, std::make_unique<RecordingFactory> (record) };

    unprepared.requestUpdate();
    unprepared.handleAsyncUpdate(); // what the message thread would run at the end of a fade-out
    test::MessageLoop::runFor (250);

    EXPECT_TRUE (record.layouts().empty());
    EXPECT_EQ (unprepared.getMainProcessor(), nullptr);
    EXPECT_NE (unprepared.getState(), IGracefulUpdatableProcessor::AwaitingUpdate) << "nothing waits for a build";
}

/** Fails the first builds of "LFE", as a build that runs out of memory would. */
class FailingFactory final : public IMainProcessorFactory
{
public:
    FailingFactory (BuildRecord& record, int failuresIn)
        : recording (record)
        , failures (failuresIn)
    {
    }

    std::unique_ptr<IMainProcessor> createMainProcessor (const ChainSettings& settings) override
    {
        if (settings.layoutId == 40 && failures-- > 0)
            throw std::bad_alloc();

        return recording.createMainProcessor (settings);
    }

    RecordingFactory recording;
    std::atomic<int> failures;
};

TEST_F (GracefulUpdate, AFailedBuildIsRetriedWhileTheOldChainPlaysOn)
{
    BuildRecord flakyRecord;
    GracefulUpdatableMainProcessor flaky{ parameters, std::make_unique<FailingFactory> (flakyRecord, 2) };
    flaky.prepare (48000.0, 480);

    select ("LFE");
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    float last = 0.0f;

    while (last != -1.0f && juce::Time::getMillisecondCounter() < deadline)
    {
        processBlockOfHalvesThrough (flaky);
        last = block.getSample (0, block.getNumSamples() - 1);

        if (flakyRecord.layouts().size() < 2)
        {
            ASSERT_EQ (last, 1.0f) << "\"Stereo\" plays on while \"LFE\" cannot be built";
        }

        test::MessageLoop::runFor (1);
    }

    EXPECT_EQ (flakyRecord.layouts(), (std::vector<SpeakerLayoutID>{ 0, 40 })) << "built once the failures had passed";
    EXPECT_EQ (last, -1.0f) << "the chosen layout renders";
}

TEST_F (GracefulUpdate, EveryStateProcessesWithoutAllocatingOrWaiting)
{
    select ("LFE");

    std::set<int> statesSeen;

    for (int i = 0; i < 400; ++i)
    {
        statesSeen.insert (wrapper.getState());
        test::MessageLoop::runFor (1);
        test::AudioThreadGuard blockGuard;
        processBlockOfHalves();
        blockGuard.stop();
        ASSERT_EQ (blockGuard.getAllocations(), 0) << "state " << wrapper.getState();
        ASSERT_EQ (blockGuard.getBlockingCalls(), 0) << "state " << wrapper.getState();
    }

    EXPECT_EQ (statesSeen.size(), 3u) << "running, fading out and awaiting the update were all processed";
}

/** A chain whose reset takes a while and that notes being destroyed while a reset runs on it. */
class SlowToResetChain final : public IMainProcessor
{
public:
    SlowToResetChain (const ChainSettings& settingsIn, std::atomic<int>& destroyedInResetIn)
        : settings (settingsIn)
        , destroyedInReset (destroyedInResetIn)
    {
    }

    ~SlowToResetChain() override
    {
        if (resetting)
            ++destroyedInReset;
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept override { buffer.clear(); }

    void reset() noexcept override
    {
        resetting = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        resetting = false;
    }

    const ChainSettings& getSettings() const noexcept override { return settings; }

private:
    const ChainSettings settings;
    std::atomic<int>& destroyedInReset;
    std::atomic<bool> resetting{ false };
};

TEST (GracefulUpdateAcrossThreads, AResetFromTheProcessingThreadNeverTouchesAChainBeingSwappedOut)
{
    // JUCE's VST3 wrapper resets the plug-in from setProcessing (false), which hosts may call on their processing
    // thread while the message thread swaps a new chain in and destroys the old one.
    struct Factory final : public IMainProcessorFactory
    {
        std::unique_ptr<IMainProcessor> createMainProcessor (const ChainSettings& settings) override
        {
            ++built;
            return std::make_unique<SlowToResetChain> (settings, destroyedInReset);
        }

        std::atomic<int> built{ 0 }, destroyedInReset{ 0 };
    };

    test::ParameterHost host;
    ChainParameters parameters{ host };
    auto factory = std::make_unique<Factory>();
    auto& counts = *factory;
    GracefulUpdatableMainProcessor wrapper{ parameters, std::move (factory) };
    wrapper.prepare (48000.0, 64);

    std::atomic<bool> stop{ false };
    std::thread processing (
        [&]
        {
            juce::AudioBuffer<float> block (2, 64);

            while (! stop)
            {
                block.clear();
                wrapper.process (block);
                wrapper.reset();
            }
        });

    constexpr int swaps = 6;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    for (int swap = 0; swap < swaps && juce::Time::getMillisecondCounter() < deadline; ++swap)
    {
        const auto lfe = swap % 2 == 0;
        host.parameters.setChoiceByName (ParameterIds::channelConfig, lfe ? "LFE" : "Stereo");

        while (wrapper.getLayoutId() != (lfe ? 40 : 0) || wrapper.getState() != IGracefulUpdatableProcessor::Running)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                break;

            test::MessageLoop::runFor (1);
        }
    }

    stop = true;
    processing.join();

    EXPECT_GE (counts.built.load(), swaps + 1) << "the chains were swapped";
    EXPECT_EQ (counts.destroyedInReset.load(), 0) << "a chain was destroyed while a reset ran on it";
}

} // namespace
} // namespace korvane
