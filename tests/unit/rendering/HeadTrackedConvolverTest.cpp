#include "rendering/HeadTrackedConvolver.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace korvane
{
namespace
{
/** The largest difference from a double-precision direct convolution, as a fraction of the output's peak. */
constexpr double directConvolutionTolerance = 1.0e-5;

constexpr int numInputs = 3;
constexpr int responseLength = 300; // not a whole number of partitions
constexpr int crossfade = 240;

using ResponseSet = std::vector<std::array<std::vector<float>, 2>>;

ResponseSet randomResponses (unsigned seed, int length = responseLength)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> noise;
    ResponseSet set ((size_t) numInputs);

    for (auto& pair : set)
        for (auto& ear : pair)
        {
            ear.resize ((size_t) length);

            for (int i = 0; i < length; ++i)
                ear[(size_t) i] = noise (random) * (float) std::exp (-i / 80.0);
        }

    return set;
}

ResponseSet silentResponses()
{
    return ResponseSet ((size_t) numInputs, { std::vector<float> (8), std::vector<float> (8) });
}

std::vector<std::vector<float>> randomInputs (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<std::vector<float>> inputs ((size_t) numInputs, std::vector<float> ((size_t) length));

    for (auto& input : inputs)
        for (auto& x : input)
            x = uniform (random);

    return inputs;
}

/** Direct convolution in double precision: one ear's output of a set from sample 0 to length. */
std::vector<double> reference (const ResponseSet& set, const std::vector<std::vector<float>>& inputs, int ear)
{
    const auto length = inputs[0].size();
    std::vector<double> out (length, 0.0);

    for (size_t s = 0; s < set.size(); ++s)
    {
        const auto& h = set[s][(size_t) ear];

        for (size_t n = 0; n < length; ++n)
            for (size_t t = 0; t < h.size() && t <= n; ++t)
                out[n] += (double) h[t] * (double) inputs[s][n - t];
    }

    return out;
}

/** Runs the inputs through the engine in callbacks of the given lengths (cycled), calling `between` before each
    callback with the position it starts at; returns both ears. */
template <typename Between>
std::array<std::vector<float>, 2> run (HeadTrackedConvolver& engine,
                                       const std::vector<std::vector<float>>& inputs,
                                       const std::vector<int>& callbackLengths,
                                       Between&& between)
{
    const int total = (int) inputs[0].size();
    std::array<std::vector<float>, 2> out{ std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    int position = 0;

    for (size_t call = 0; position < total; ++call)
    {
        const int length = std::min (callbackLengths[call % callbackLengths.size()], total - position);
        between (position);
        std::vector<const float*> pointers;

        for (const auto& input : inputs)
            pointers.push_back (input.data() + position);

        engine.process (pointers.data(), out[0].data() + position, out[1].data() + position, length);
        position += length;
    }

    return out;
}

double worstError (const std::vector<float>& actual, const std::vector<double>& expected, int from, int to)
{
    double peak = 1.0e-30, worst = 0.0;

    for (int i = from; i < to; ++i)
    {
        peak = std::max (peak, std::abs (expected[(size_t) i]));
        worst = std::max (worst, std::abs ((double) actual[(size_t) i] - expected[(size_t) i]));
    }

    return worst / peak;
}

TEST (HeadTrackedConvolver, MatchesADirectConvolutionWhateverTheCallbackLengths)
{
    const auto set = randomResponses (1);
    auto inputs = randomInputs (2000, 2);

    // One input pauses for longer than the responses: its silent windows are left out, then it comes back.
    std::fill (inputs[1].begin() + 500, inputs[1].begin() + 1300, 0.0f);

    for (const auto& lengths : std::vector<std::vector<int>>{ { 64 }, { 1 }, { 37, 200, 5 }, { 513 } })
    {
        HeadTrackedConvolver engine (numInputs, responseLength, crossfade);
        ASSERT_TRUE (engine.offer (set));
        const auto out = run (engine, inputs, lengths, [] (int) {});

        // The set is taken at the first block boundary; from then on the output is the whole convolution.
        const int from = HeadTrackedConvolver::partitionSize + crossfade;

        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT (worstError (out[(size_t) ear], reference (set, inputs, ear), from, 2000),
                       directConvolutionTolerance)
                << "callbacks of " << lengths[0] << ", ear " << ear;
    }
}

// A set that arrives while the engine convolves, or while it was silent (its delay line not kept), is right from
// its first sample: the output is the linear crossfade of the two sets' whole convolutions, then the new one's.
TEST (HeadTrackedConvolver, ANewSetCrossfadesBetweenTwoWholeConvolutions)
{
    const auto first = randomResponses (3);
    const auto second = randomResponses (4);
    const auto inputs = randomInputs (3000, 5);
    const std::array<std::vector<double>, 2> firstOut{ reference (first, inputs, 0), reference (first, inputs, 1) };
    const std::array<std::vector<double>, 2> secondOut{ reference (second, inputs, 0), reference (second, inputs, 1) };
    const std::array<std::vector<double>, 2> zero{ std::vector<double> (3000), std::vector<double> (3000) };

    struct Case
    {
        std::string name;
        bool startSilent;
    };

    for (const auto& c : { Case{ "from another set", false }, Case{ "from silence", true } })
    {
        HeadTrackedConvolver engine (numInputs, responseLength, crossfade);
        ASSERT_TRUE (c.startSilent ? engine.offerSilence() : engine.offer (first));
        constexpr int switchAt = 1000; // offered here, taken at the next block boundary (1024)
        constexpr int takenAt = 1024;

        const auto out = run (engine,
                              inputs,
                              { 100 },
                              [&] (int position)
                              {
                                  if (position == switchAt)
                                  {
                                      ASSERT_TRUE (engine.offer (second));
                                  }
                              });

        const auto& before = c.startSilent ? zero : firstOut;

        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> expected ((size_t) 3000);

            for (int i = 0; i < 3000; ++i)
            {
                const double gain = std::clamp ((double) (i - takenAt + 1) / crossfade, 0.0, 1.0);
                expected[(size_t) i] =
                    gain * secondOut[(size_t) ear][(size_t) i] + (1.0 - gain) * before[(size_t) ear][(size_t) i];
            }

            EXPECT_LT (worstError (out[(size_t) ear], expected, 600, 3000), directConvolutionTolerance)
                << c.name << ", ear " << ear;
        }

        EXPECT_EQ (engine.getNumSetsTaken(), 2u) << c.name;
    }
}

// Calls that hold whole blocks (transformed at once, the first partition in the spectral sum) and pieces of blocks
// (the first partition in the time domain) give the same output, sets changing all the time (a moving head): offers
// every 192 samples, some of them the silent set, and a pause long enough for the next set to be taken at once.
TEST (HeadTrackedConvolver, WholeBlocksAndPiecesOfBlocksGiveTheSameOutput)
{
    constexpr int length = 6000;
    constexpr int offerEvery = 192; // a multiple of the partition size: every split sees the same offers
    auto inputs = randomInputs (length, 20);

    for (auto& input : inputs)
        std::fill (input.begin() + 3000, input.begin() + 3500, 0.0f);

    std::fill (inputs[2].begin() + 1000, inputs[2].begin() + 2100, 0.0f); // one input alone, across offers

    const auto setAt = [] (int offer)
    { return offer % 5 == 3 ? silentResponses() : randomResponses (30u + (unsigned) offer); };

    const auto render = [&] (const std::vector<int>& lengths)
    {
        HeadTrackedConvolver engine (numInputs, responseLength, crossfade);
        std::array<std::vector<float>, 2> out{ std::vector<float> ((size_t) length),
                                               std::vector<float> ((size_t) length) };

        for (int position = 0, call = 0; position < length; ++call)
        {
            if (position % offerEvery == 0)
            {
                EXPECT_TRUE (engine.offer (setAt (position / offerEvery)));
            }

            // Calls are cut at the offers, so that each offer comes at the same sample in every split.
            const int next = (position / offerEvery + 1) * offerEvery;
            const int count =
                std::min ({ lengths[(size_t) call % lengths.size()], length - position, next - position });
            std::vector<const float*> pointers;

            for (const auto& input : inputs)
                pointers.push_back (input.data() + position);

            engine.process (pointers.data(), out[0].data() + position, out[1].data() + position, count);
            position += count;
        }

        return out;
    };

    const auto pieces = render ({ 1, 37, 100 });
    double peak = 0.0;

    for (const auto& ear : pieces)
        for (const float x : ear)
            peak = std::max (peak, (double) std::abs (x));

    ASSERT_GT (peak, 0.1);

    for (const auto& lengths : std::vector<std::vector<int>>{ { 64 }, { 128 }, { 512 }, { 64, 100, 28 } })
    {
        const auto blocks = render (lengths);

        for (int ear = 0; ear < 2; ++ear)
        {
            double worst = 0.0;

            for (int i = 0; i < length; ++i)
                worst =
                    std::max (worst,
                              std::abs ((double) blocks[(size_t) ear][(size_t) i] - pieces[(size_t) ear][(size_t) i]));

            EXPECT_LT (worst / peak, 1.0e-6) << "calls of " << lengths[0] << ", ear " << ear;
        }
    }
}

// A crossfade to the silent set that ends inside a block, and a new set taken at the end of that block: the block's
// window must have joined the delay line, though nothing was convolved once the crossfade had ended.
TEST (HeadTrackedConvolver, ASetTakenRightAfterACrossfadeToSilenceConvolvesTheWholePast)
{
    constexpr int length = 2000;
    constexpr int shortCrossfade = 32;
    constexpr int silenceOffered = 640; // taken at 704, silent from 736
    constexpr int secondOffered = 704; // taken at 768
    const auto first = randomResponses (21);
    const auto second = randomResponses (22);
    const auto inputs = randomInputs (length, 23);
    const std::array<std::vector<double>, 2> firstOut{ reference (first, inputs, 0), reference (first, inputs, 1) };
    const std::array<std::vector<double>, 2> secondOut{ reference (second, inputs, 0), reference (second, inputs, 1) };

    for (const int callLength : { 32, 64 })
    {
        HeadTrackedConvolver engine (numInputs, responseLength, shortCrossfade);
        ASSERT_TRUE (engine.offer (first));
        const auto out = run (engine,
                              inputs,
                              { callLength },
                              [&] (int position)
                              {
                                  if (position == silenceOffered)
                                  {
                                      ASSERT_TRUE (engine.offerSilence());
                                  }
                                  else if (position == secondOffered)
                                  {
                                      ASSERT_TRUE (engine.offer (second));
                                  }
                              });

        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> expected ((size_t) length);

            for (int i = 0; i < length; ++i)
            {
                const double fadeOut = std::clamp ((double) (i - 704 + 1) / shortCrossfade, 0.0, 1.0);
                const double fadeIn = std::clamp ((double) (i - 768 + 1) / shortCrossfade, 0.0, 1.0);
                expected[(size_t) i] =
                    (1.0 - fadeOut) * firstOut[(size_t) ear][(size_t) i] + fadeIn * secondOut[(size_t) ear][(size_t) i];
            }

            EXPECT_LT (worstError (out[(size_t) ear], expected, 0, length), directConvolutionTolerance)
                << "calls of " << callLength << ", ear " << ear;
        }
    }
}

