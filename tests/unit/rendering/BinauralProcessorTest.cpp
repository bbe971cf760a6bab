#include "rendering/BinauralProcessor.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/AudioThreadGuard.h"
#include "support/ResponseFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace korvane
{
namespace
{
/** The largest difference from a double-precision direct convolution, as a fraction of the output's peak. */
constexpr double directConvolutionTolerance = 1.0e-5;

/** Block lengths a host may use in turn. */
std::vector<int> randomBlockSequence (int maximum, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> length (1, maximum);
    std::vector<int> lengths;

    for (int i = 0; i < 64; ++i)
        lengths.push_back (length (random));

    return lengths;
}

/** Feeds for every speaker of a layout: a few impulses and a short noise burst each, so that a direct
    convolution of the whole render stays cheap (its cost grows with the feeds' non-zero samples).
*/
std::vector<std::vector<float>> makeSparseFeeds (int numSpeakers, int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::uniform_int_distribution<int> position (0, length / 3);
    std::vector<std::vector<float>> feeds ((size_t) numSpeakers, std::vector<float> ((size_t) length, 0.0f));

    for (auto& feed : feeds)
    {
        for (int i = 0; i < 3; ++i)
            feed[(size_t) position (random)] = sample (random);

        const auto burst = position (random);

        for (int i = 0; i < 24; ++i)
            feed[(size_t) (burst + i)] = 0.5f * sample (random);
    }

    return feeds;
}

/** Renders the feeds through the processor in blocks of the given lengths in turn. */
std::array<std::vector<float>, 2>
    render (BinauralProcessor& processor, const std::vector<std::vector<float>>& feeds, const std::vector<int>& lengths)
{
    const auto total = (int) feeds.front().size();
    std::array<std::vector<float>, 2> ears{ std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    std::vector<const float*> inputs (feeds.size());
    size_t next = 0;

    for (int start = 0; start < total;)
    {
        const auto length = std::min (lengths[next++ % lengths.size()], total - start);

        for (size_t i = 0; i < feeds.size(); ++i)
            inputs[i] = feeds[i].data() + start;

        processor.process (inputs.data(), ears[0].data() + start, ears[1].data() + start, length);
        start += length;
    }

    return ears;
}

/** The same render as a double-precision direct convolution with the responses the processor uses. */
std::array<std::vector<double>, 2>
    directConvolution (SpeakerLayoutID layoutId, double sampleRate, const std::vector<std::vector<float>>& feeds)
{
    const auto total = feeds.front().size();
    std::array<std::vector<double>, 2> ears{ std::vector<double> (total, 0.0), std::vector<double> (total, 0.0) };
    const auto& list = getImpulseResponses (layoutId);

    for (size_t speaker = 0; speaker < feeds.size(); ++speaker)
    {
        const auto response = ResponseCache::get (list[speaker], sampleRate);

        for (size_t t = 0; t < total; ++t)
        {
            const auto x = (double) feeds[speaker][t];

            if (x == 0.0)
                continue;

            for (size_t ear = 0; ear < 2; ++ear)
                for (size_t n = 0; n < (size_t) response->length && t + n < total; ++n)
                    ears[ear][t + n] += x * response->ears[ear][n];
        }
    }

    return ears;
}

struct DirectCase
{
    SpeakerLayoutID layoutId;
    double sampleRate;
    int maximumBlockSize;
    std::vector<int> blocks; // host block lengths, in turn
};

TEST (BinauralProcessor, RendersLikeADirectConvolutionWithTheResponsesAtTheHostRate)
{
    // Every rate, host block and offered layout, and the 24-speaker "22.2ch"; each case uses the partitions its
    // rate and largest block make the planner choose (the engine's own tests try other plans).
    const DirectCase cases[] = {
        { 0, 44100.0, 512, { 512 } },
        { 0, 48000.0, 32, { 32 } },
        { 0, 48000.0, 2048, randomBlockSequence (2048, 1) },
        { 0, 88200.0, 64, { 17 } },
        { 0, 96000.0, 64, { 64 } },
        { 0, 192000.0, 32, randomBlockSequence (32, 2) },
        { 40, 44100.0, 2048, { 2048 } },
        { 40, 48000.0, 512, { 1 } },
        { 41, 96000.0, 512, randomBlockSequence (512, 3) },
        { 41, 192000.0, 64, { 64 } },
        { 39, 48000.0, 128, randomBlockSequence (128, 4) },
        { 39, 192000.0, 512, { 512 } },
    };

    for (const auto& c : cases)
    {
        BinauralProcessor processor (c.layoutId, c.sampleRate, c.maximumBlockSize);
        const auto& plan = processor.getEngine().getPlan();
        const auto largestPartition = plan.getLevel (plan.getNumLevels() - 1).partitionSize;
        const auto length = processor.getResponseLength() + 2 * largestPartition + 4096;
        const auto feeds = makeSparseFeeds (processor.getNumSpeakers(), length, (unsigned) c.layoutId);

        const auto rendered = render (processor, feeds, c.blocks);
        const auto expected = directConvolution (c.layoutId, c.sampleRate, feeds);

        double peak = 0.0, largestError = 0.0;

        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t i = 0; i < expected[ear].size(); ++i)
            {
                peak = std::max (peak, std::abs (expected[ear][i]));
                largestError = std::max (largestError, std::abs (expected[ear][i] - rendered[ear][i]));
            }

        EXPECT_GT (peak, 0.0);
        EXPECT_LE (largestError, directConvolutionTolerance * peak)
            << "\"" << getSpeakerLayout (c.layoutId).name << "\" at " << c.sampleRate << " Hz, blocks of up to "
            << c.maximumBlockSize << ", plan " << plan.describe();
    }
}

TEST (BinauralProcessor, AnImpulseOnEachStereoInputGivesThatSpeakersStoredPairWithoutLatency)
{
    BinauralProcessor processor (0, 192000.0, 256);
    ASSERT_EQ (processor.getNumSpeakers(), 2);

    for (int speaker = 0; speaker < 2; ++speaker)
    {
        // An impulse at an offset that is no multiple of any partition.
        constexpr int offset = 301;
        std::vector<std::vector<float>> feeds (2, std::vector<float> (40000, 0.0f));
        feeds[(size_t) speaker][offset] = 1.0f;
        processor.reset();
        const auto rendered = render (processor, feeds, { 256 });
        const auto stored = test::ResponseFiles::decode (getImpulseResponses (0)[(size_t) speaker]);

        for (int ear = 0; ear < 2; ++ear)
        {
            for (int i = 0; i < offset; ++i)
                ASSERT_EQ (rendered[(size_t) ear][(size_t) i], 0.0f) << "nothing before the impulse";

            for (int i = 0; i < stored.getNumSamples(); ++i)
                ASSERT_NEAR (rendered[(size_t) ear][(size_t) (offset + i)], stored.getSample (ear, i), 2.0e-6f)
                    << "speaker " << speaker << ", ear " << ear << ", sample " << i;
        }
    }
}

TEST (BinauralProcessor, SilentFeedsAndResetsRenderSilence)
{
    BinauralProcessor processor (41, 48000.0, 128);
    std::vector<float> feed (128, 0.25f), left (128), right (128);
    const float* inputs[] = { feed.data(), nullptr }; // the second speaker's feed is silent

    processor.process (inputs, left.data(), right.data(), 128);
    EXPECT_GT (std::abs (left[100]), 0.0f);

    processor.reset();
    const float* silent[] = { nullptr, nullptr };

    for (int i = 0; i < 100; ++i)
    {
        processor.process (silent, left.data(), right.data(), 128);

        for (int s = 0; s < 128; ++s)
            ASSERT_EQ (left[(size_t) s] + right[(size_t) s], 0.0f) << "block " << i;
    }
}

TEST (BinauralProcessor, ALayoutOutsideTheCatalogueIsRefused)
{
    for (const auto layoutId : { -1, 42 })
    {
        try
        {
            BinauralProcessor processor (layoutId, 48000.0, 512);
            ADD_FAILURE() << layoutId << " was accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Invalid SpeakerLayoutID is specified.");
        }
    }
}

TEST (BinauralProcessor, ProcessingNeitherAllocatesNorWaits)
{
    BinauralProcessor processor (39, 48000.0, 512);
    std::vector<std::vector<float>> feeds (24, std::vector<float> (512, 0.1f));
    std::vector<const float*> inputs;

    for (const auto& feed : feeds)
        inputs.push_back (feed.data());

    std::vector<float> left (512), right (512);
    const auto lengths = randomBlockSequence (512, 5);

    test::AudioThreadGuard guard;

    for (int i = 0; i < 400; ++i)
        processor.process (inputs.data(), left.data(), right.data(), lengths[(size_t) i % lengths.size()]);

    processor.reset();
    guard.stop();
    EXPECT_EQ (guard.getAllocations(), 0);
    EXPECT_EQ (guard.getBlockingCalls(), 0);
    EXPECT_EQ (guard.getLockAcquisitions(), 0);
}

} // namespace
} // namespace korvane
