#include "core/HeadTrackingWorker.h"
#include "core/ChainParameters.h"
#include "core/MainProcessor.h"
#include "rendering/BinauralSynthesis.h"
#include "rendering/HeadTrackedConvolver.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/ResponseCache.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/SpeakerActivityManager.h"
#include "support/AudioThreadGuard.h"
#include "support/DirectSound.h"
#include "support/ParameterHost.h"
#include "support/SofaFiles.h"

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
                  withoutRest())
    {
    }

    /** The convolver alone follows the head here (a resting head's engine has a test of its own). */
    static HeadTrackingWorker::Settings withoutRest()
    {
        HeadTrackingWorker::Settings settings;
        settings.restSeconds = 0.0;
        return settings;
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

// ---- The listener's own responses: their ears and EQ turn with the head ------------------------------------------

/** "Stereo" at the test's rate as a listener's own set: from a SOFA file (a head of pure delays and gains: symmetric
    straight ahead), and/or with a headphone correction (a treble boost, the same for both ears). */
std::shared_ptr<const ResponseSet> listenersStereo (bool ownHead, bool withEq)
{
    const auto stereo = getSpeakerLayoutByName ("Stereo").id;
    BinauralSynthesis::HeadphoneCorrection correction;

    if (withEq)
        correction.magnitudeDb = [] (double hz) { return 12.0 / (1.0 + std::pow (4000.0 / std::max (hz, 1.0), 4.0)); };

    auto set = std::make_shared<ResponseSet>();
    set->layoutId = stereo;
    set->sampleRate = rate;

    if (ownHead)
    {
        const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("tarn-tracking-head.sofa")
                              .getFullPathName()
                              .toStdString();

        if (! test::writeSofaFile (
                path,
                test::SyntheticHead::makeContent (test::SyntheticHead::rings (5.0, 10.0, -40.0), rate, 128)))
            return nullptr;

        BinauralSynthesis synthesis;

        if (! synthesis.loadSofaFile (path))
            return nullptr;

        BinauralSynthesis::Request request;
        request.responseKeys = getLayoutResponseKeys (stereo);
        request.sampleRate = rate;
        request.headphoneCorrection = correction;

        if (! synthesis.synthesize (request, set->responses))
            return nullptr;

        set->hrtf = synthesis.getHrtfSet();
    }
    else
    {
        for (const auto& resource : getImpulseResponses (stereo))
            set->responses.push_back (
                BinauralSynthesis::applyHeadphoneCorrection (*ResponseCache::get (resource, rate), correction));
    }

    return set;
}

/** Turned 30 degrees to the left, the left loudspeaker is straight ahead of the head: its direct sound reaches both
    ears together and equally loud, with the listener's own set and EQ as with the embedded one. (A change made
    from another set than the one the chain plays leaves the difference of the two sets at the old direction: with
    the embedded set's change, the EQ's case heard 60 microseconds and 8 dB to the left, the SOFA file's 1.4 dB.) */
TEST (HeadTrackingListenersOwnSet, TheTurnedHeadHearsTheListenersEarsAndEq)
{
    const struct
    {
        const char* name;
        bool ownHead, withEq;
    } cases[] = { { "embedded", false, false },
                  { "embedded with EQ", false, true },
                  { "own SOFA", true, false },
                  { "own SOFA with EQ", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto responses = c.ownHead || c.withEq ? listenersStereo (c.ownHead, c.withEq) : nullptr;
        ASSERT_TRUE (responses != nullptr || ! (c.ownHead || c.withEq));

        HeadTrackingWorker worker ([] { return HeadOrientation::fromYawPitchRoll (30.0, 0.0, 0.0); },
                                   &HeadTrackingWorker::loadDefaultHrtf,
                                   HeadTrackingWorker::Settings());
        worker.setOnDemand (true);
        test::ParameterHost host;
        ChainParameters parameters{ host };
        const auto stereo = getSpeakerLayoutByName ("Stereo").id;
        MainProcessor chain{ ChainSettings{ stereo, rate, blockSize, juce::AudioChannelSet::stereo(), responses },
                             parameters,
                             nullptr,
                             &worker };
        ASSERT_NE (chain.getEarlyChange(), nullptr);
        ASSERT_TRUE (worker.synchronise (firstSetTimeoutMs));
        ASSERT_EQ (worker.getNumOffers(), 1u);

        // An impulse on the left loudspeaker's channel.
        constexpr int numBlocks = 8;
        std::array<std::vector<float>, 2> ears;

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();

            if (b == 0)
                block.setSample (0, 0, 1.0f);

            chain.process (block);

            for (int ear = 0; ear < 2; ++ear)
                ears[(size_t) ear].insert (ears[(size_t) ear].end(),
                                           block.getReadPointer (ear),
                                           block.getReadPointer (ear) + blockSize);
        }

        const auto itd = test::directSoundItd (ears, rate);
        EXPECT_NEAR (itd * 1.0e6, 0.0, 20.0) << "interaural time, microseconds";

        // Level of each ear over the direct sound (1.5 ms from the first ear's onset).
        const auto onset = (size_t) std::distance (
            ears[0].begin(),
            std::find_if (ears[0].begin(), ears[0].end(), [] (float x) { return std::abs (x) > 1.0e-3f; }));
        double energy[2] = {};

        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t i = onset; i < onset + (size_t) (0.0015 * rate); ++i)
                energy[ear] += (double) ears[ear][i] * ears[ear][i];

        EXPECT_NEAR (10.0 * std::log10 (energy[0] / energy[1]), 0.0, 0.5) << "interaural level, dB";
    }
}