// A set offered while the inputs have been silent for a whole response is taken at the start of the next call,
// without a crossfade: after a reset (an offline render's first block) and after a pause as long as the response.
TEST (HeadTrackedConvolver, ASetOfferedDuringSilenceIsWholeFromItsFirstSample)
{
    const auto first = randomResponses (12);
    const auto second = randomResponses (13);
    constexpr int pause = 400; // longer than the response (5 partitions)
    constexpr int length = 1500;

    for (const bool afterAPause : { false, true })
    {
        HeadTrackedConvolver engine (numInputs, responseLength, crossfade);
        auto inputs = randomInputs (length, 14);

        if (afterAPause)
        {
            // The first set renders noise, then silence long enough for its output to end.
            ASSERT_TRUE (engine.offer (first));
            const auto before = randomInputs (700, 15);
            auto noiseThenSilence = before;

            for (auto& input : noiseThenSilence)
                std::fill (input.end() - pause, input.end(), 0.0f);

            run (engine, noiseThenSilence, { 100 }, [] (int) {});
        }

        ASSERT_TRUE (engine.offer (second));
        const auto out = run (engine, inputs, { 37 }, [] (int) {});

        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT (worstError (out[(size_t) ear], reference (second, inputs, ear), 0, length),
                       directConvolutionTolerance)
                << (afterAPause ? "after a pause" : "after construction") << ", ear " << ear;
    }
}

