#include "core/HeadTrackingWorker.h"
#include "core/ChainParameters.h"
#include "core/MainProcessor.h"
#include "rendering/HeadTrackedConvolver.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/SpeakerActivityManager.h"
#include "support/AudioThreadGuard.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace korvane
{
namespace
{
constexpr int blockSize = 256;
constexpr double rate = 48000.0;

/** How long the worker may take for its first set (it loads the head-related set and prepares the layout). */
constexpr int firstSetTimeoutMs = 20000;

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Two "Stereo" chains fed the same noise: one with a head tracking worker whose head the test turns, one without
    head tracking. */
class HeadTrackingWorkerTest : public ::testing::Test
{
protected:
    explicit HeadTrackingWorkerTest (HeadTrackingWorker::HrtfSource hrtf = &HeadTrackingWorker::loadDefaultHrtf)
        : worker ([this] { return HeadOrientation::fromYawPitchRoll (yaw.load(), 0.0, 0.0); },
                  std::move (hrtf),
                  HeadTrackingWorker::Settings())
    {
    }

    void turn (double degrees) { yaw.store (degrees); }

    /** Processes one block in both chains; true when their outputs are the same, bit for bit. */
    bool processBoth (bool guarded = false)
    {
        juce::AudioBuffer<float> blocks[2]{ juce::AudioBuffer<float> (2, blockSize),
                                            juce::AudioBuffer<float> (2, blockSize) };

        for (int i = 0; i < blockSize; ++i)
        {
            const float left = noise.nextFloat() - 0.5f, right = noise.nextFloat() - 0.5f;

            for (auto& block : blocks)
            {
                block.setSample (0, i, left);
                block.setSample (1, i, right);
            }
        }

        {
            test::AudioThreadGuard guard;
            tracked.process (blocks[0]);
            guard.stop();

            if (guarded)
            {
                EXPECT_EQ (guard.getAllocations(), 0);
                EXPECT_EQ (guard.getBlockingCalls() + guard.getLockAcquisitions(), 0);
            }
        }

        untracked.process (blocks[1]);

        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < blockSize; ++i)
                if (blocks[0].getSample (ear, i) != blocks[1].getSample (ear, i))
                    return false;

        return true;
    }

    bool processBothFor (double seconds)
    {
        bool same = true;

        for (int b = 0; b < (int) (seconds * rate / blockSize); ++b)
            same = processBoth() && same;

        return same;
    }

    std::atomic<double> yaw{ 0.0 };
    HeadTrackingWorker worker;
    test::ParameterHost host;
    ChainParameters parameters{ host };
    SpeakerActivityManager activity, untrackedActivity; // each chain advances its manager's fades
    const SpeakerLayoutID stereo = getSpeakerLayoutByName ("Stereo").id;
    MainProcessor tracked{ ChainSettings{ stereo, rate, blockSize }, parameters, &activity, &worker };
    MainProcessor untracked{ ChainSettings{ stereo, rate, blockSize }, parameters, &untrackedActivity };
    juce::Random noise{ 42 };
};

TEST_F (HeadTrackingWorkerTest, TheChainFollowsTheHeadAndRendersAsWithoutTrackingStraightAhead)
{
    ASSERT_NE (tracked.getEarlyChange(), nullptr);

    // Straight ahead: nothing is offered and the render is that of a chain without head tracking.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_TRUE (processBothFor (0.2));
    EXPECT_EQ (worker.getNumOffers(), 0u);

    // Turned: a set arrives and the render changes.
    turn (30.0);
    ASSERT_TRUE (waitFor ([&] { return worker.getNumOffers() >= 1; }, firstSetTimeoutMs));
    EXPECT_FALSE (processBothFor (0.1));
    EXPECT_TRUE (worker.isAvailable());

    // Still, or moved by less than the step: nothing more is rendered.
    const auto offers = worker.getNumOffers();
    turn (30.5);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (worker.getNumOffers(), offers);

    turn (32.0);
    ASSERT_TRUE (waitFor ([&] { return worker.getNumOffers() > offers; }, 2000));
    EXPECT_TRUE (waitFor ([&] { return worker.getNumOffers() >= offers + 2; }, 2000))
        << "the direct sound, then the reflections";
    EXPECT_EQ (worker.getNumDirectOffers(), 1u);

    // The head turning while the audio runs: taking sets and crossfading neither allocates nor locks.
    for (int b = 0; b < 200; ++b)
    {
        turn (32.0 + 3.0 * b);
        processBoth (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Straight ahead again: once the silent set has been taken and faded in (the worker may first finish a set for
    // an orientation on the way), the render is again exactly the untracked one.
    turn (0.0);
    ASSERT_TRUE (waitFor (
        [&]
        {
            processBoth();
            return ! tracked.getEarlyChange()->isConvolving();
        },
        5000));
    EXPECT_TRUE (processBothFor (0.2));
}

// Offline: on demand the worker renders nothing on its own; each synchronise has it offer the set of the
// orientation of that moment (or nothing within the step) before it returns, so the sets follow the blocks exactly.
TEST_F (HeadTrackingWorkerTest, OnDemandTheSetsFollowTheCallsToSynchronise)
{
    worker.setOnDemand (true);
    turn (30.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (worker.getNumOffers(), 0u) << "rendered on its own";

    ASSERT_TRUE (worker.synchronise (firstSetTimeoutMs));
    EXPECT_EQ (worker.getNumOffers(), 1u);
    EXPECT_FALSE (processBothFor (0.05)) << "the chain took the set";

    const struct
    {
        double yaw;
        std::uint64_t newOffers;
    } steps[] = { { 30.0, 0 }, { 30.5, 0 }, { 32.0, 1 }, { 0.0, 1 }, { 0.0, 0 } };

    for (const auto& step : steps)
    {
        const auto before = worker.getNumOffers();
        turn (step.yaw);
        ASSERT_TRUE (worker.synchronise (2000)) << step.yaw;
        EXPECT_EQ (worker.getNumOffers() - before, step.newOffers) << "turned to " << step.yaw;
        processBothFor (0.02);
    }

    // Back in real time, it follows the head on its own again.
    worker.setOnDemand (false);
    const auto offers = worker.getNumOffers();
    turn (45.0);
    EXPECT_TRUE (waitFor ([&] { return worker.getNumOffers() > offers; }, 2000));
}

class HeadTrackingWithoutASet : public HeadTrackingWorkerTest
{
protected:
    HeadTrackingWithoutASet()
        : HeadTrackingWorkerTest ([] { return std::shared_ptr<const HrtfSet>(); })
    {
    }
};

TEST_F (HeadTrackingWithoutASet, WithoutAHeadRelatedSetTheChainStaysAsItIs)
{
    turn (45.0);
    ASSERT_TRUE (waitFor ([&] { return ! worker.isAvailable(); }, 5000));
    EXPECT_TRUE (processBothFor (0.2));
    EXPECT_EQ (worker.getNumOffers(), 0u);
}

} // namespace
} // namespace korvane