// ---- A resting head: its change goes into the chain's engine, without a sound ------------------------------------

/** Two "Stereo" chains turned alike and fed the same noise: one whose worker hands it an engine for a resting head,
    one whose worker never does (the convolver alone follows the head). */
class HeadTrackingAtRest : public ::testing::Test
{
protected:
    static HeadTrackingWorker::Settings restingAfter (double seconds)
    {
        HeadTrackingWorker::Settings settings;
        settings.restSeconds = seconds;
        return settings;
    }

    /** Processes blocks in both chains for that long; the largest difference between their outputs over the
        peak of the following chain's, and whether the resting chain ever allocated, locked or waited. */
    double processBoth (double seconds)
    {
        double worst = 0.0, peak = 0.0;

        for (int b = 0; b < (int) (seconds * rate / blockSize); ++b)
        {
            juce::AudioBuffer<float> blocks[2]{ juce::AudioBuffer<float> (2, blockSize),
                                                juce::AudioBuffer<float> (2, blockSize) };

            for (int i = 0; i < blockSize; ++i)
                for (int channel = 0; channel < 2; ++channel)
                {
                    const float x = noise.nextFloat() - 0.5f;
                    blocks[0].setSample (channel, i, x);
                    blocks[1].setSample (channel, i, x);
                }

            test::AudioThreadGuard guard;
            resting.process (blocks[0]);
            guard.stop();
            quiet = quiet && guard.getAllocations() == 0 && guard.getBlockingCalls() + guard.getLockAcquisitions() == 0;
            following.process (blocks[1]);

            for (int ear = 0; ear < 2; ++ear)
                for (int i = 0; i < blockSize; ++i)
                {
                    worst = std::max (worst,
                                      (double) std::abs (blocks[0].getSample (ear, i) - blocks[1].getSample (ear, i)));
                    peak = std::max (peak, (double) std::abs (blocks[1].getSample (ear, i)));
                }

            // The worker's time passes as in real time, more or less.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        return worst / peak;
    }

    /** Turns both heads and runs until both workers have offered the whole set for it (the reflections follow the
        direct sound by the worker's time, which a loaded machine stretches) and both chains have taken it. */
    void turnBoth (double degrees)
    {
        const auto before = std::make_pair (wholeSets (restingWorker), wholeSets (followingWorker));
        yaw.store (degrees);
        ASSERT_TRUE (waitFor (
            [&]
            {
                processBoth (0.01);
                return wholeSets (restingWorker) > before.first && wholeSets (followingWorker) > before.second;
            },
            firstSetTimeoutMs));
        processBoth (0.05); // the last crossfades end
    }

    /** Whole sets a worker has offered: all offers but the direct sound's first stages. The direct count goes up
        before the count of all, so a count read between two equal readings of all never counts a first stage as
        whole. */
    static std::uint64_t wholeSets (const HeadTrackingWorker& worker)
    {
        for (;;)
        {
            const auto offers = worker.getNumOffers();
            const auto direct = worker.getNumDirectOffers();

            if (worker.getNumOffers() == offers)
                return offers - std::min (offers, direct);
        }
    }

    std::atomic<double> yaw{ 0.0 };
    HeadTrackingWorker::OrientationSource orientation()
    {
        return [this] { return HeadOrientation::fromYawPitchRoll (yaw.load(), 0.0, 0.0); };
    }
    HeadTrackingWorker restingWorker{ orientation(), &HeadTrackingWorker::loadDefaultHrtf, restingAfter (0.05) };
    HeadTrackingWorker followingWorker{ orientation(), &HeadTrackingWorker::loadDefaultHrtf, restingAfter (0.0) };
    test::ParameterHost host;
    ChainParameters parameters{ host };
    const SpeakerLayoutID stereo = getSpeakerLayoutByName ("Stereo").id;
    MainProcessor resting{ ChainSettings{ stereo, rate, blockSize }, parameters, nullptr, &restingWorker };
    MainProcessor following{ ChainSettings{ stereo, rate, blockSize }, parameters, nullptr, &followingWorker };
    juce::Random noise{ 7 };
    bool quiet = true;
};

// Turned and resting, the chain swaps in an engine with the change folded in and its convolver goes silent; the
// sound stays that of the convolver's (to the engines' rounding) before, during and after the swap, and when the
// head moves on and comes back straight ahead. Nothing on the audio thread allocates, locks or waits.
TEST_F (HeadTrackingAtRest, ARestingHeadHandsItsChangeToTheEngineWithoutASound)
{
    constexpr double sameSound = 1.0e-5; // of the peak: far below hearing, well above the engines' rounding

    for (const double degrees : { 30.0, 45.0, 0.0 })
    {
        SCOPED_TRACE (degrees);
        const auto swapsBefore = restingWorker.getNumRestingEngines();
        turnBoth (degrees);

        double worst = 0.0;
        ASSERT_TRUE (waitFor (
            [&]
            {
                worst = std::max (worst, processBoth (0.05));
                return restingWorker.getNumRestingEngines() > swapsBefore && ! resting.getEarlyChange()->isConvolving();
            },
            10000))
            << "the resting chain's convolver still runs";
        worst = std::max (worst, processBoth (0.2));

        EXPECT_LT (worst, sameSound);
        EXPECT_TRUE (following.getEarlyChange()->isConvolving() || degrees == 0.0);
        EXPECT_EQ (restingWorker.getNumRestingEngines(), swapsBefore + 1);
    }

    EXPECT_TRUE (quiet) << "the resting chain allocated, locked or waited on the audio thread";
}

} // namespace
} // namespace korvane