// A reset clears the history and keeps the set: what follows is the set's whole convolution of the new input.
TEST (HeadTrackedConvolver, AfterAResetTheSetConvolvesTheNewInputWhole)
{
    const auto set = randomResponses (16);
    HeadTrackedConvolver engine (numInputs, responseLength, crossfade);
    ASSERT_TRUE (engine.offer (set));
    run (engine, randomInputs (1000, 17), { 100 }, [] (int) {});

    engine.reset();
    const auto inputs = randomInputs (1500, 18);
    const auto out = run (engine, inputs, { 64 }, [] (int) {});

    for (int ear = 0; ear < 2; ++ear)
        EXPECT_LT (worstError (out[(size_t) ear], reference (set, inputs, ear), 0, 1500), directConvolutionTolerance)
            << "ear " << ear;
}

TEST (HeadTrackedConvolver, ASilentSetAddsNothingAndConvolvesNothing)
{
    const auto inputs = randomInputs (1000, 6);
    HeadTrackedConvolver engine (numInputs, responseLength, crossfade);
    ASSERT_TRUE (engine.offer (silentResponses()));

    std::array<std::vector<float>, 2> out{ std::vector<float> (1000, 0.25f), std::vector<float> (1000, -0.5f) };
    std::vector<const float*> pointers;

    for (const auto& input : inputs)
        pointers.push_back (input.data());

    engine.process (pointers.data(), out[0].data(), out[1].data(), 1000);

    EXPECT_FALSE (engine.isConvolving());
    EXPECT_TRUE (std::all_of (out[0].begin(), out[0].end(), [] (float x) { return x == 0.25f; }));
    EXPECT_TRUE (std::all_of (out[1].begin(), out[1].end(), [] (float x) { return x == -0.5f; }));
}

// Offers faster than the audio thread takes them: the newest one wins, and the worker always finds a free slot.
TEST (HeadTrackedConvolver, TheNewestOfferWinsAndOffersNeverRunOutOfSlots)
{
    const auto inputs = randomInputs (4000, 7);
    const auto last = randomResponses (99);
    HeadTrackedConvolver engine (numInputs, responseLength, crossfade);

    int offers = 0;
    bool lastOffered = false;
    const auto out = run (engine,
                          inputs,
                          { 32 },
                          [&] (int position)
                          {
                              if (position < 2000)
                              {
                                  for (int i = 0; i < 3; ++i, ++offers)
                                      EXPECT_TRUE (engine.offer (randomResponses ((unsigned) (100 + offers))));
                              }
                              else if (! lastOffered)
                              {
                                  EXPECT_TRUE (engine.offer (last));
                                  lastOffered = true;
                              }
                          });

    EXPECT_LT (engine.getNumSetsTaken(), (std::uint64_t) offers);

    for (int ear = 0; ear < 2; ++ear)
        EXPECT_LT (worstError (out[(size_t) ear], reference (last, inputs, ear), 2700, 4000),
                   directConvolutionTolerance);
}

TEST (HeadTrackedConvolver, ProcessingAndTakingSetsNeitherAllocatesNorLocks)
{
    const auto inputs = randomInputs (4096, 8);
    HeadTrackedConvolver engine (numInputs, responseLength, crossfade);
    std::array<std::vector<float>, 2> out{ std::vector<float> (4096), std::vector<float> (4096) };
    std::vector<const float*> pointers;

    for (const auto& input : inputs)
        pointers.push_back (input.data());

    const std::vector<const float*> silence ((size_t) numInputs, nullptr);

    // Whole blocks (the spectral path) and pieces of blocks (the time-domain head): 128, then 64 + 36, then 28.
    const std::array<int, 3> callLengths{ 128, 100, 28 };

    // Offered before the guard (offering allocates, on the worker); each is taken inside it: the first at once
    // (nothing played yet), the next two with a crossfade, the last at once again after a pause as long as the
    // responses (processed inside the guard too).
    const std::vector<ResponseSet> sets{ randomResponses (10),
                                         silentResponses(),
                                         randomResponses (11),
                                         randomResponses (12) };

    for (size_t s = 0; s < sets.size(); ++s)
    {
        const bool afterAPause = s + 1 == sets.size();

        if (afterAPause)
        {
            test::AudioThreadGuard guard;

            for (int i = 0; i < 8; ++i)
                engine.process (silence.data(), out[0].data(), out[1].data(), callLengths[(size_t) i % 3]);

            guard.stop();
            EXPECT_EQ (guard.getAllocations() + guard.getBlockingCalls() + guard.getLockAcquisitions(), 0);
        }

        ASSERT_TRUE (engine.offer (sets[s]));
        test::AudioThreadGuard guard;

        for (int i = 0; i < 8; ++i)
            engine.process (pointers.data(), out[0].data(), out[1].data(), callLengths[(size_t) i % 3]);

        guard.stop();
        EXPECT_EQ (guard.getAllocations(), 0) << "set " << s;
        EXPECT_EQ (guard.getBlockingCalls() + guard.getLockAcquisitions(), 0) << "set " << s;
    }

    EXPECT_EQ (engine.getNumSetsTaken(), 4u);
}

TEST (HeadTrackedConvolver, RefusesCountsBelowOne)
{
    EXPECT_THROW (HeadTrackedConvolver (0, 100, 10), std::invalid_argument);
    EXPECT_THROW (HeadTrackedConvolver (2, 0, 10), std::invalid_argument);
    EXPECT_THROW (HeadTrackedConvolver (2, 100, 0), std::invalid_argument);

    HeadTrackedConvolver engine (2, 100, 10);
    EXPECT_FALSE (engine.offer (randomResponses (1))); // three inputs' responses for two
}

} // namespace
} // namespace korvane
