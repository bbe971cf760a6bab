/*
 * Tests a two-ear matrix convolver, in which each input is convolved with its own left and right
 * response and the results are summed, together with the partition plans it runs on. Helpers build
 * seeded random decaying responses and input signals, a double-precision direct convolution to
 * compare against, and a renderer that feeds an engine in fixed or cycling block sizes. The tests
 * check renders against that reference and against each other bit for bit, and check counted work
 * against the plan's cost model and budget. An engine that is reused is reset() before each fresh
 * render, so no history carries over between compared runs.
 */
#include "rendering/MatrixConvolver.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace korvane
{
namespace
{
/** The largest difference from a double-precision direct convolution, as a fraction of the output's peak. */
constexpr double directConvolutionTolerance = 1.0e-5;

/** Response lengths at the host rate: 32768 taps at 192 kHz, scaled. */
int getResponseLength (double sampleRate)
{
    // Scales 32768 taps linearly with the rate and rounds to the nearest tap. For example, 48 kHz
    // gives 32768 * 48000 / 192000 = 8192 taps, 96 kHz gives 16384, and 44.1 kHz gives 7526.4,
    // which rounds to 7526.
    return (int) std::lround (32768.0 * sampleRate / 192000.0);
}

/** numInputs pairs of random exponentially decaying responses. */
struct Responses
{
    // Builds 2 * inputs responses in the order input 0 ear 0, input 0 ear 1, input 1 ear 0, and so
    // on. Each tap is Gaussian noise scaled by exp(-i / decay). Because the seed defaults to 1,
    // two objects with equal arguments hold identical taps.
    Responses (int inputs, int taps, unsigned seed = 1)
        : numInputs (inputs)
        , length (taps)
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> noise;
        // With decay = length / 6, the envelope falls to exp(-6), about 0.0025, at the last tap.
        // For 8192 taps, decay is about 1365.3.
        const auto decay = (double) length / 6.0;
        taps_.assign ((size_t) (2 * numInputs), std::vector<float> ((size_t) length));

        for (auto& response : taps_)
            for (int i = 0; i < length; ++i)
                response[(size_t) i] = noise (random) * (float) std::exp (-i / decay);
    }

    // Ear 0 is the response whose output is compared with the left channel and ear 1 with the
    // right, as compareWithReference pairs them. The index is 2 * input + ear, matching the fill
    // order.
    const std::vector<float>& get (int input, int ear) const { return taps_[(size_t) (2 * input + ear)]; }

    // Returns one {ear 0, ear 1} pointer pair per input, pointing into taps_. The pointers stay
    // valid only while this object lives and taps_ is not resized.
    std::vector<std::array<const float*, 2>> pointers() const
    {
        std::vector<std::array<const float*, 2>> result;

        for (int s = 0; s < numInputs; ++s)
            result.push_back ({ get (s, 0).data(), get (s, 1).data() });

        return result;
    }

    int numInputs;
    int length;
    // Holds 2 * numInputs vectors, each exactly length taps long.
    std::vector<std::vector<float>> taps_;
};

/** numInputs signals of numSamples that are silent but for a few impulses and one short noise burst each, so
    that a double-precision direct convolution costs only (nonzero samples) x (taps).
*/
struct SparseInput
{
    // For each input, writes three single impulses and one burst of up to 24 noisy samples, all
    // starting at positions in [0, span). An impulse that lands inside the burst is overwritten,
    // and two impulses may share a position. Callers pass samples greater than span so every start
    // index is in range.
    SparseInput (int inputs, int samples, int span, unsigned seed)
        : numInputs (inputs)
        , numSamples (samples)
        , signals ((size_t) inputs, std::vector<float> ((size_t) samples, 0.0f))
    {
        std::mt19937 random (seed);
        // Needs span >= 1, since the distribution's upper bound is span - 1.
        std::uniform_int_distribution<int> when (0, span - 1);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);

        for (auto& signal : signals)
        {
            for (int i = 0; i < 3; ++i)
                signal[(size_t) when (random)] = value (random);

            const auto burst = when (random);

            // The burst is clipped at the signal's end. A burst starting at span - 1 still fits
            // because callers leave at least a response length after span.
            for (int i = burst; i < std::min (numSamples, burst + 24); ++i)
                signal[(size_t) i] = value (random);
        }
    }

    int numInputs;
    int numSamples;
    std::vector<std::vector<float>> signals;
};

/** Inputs that fall silent and come back: noise bursts between silences of many lengths (from a few samples to
    longer than the response), a different pattern per input. Input 1 is silent throughout; input 2's silences
    hold -0, which is silence too.
*/
std::vector<std::vector<float>> makeIntermittentSignals (int numInputs, int numSamples, int responseLength)
{
    // The fixed seed 23 makes the pattern identical on every call, so renders and the reference
    // see the same signals.
    std::mt19937 random (23);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    // Each burst is 1 to 300 samples long before clipping at the signal's end.
    std::uniform_int_distribution<int> burstLength (1, 300);
    // The gaps range from 3 samples to one that is 5000 samples longer than the response, so at
    // least that gap lets a whole tail decay into true silence before the next burst.
    const int silences[] = { 3, 40, 130, 700, 3000, responseLength + 5000 };
    std::vector<std::vector<float>> signals ((size_t) numInputs, std::vector<float> ((size_t) numSamples, 0.0f));

    for (int s = 0; s < numInputs; ++s)
    {
        auto& signal = signals[(size_t) s];

        // Input 2 is filled with -0 before its bursts are written, so every gap between them stays
        // -0 rather than +0.
        if (s == 2)
            std::fill (signal.begin(), signal.end(), -0.0f);

        // Input 1 is left all zeros, including input 1 when it is the only silent feed among
        // several inputs.
        if (s == 1)
            continue;

        // Input 0 starts with signal, the others with a silence of their own length.
        for (int t = s == 0 ? 0 : silences[(size_t) s % 6], k = s; t < numSamples; ++k)
        {
            const auto end = std::min (numSamples, t + burstLength (random));

            for (; t < end; ++t)
                signal[(size_t) t] = value (random);

            // t may jump past numSamples here, which ends the loop without writing further.
            t += silences[(size_t) (k * 7 + s) % 6];
        }
    }

    return signals;
}

// Sums, per ear, each input's direct convolution in double precision, truncated to the signals'
// length so that tails past the end are dropped, as in a render of the same length. Expects a
// non-empty signal list, all signals of equal length, and a response pair for every signal index.
std::array<std::vector<double>, 2> convolveDirectly (const Responses& responses,
                                                     const std::vector<std::vector<float>>& signals)
{
    std::array<std::vector<double>, 2> result;
    const auto numSamples = (int) signals.front().size();

    for (int ear = 0; ear < 2; ++ear)
    {
        auto& out = result[(size_t) ear];
        out.assign ((size_t) numSamples, 0.0);

        for (size_t s = 0; s < signals.size(); ++s)
        {
            const auto& h = responses.get ((int) s, ear);
            const auto& x = signals[s];

            for (int t = 0; t < numSamples; ++t)
            {
                // Zero samples are skipped, and since -0.0f compares equal to 0.0f, -0 silences
                // are skipped too. The cost is (nonzero samples) x (taps) per ear.
                if (x[(size_t) t] == 0.0f)
                    continue;

                // Stops at whichever comes first, the signal's end or the response's last tap. For
                // example, at t = numSamples - 10 only 10 taps are added.
                const auto end = std::min (numSamples - t, responses.length);

                for (int i = 0; i < end; ++i)
                    out[(size_t) (t + i)] += (double) x[(size_t) t] * (double) h[(size_t) i];
            }
        }
    }

    return result;
}

/** The largest difference between a render and the double-precision reference, and the reference's peak. */
std::pair<double, double> compareWithReference (const std::array<std::vector<double>, 2>& expected,
                                                const std::vector<float>& left,
                                                const std::vector<float>& right)
{
    // peak is taken over both ears of the reference, so the tolerance is relative to the louder
    // ear. Only the first actual.size() samples are compared, and expected must be at least that
    // long.
    double peak = 0.0;
    double largestError = 0.0;

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& actual = ear == 0 ? left : right;

        for (size_t t = 0; t < actual.size(); ++t)
        {
            peak = std::max (peak, std::abs (expected[(size_t) ear][t]));
            largestError = std::max (largestError, std::abs (expected[(size_t) ear][t] - (double) actual[t]));
        }
    }

    return { largestError, peak };
}

/** A fixed irregular sequence of host blocks, from 1 sample to a few thousand, repeated. */
std::vector<int> getVaryingBlocks()
{
    // 14 fixed sizes, then 50 sizes of 1 to 700 from seed 99, making 64 entries that are identical
    // on every call. The fixed part includes 1, odd sizes such as 17 and 2047, and a 240 + 16 pair
    // that sums to 256.
    std::vector<int> blocks{ 16, 256, 256, 240, 16, 1, 512, 17, 3, 1000, 64, 2047, 5, 128 };
    std::mt19937 random (99);
    std::uniform_int_distribution<int> size (1, 700);

    for (int i = 0; i < 50; ++i)
        blocks.push_back (size (random));

    return blocks;
}

// Rendered ear 0 and ear 1 signals, each as long as the input signals.
struct Output
{
    std::vector<float> left;
    std::vector<float> right;
};

/** Runs signals through the engine in the given block sizes (repeated to the end). */
Output render (MatrixConvolver& engine, const std::vector<std::vector<float>>& signals, const std::vector<int>& blocks)
{
    // Feeds the engine in consecutive calls, cycling through blocks with next++ % blocks.size()
    // and clipping the last call to what remains. Input and output pointers all advance by done.
    // For example, blocks {17} over 40 samples make calls of 17, 17 and 6. Every block size must
    // be positive for done to advance.
    const auto numSamples = (int) signals.front().size();
    Output out{ std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    std::vector<const float*> inputs (signals.size());
    size_t next = 0;

    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (numSamples - done, blocks[next++ % blocks.size()]);

        for (size_t s = 0; s < signals.size(); ++s)
            inputs[s] = signals[s].data() + done;

        engine.process (inputs.data(), out.left.data() + done, out.right.data() + done, count);
        done += count;
    }

    return out;
}

// Uses the last level's partition size as the largest. RejectsInvalidPlansAndEngineArguments
// expects a level that is not larger than its predecessor to be rejected.
int getLargestPartition (const PartitionPlan& plan)
{
    return plan.getLevel (plan.getNumLevels() - 1).partitionSize;
}

/** Explicit plan shapes for the tables; the last level's count is stretched to cover the response. */
enum class Shape
{
    chosen, // the planner's choice for the row's rate, block and inputs
    spreadSizes, // fromSizes: every level after the first starts at twice its size (spread over a period)
    noSlack, // every level after the first starts at its own size: all work at block boundaries
    singleLevel // uniform partitions of 128 with the head
};

// block, inputs and rate are used only by Shape::chosen. The other shapes depend only on length.
PartitionPlan makePlan (Shape shape, int length, int block, int inputs, double rate)
{
    // Adds up the taps covered by every level but the last, then gives the last level ceil((length
    // - offset) / size) partitions, at least one. For noSlack at 8192 taps, offset = 32*4 + 128*3
    // + 512*3 = 2048, so the last level gets ceil(6144 / 2048) = 3 partitions.
    const auto stretch = [length] (std::vector<PartitionLevel> levels)
    {
        auto offset = 0;

        for (size_t k = 0; k + 1 < levels.size(); ++k)
            offset += levels[k].partitionSize * levels[k].numPartitions;

        auto& last = levels.back();
        // The max with 1 keeps a valid plan when earlier levels already cover the whole response
        // and the quotient is zero or negative.
        last.numPartitions = std::max (1, (length - offset + last.partitionSize - 1) / last.partitionSize);
        return PartitionPlan (std::move (levels));
    };

    switch (shape)
    {
        case Shape::chosen: return PartitionPlan::choose (length, block, inputs, rate);
        case Shape::spreadSizes: return PartitionPlan::fromSizes ({ 16, 64, 512, 2048 }, length);
        // Level starts are 128, 512 and 2048, each equal to that level's own partition size, which
        // is the earliest start the plan rules accept.
        case Shape::noSlack: return stretch ({ { 32, 4 }, { 128, 3 }, { 512, 3 }, { 2048, 1 } });
        // At 8192 taps this gives ceil(8192 / 128) = 64 partitions of 128.
        case Shape::singleLevel: return stretch ({ { 128, 1 } });
    }

    // Reached only for a Shape value outside the enumerators.
    return PartitionPlan();
}

//==============================================================================
TEST (MatrixConvolver, MatchesDirectConvolution)
{
    // The value 0 cannot be a real block size, so it marks cases that use getVaryingBlocks().
    // Those cases plan for an announced block of 2048.
    constexpr int varying = 0; // the irregular block sequence

    struct Case
    {
        double rate;
        int block;
        int inputs;
        Shape shape;
        bool plainKernels;
    };

    // Every rate, block size, input count and plan shape appears; the combinations that stress the design
    // are small blocks against long responses and many levels, 24 inputs, and irregular blocks.
    const Case cases[] = {
        { 44100.0, 1, 1, Shape::chosen, false },          { 44100.0, 2048, 2, Shape::spreadSizes, false },
        { 48000.0, 17, 2, Shape::chosen, false },         { 48000.0, varying, 24, Shape::noSlack, false },
        { 48000.0, 64, 2, Shape::singleLevel, false },    { 48000.0, 512, 2, Shape::chosen, true },
        { 88200.0, 32, 2, Shape::chosen, false },         { 88200.0, varying, 1, Shape::spreadSizes, true },
        { 96000.0, 512, 24, Shape::chosen, false },       { 96000.0, 1, 1, Shape::noSlack, false },
        { 192000.0, 32, 2, Shape::chosen, false },        { 192000.0, varying, 24, Shape::chosen, false },
        { 192000.0, 2048, 1, Shape::spreadSizes, false }, { 192000.0, 64, 2, Shape::noSlack, true },
    };

    for (const auto& c : cases)
    {
        const auto length = getResponseLength (c.rate);
        // A fixed block becomes a one-entry list, so render calls with that size until the last,
        // shorter call.
        const auto blocks = c.block == varying ? getVaryingBlocks() : std::vector<int>{ c.block };
        const auto plan = makePlan (c.shape, length, c.block == varying ? 2048 : c.block, c.inputs, c.rate);
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, block " + std::to_string (c.block) + ", "
                      + std::to_string (c.inputs) + " inputs, plan " + plan.describe()
                      + (c.plainKernels ? ", plain kernels" : ""));

        // Events within two of the largest partitions, checked until two more have passed the response's end.
        const auto largest = getLargestPartition (plan);
        // All events start within the first two largest partitions, so they exercise every level's
        // boundary phase. The signal then runs a response length plus two more largest partitions.
        // For noSlack at 48 kHz, that is 4096 + 8192 + 4096 = 16384 samples.
        const auto span = 2 * largest;
        // Seeds depend on the case's block and input count, so cases differ in responses and
        // signals. Cases with equal values get identical data.
        const Responses responses (c.inputs, length, (unsigned) c.block + 3u);
        const SparseInput input (c.inputs, span + length + 2 * largest, span, (unsigned) c.inputs + 11u);
        const auto expected = convolveDirectly (responses, input.signals);

        MatrixConvolver engine (responses.pointers(), length, plan, ! c.plainKernels);
        const auto out = render (engine, input.signals, blocks);
        const auto [largestError, peak] = compareWithReference (expected, out.left, out.right);

        EXPECT_GT (peak, 0.0);
        // The bound is relative: for a peak of 3.0, errors up to 3.0e-5 pass in either ear.
        EXPECT_LE (largestError, directConvolutionTolerance * peak);
    }
}

TEST (MatrixConvolver, ImpulseReproducesResponseWithoutLatency)
{
    // 16384 taps at 96 kHz.
    const auto length = getResponseLength (96000.0);
    const Responses responses (1, length);

    // Offsets on no partition boundary, reaching into every level of both plans.
    const int offsets[] = { 1, 13, 45, 333, 2049, 5003 };
    const PartitionPlan plans[] = { PartitionPlan::fromSizes ({ 32, 128, 512, 2048 }, length),
                                    PartitionPlan::choose (length, 17, 1, 96000.0) };

    for (const auto& plan : plans)
    {
        MatrixConvolver engine (responses.pointers(), length, plan);
        // Zero latency is what lets the sample-exact comparisons below align output index t with
        // tap t - offset.
        EXPECT_EQ (engine.getLatencyInSamples(), 0);

        for (const auto offset : offsets)
        {
            SCOPED_TRACE (plan.describe() + ", impulse at " + std::to_string (offset));
            // One engine serves every offset, so reset() must clear the previous impulse's tail
            // for the silence check before the impulse to hold.
            engine.reset();

            // 4096 samples past the response's end are rendered, where the expected value is 0
            // within the tolerance, so leftover or late partitions would show up as errors.
            std::vector<std::vector<float>> signal (1, std::vector<float> ((size_t) (offset + length + 4096), 0.0f));
            signal[0][(size_t) offset] = 1.0f;
            // Blocks of 17 put most offsets and partition boundaries in the middle of a call.
            const auto out = render (engine, signal, { 17 });

            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& actual = ear == 0 ? out.left : out.right;
                const auto& h = responses.get (0, ear);
                const auto peak =
                    std::abs (*std::max_element (h.begin(),
                                                 h.end(),
                                                 [] (float a, float b) { return std::abs (a) < std::abs (b); }));

                // Before the impulse the output must be exactly +0 or -0 (ASSERT_EQ treats them as
                // equal), not merely small.
                for (int t = 0; t < offset; ++t)
                    ASSERT_EQ (actual[(size_t) t], 0.0f) << "output before the impulse at " << t;

                for (size_t t = (size_t) offset; t < actual.size(); ++t)
                {
                    const auto i = t - (size_t) offset;
                    const auto want = i < h.size() ? h[i] : 0.0f;
                    // The tolerance is 1e-5 of the largest tap magnitude of that ear's response.
                    ASSERT_NEAR (actual[t], want, 1.0e-5 * peak) << "tap " << i << ", ear " << ear;
                }
            }
        }
    }
}

TEST (MatrixConvolver, OutputDoesNotDependOnBlockSplit)
{
    const auto length = getResponseLength (44100.0);
    const Responses responses (3, length);
    std::mt19937 random (5);
    std::normal_distribution<float> noise;
    // Three signals of 7526 + 12288 = 19814 noise samples each.
    std::vector<std::vector<float>> signals (3, std::vector<float> ((size_t) (length + 3 * 4096)));

    for (auto& signal : signals)
        for (auto& sample : signal)
            sample = noise (random);

    // The splits include single-sample calls, the whole signal in one call, and a 4095 / 1 / 2
    // cycle that drifts across every partition boundary.
    const std::vector<std::vector<int>> splits = {
        { 64 }, { 1 }, { 17 }, getVaryingBlocks(), { (int) signals[0].size() }, { 4095, 1, 2 }
    };

    struct Variant
    {
        PartitionPlan plan;
        bool plainKernels;
    };

    const Variant variants[] = {
        { PartitionPlan::choose (length, 32, 3, 192000.0), false },
        { makePlan (Shape::noSlack, length, 0, 0, 0.0), false },
        { PartitionPlan::fromSizes ({ 16, 64, 512, 2048 }, length), true },
    };

    for (const auto& variant : variants)
    {
        MatrixConvolver engine (responses.pointers(), length, variant.plan, ! variant.plainKernels);
        // Blocks of 64 serve as the reference. Every other split, after reset(), must give
        // byte-identical output under memcmp, so the engine's rounding must not depend on how
        // samples are grouped into calls.
        const auto reference = render (engine, signals, splits.front());

        for (size_t i = 1; i < splits.size(); ++i)
        {
            SCOPED_TRACE (variant.plan.describe() + (variant.plainKernels ? " (plain)" : "") + ", split "
                          + std::to_string (i));
            engine.reset();
            const auto out = render (engine, signals, splits[i]);
            const auto bytes = sizeof (float) * reference.left.size();
            EXPECT_EQ (std::memcmp (out.left.data(), reference.left.data(), bytes), 0);
            EXPECT_EQ (std::memcmp (out.right.data(), reference.right.data(), bytes), 0);
        }
    }
}

TEST (MatrixConvolver, OutputsMayAliasInputs)
{
    const auto length = getResponseLength (48000.0);
    const Responses responses (2, length);
    const auto plan = PartitionPlan::choose (length, 64, 2, 48000.0);
    std::mt19937 random (8);
    std::normal_distribution<float> noise;
    std::vector<std::vector<float>> signals (2, std::vector<float> ((size_t) (2 * length)));

    for (auto& signal : signals)
        for (auto& sample : signal)
            sample = noise (random);

    MatrixConvolver engine (responses.pointers(), length, plan);
    // The expected result comes from separate output buffers with the same block sequence.
    const auto expected = render (engine, signals, getVaryingBlocks());

    // Left written over input 0 and right over input 1, in place, block by block.
    engine.reset();
    // A copy of the inputs so that writing outputs over them does not touch signals.
    auto buffers = signals;
    const auto blocks = getVaryingBlocks();
    const auto numSamples = (int) buffers[0].size();
    size_t next = 0;

    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (numSamples - done, blocks[next++ % blocks.size()]);
        const float* inputs[] = { buffers[0].data() + done, buffers[1].data() + done };
        // Output pointers are the very input pointers of this call. The test passes only if every
        // input sample the engine needs is read before the overlapping output is written, with
        // results identical byte for byte.
        engine.process (inputs, buffers[0].data() + done, buffers[1].data() + done, count);
        done += count;
    }

    EXPECT_EQ (std::memcmp (buffers[0].data(), expected.left.data(), sizeof (float) * buffers[0].size()), 0);
    EXPECT_EQ (std::memcmp (buffers[1].data(), expected.right.data(), sizeof (float) * buffers[1].size()), 0);
}

TEST (MatrixConvolver, HeaviestCallbackFitsItsPeriodWhateverLengthTheHostCallsWith)
{
    // Hosts announce a large block and then call with far fewer samples. For every length from the shortest the
    // plan fits up to the announced one, the heaviest callback's counted work stays within the model's budget for
    // that callback's period; for every length, within the model's estimate, which allows each spread level only
    // its share of the samples and one unit more (a level whose work is not spread breaks it). shortestFit is
    // the longest "shortest fitting length" accepted: shorter ones are beyond this engine at that rate and
    // number of inputs (see docs/performance.md).
    struct Case
    {
        double rate;
        int inputs;
        int announced;
        int shortestFit;
    };

    const Case cases[] = {
        { 48000.0, 2, 8192, 1 }, { 192000.0, 2, 8192, 8 }, { 48000.0, 24, 8192, 4 }, { 192000.0, 24, 8192, 32 },
        { 192000.0, 2, 32, 8 },  { 48000.0, 2, 16, 1 },    { 96000.0, 1, 64, 4 },    { 48000.0, 24, 128, 4 },
    };

    for (const auto& c : cases)
    {
        const auto length = getResponseLength (c.rate);
        const auto plan = PartitionPlan::choose (length, c.announced, c.inputs, c.rate);
        // The plan's own shortest fitting length is only reported in the trace and checked against
        // the case's limit. The budget check below uses the case's limit.
        const auto shortestFit = plan.getShortestFittingCallback (c.inputs, c.announced, c.rate);
        const auto largest = getLargestPartition (plan);
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, " + std::to_string (c.inputs) + " inputs, announced "
                      + std::to_string (c.announced) + ", plan " + plan.describe() + ", fits from "
                      + std::to_string (shortestFit));
        EXPECT_LE (shortestFit, c.shortestFit);

        const Responses responses (c.inputs, length);
        MatrixConvolver engine (responses.pointers(), length, plan);
        // The first two largest partitions are skipped so that every level has reached steady work
        // before callbacks are measured.
        const auto warmUp = 2 * largest;
        // At least four largest partitions and three announced blocks are measured. For example,
        // with an announced block of 8192 and a largest partition of 2048, that is 24576 samples.
        const auto measured = std::max (4 * largest, 3 * c.announced);
        std::vector<std::vector<float>> noise ((size_t) c.inputs, std::vector<float> ((size_t) (warmUp + measured)));
        std::mt19937 random (17);
        std::normal_distribution<float> gaussian;

        for (auto& channel : noise)
            for (auto& sample : channel)
                sample = gaussian (random);

        // Output buffers are sized for the announced block and reused for every call, since only
        // the counted work matters here.
        std::vector<float> left ((size_t) c.announced), right ((size_t) c.announced);
        std::vector<const float*> inputs ((size_t) c.inputs);

        for (const auto n : { 1, 7, 32, 33, 256, 1000, c.announced })
        {
            // Lengths above the announced block are skipped, so announced 16 runs only 1, 7 and
            // 16.
            if (n > c.announced)
                continue;

            engine.reset();
            double heaviest = 0.0;

            // Only whole calls of n are made. Any remainder shorter than n at the end is not
            // processed.
            for (int done = 0; done + n <= warmUp + measured; done += n)
            {
                for (int s = 0; s < c.inputs; ++s)
                    inputs[(size_t) s] = noise[(size_t) s].data() + done;

                engine.process (inputs.data(), left.data(), right.data(), n);

                if (done >= warmUp)
                    heaviest = std::max (heaviest, engine.getLastCallWork());
            }

            // The model's estimate must hold for every length n, even below the fitting length.
            EXPECT_LE (heaviest, plan.estimateCost (c.inputs, n).worstCallback) << "callbacks of " << n;

            if (n >= c.shortestFit)
            {
                // The per-period budget is enforced only from the case's accepted fitting length
                // upward.
                EXPECT_LE (heaviest, PartitionPlan::getCallbackBudget (n, c.rate)) << "callbacks of " << n;
            }
        }
    }
}

TEST (MatrixConvolver, SilentInputsAreSkippedWithoutChangingABit)
{
    // Feeds fall silent and come back (and the reverse) at every distance from the levels' boundaries. Skipping
    // their work must give the same bits as computing it, and both the double-precision convolution.
    const auto length = getResponseLength (48000.0);
    // Six inputs give input 0 starting with signal, input 1 silent throughout, input 2 with -0
    // gaps, and inputs 3 to 5 starting after the 700-, 3000- and longest-gap silences.
    constexpr int numInputs = 6;
    const Responses responses (numInputs, length, 31);
    // Five response lengths give room for the longest gap (a response plus 5000 samples) to occur
    // between bursts.
    const auto signals = makeIntermittentSignals (numInputs, 5 * length, length);
    const auto expected = convolveDirectly (responses, signals);

    struct Variant
    {
        PartitionPlan plan;
        bool plainKernels;
        std::vector<int> blocks;
    };

    const Variant variants[] = {
        { PartitionPlan::choose (length, 512, numInputs, 48000.0), false, getVaryingBlocks() },
        { makePlan (Shape::noSlack, length, 0, 0, 0.0), false, { 64 } },
        { PartitionPlan::fromSizes ({ 16, 64, 512, 2048 }, length), true, { 1000 } },
    };

    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.plan.describe() + (variant.plainKernels ? " (plain)" : ""));
        MatrixConvolver skipping (responses.pointers(), length, variant.plan, ! variant.plainKernels);
        // The same plan and kernel flag as skipping, differing only in SilentInputs::computed, so
        // any bit difference comes from the skipping itself.
        MatrixConvolver computing (responses.pointers(),
                                   length,
                                   variant.plan,
                                   ! variant.plainKernels,
                                   MatrixConvolver::SilentInputs::computed);
        const auto skipped = render (skipping, signals, variant.blocks);
        const auto computed = render (computing, signals, variant.blocks);

        const auto bytes = sizeof (float) * skipped.left.size();
        EXPECT_EQ (std::memcmp (skipped.left.data(), computed.left.data(), bytes), 0);
        EXPECT_EQ (std::memcmp (skipped.right.data(), computed.right.data(), bytes), 0);

        const auto [largestError, peak] = compareWithReference (expected, skipped.left, skipped.right);
        EXPECT_GT (peak, 0.0);
        EXPECT_LE (largestError, directConvolutionTolerance * peak);
        // Skipping must save more than 20% of the total counted work on this material, in addition
        // to leaving the output unchanged.
        EXPECT_LT (skipping.getTotalWork(), 0.8 * computing.getTotalWork());
    }
}

TEST (MatrixConvolver, SilentInputsCostAlmostNothing)
{
    // Counted work at 48 kHz / 128 with the planner's plan: k of S inputs carrying noise, the others silent,
    // against all S carrying noise. The bounds are the benchmark's targets for the time, in work units.
    struct Case
    {
        int inputs;
        int carrying;
        double bound;
    };

    // For example, 24 inputs with 6 carrying noise must cost at most 0.4 of all 24 carrying, and 2
    // silent inputs at most 0.1.
    const Case cases[] = { { 24, 6, 0.4 }, { 12, 1, 0.25 }, { 2, 0, 0.1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.carrying) + " of " + std::to_string (c.inputs) + " inputs carrying signal");
        const auto length = getResponseLength (48000.0);
        const Responses responses (c.inputs, length);
        MatrixConvolver engine (responses.pointers(), length, PartitionPlan::choose (length, 128, c.inputs, 48000.0));

        std::mt19937 random (2);
        std::normal_distribution<float> noise;
        // Four response lengths, 32768 samples at 48 kHz, so the second half starts after two full
        // responses.
        std::vector<std::vector<float>> signals ((size_t) c.inputs, std::vector<float> ((size_t) (4 * length)));

        for (auto& signal : signals)
            for (auto& sample : signal)
                sample = noise (random);

        // The work of the second half, when every level runs steadily.
        const auto measure = [&]
        {
            constexpr int block = 128;
            const auto total = (int) signals.front().size();
            std::vector<const float*> inputs (signals.size());
            std::vector<float> left (block), right (block);
            double work = 0.0;
            engine.reset();

            // 32768 / 128 gives 256 exact calls. Work is summed for the 128 calls from sample
            // 16384 on.
            for (int done = 0; done + block <= total; done += block)
            {
                for (size_t s = 0; s < signals.size(); ++s)
                    inputs[s] = signals[s].data() + done;

                engine.process (inputs.data(), left.data(), right.data(), block);

                if (done >= total / 2)
                    work += engine.getLastCallWork();
            }

            return work;
        };

        const auto allCarrying = measure();

        // Inputs from index carrying onward are zeroed; the first carrying inputs keep the same
        // noise.
        for (int s = c.carrying; s < c.inputs; ++s)
            std::fill (signals[(size_t) s].begin(), signals[(size_t) s].end(), 0.0f);

        const auto someCarrying = measure();
        EXPECT_LE (someCarrying, c.bound * allCarrying) << someCarrying / allCarrying;
    }
}

TEST (MatrixConvolver, ResetClearsHistoryAndEmptyCallsChangeNothing)
{
    const auto length = getResponseLength (48000.0);
    const Responses responses (2, length);
    const auto plan = PartitionPlan::choose (length, 37, 2, 48000.0);
    MatrixConvolver engine (responses.pointers(), length, plan);

    std::mt19937 random (3);
    std::normal_distribution<float> noise;
    std::vector<std::vector<float>> signals (2, std::vector<float> ((size_t) (3 * length)));

    for (auto& signal : signals)
        for (auto& sample : signal)
            sample = noise (random);

    // Stop in the middle of the levels' periods, with spread work pending.
    render (engine,
            { std::vector<float> (signals[0].begin(), signals[0].begin() + 5003),
              std::vector<float> (signals[1].begin(), signals[1].begin() + 5003) },
            { 37 });
    engine.reset();
    // reset() must also zero the accumulated work count, and the exact comparison with 0.0 allows
    // no residue.
    EXPECT_EQ (engine.getTotalWork(), 0.0);

    const std::vector<std::vector<float>> silence (2, std::vector<float> ((size_t) (length + 4 * 4096), 0.0f));
    // Any history surviving reset() would show up as a nonzero sample in this all-zero input's
    // output.
    const auto quiet = render (engine, silence, { 37 });
    EXPECT_TRUE (std::all_of (quiet.left.begin(), quiet.left.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (quiet.right.begin(), quiet.right.end(), [] (float v) { return v == 0.0f; }));

    // The same input with zero-length calls between the blocks.
    engine.reset();
    // A reference render and its total work for comparison with the interleaved calls below. The
    // last block is 76 samples, since 3 * 8192 = 24576.
    const auto expected = render (engine, signals, { 100 });
    const auto expectedWork = engine.getTotalWork();
    engine.reset();
    Output out{ std::vector<float> (signals[0].size()), std::vector<float> (signals[0].size()) };

    for (size_t done = 0; done < signals[0].size(); done += 100)
    {
        const auto count = (int) std::min ((size_t) 100, signals[0].size() - done);
        const float* inputs[] = { signals[0].data() + done, signals[1].data() + done };
        // A zero-length call with valid pointers must count no work, which is checked right after
        // it.
        engine.process (inputs, out.left.data() + done, out.right.data() + done, 0);
        EXPECT_EQ (engine.getLastCallWork(), 0.0);
        engine.process (inputs, out.left.data() + done, out.right.data() + done, count);
        // Zero-length calls with null pointers must also be accepted and change neither the output
        // nor the work count.
        engine.process (nullptr, nullptr, nullptr, 0);
    }

    EXPECT_EQ (std::memcmp (out.left.data(), expected.left.data(), sizeof (float) * out.left.size()), 0);
    EXPECT_EQ (std::memcmp (out.right.data(), expected.right.data(), sizeof (float) * out.right.size()), 0);
    // Exact double equality requires the empty calls to add no work at all, not merely a
    // negligible amount.
    EXPECT_EQ (engine.getTotalWork(), expectedWork);
}

TEST (MatrixConvolver, ProcessNeitherAllocatesNorLocks)
{
    const auto length = getResponseLength (192000.0);
    const Responses responses (4, length);
    const auto plan = PartitionPlan::choose (length, 32, 4, 192000.0);
    MatrixConvolver engine (responses.pointers(), length, plan);

    // A constant nonzero level keeps every input carrying signal, so no work is skipped as silent.
    std::vector<std::vector<float>> signals (4, std::vector<float> ((size_t) (3 * length), 0.25f));
    Output out{ std::vector<float> (signals[0].size()), std::vector<float> (signals[0].size()) };
    const auto blocks = getVaryingBlocks();
    size_t next = 0;

    // The guard's counters, read after stop(), must all be zero for everything between its
    // construction and stop(). That includes the reset() call below.
    test::AudioThreadGuard guard;

    // Three response lengths pass every level's boundaries and spread work many times.
    for (size_t done = 0; done < signals[0].size();)
    {
        // 98304 samples at 192 kHz, fed in the cycling irregular sizes.
        const auto count = std::min (signals[0].size() - done, (size_t) blocks[next++ % blocks.size()]);
        const float* inputs[] = { signals[0].data() + done,
                                  signals[1].data() + done,
                                  signals[2].data() + done,
                                  signals[3].data() + done };
        engine.process (inputs, out.left.data() + done, out.right.data() + done, (int) count);
        done += count;
    }

    engine.reset();
    guard.stop();

    EXPECT_EQ (guard.getAllocations(), 0);
    EXPECT_EQ (guard.getBlockingCalls(), 0);
    EXPECT_EQ (guard.getLockAcquisitions(), 0);
}

//==============================================================================
TEST (PartitionPlan, ChoiceCoversResponseAndFitsCallbackBudget)
{
    struct Case
    {
        double rate;
        int block;
        int inputs;
    };

    const Case cases[] = { { 44100.0, 32, 2 },  { 48000.0, 512, 2 }, { 48000.0, 128, 24 },  { 88200.0, 2048, 1 },
                           { 96000.0, 64, 16 }, { 192000.0, 32, 2 }, { 192000.0, 2048, 6 }, { 48000.0, 1, 1 } };

    for (const auto& c : cases)
    {
        const auto length = getResponseLength (c.rate);
        const auto plan = PartitionPlan::choose (length, c.block, c.inputs, c.rate);
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, block " + std::to_string (c.block) + ": " + plan.describe());

        // Coverage must reach the response, and the excess must be less than one largest
        // partition. For example, 8192 taps covered by partitions of 2048 may reach at most 10239.
        EXPECT_GE (plan.getCoveredLength(), length);
        EXPECT_LT (plan.getCoveredLength() - length, getLargestPartition (plan)) << "a whole partition of zeros";
        // Choosing twice with equal arguments must give the same plan, as compared through
        // describe().
        EXPECT_EQ (plan.describe(), PartitionPlan::choose (length, c.block, c.inputs, c.rate).describe());

        // The budget here is for the announced block itself. Shorter callbacks are tested in
        // HeaviestCallbackFitsItsPeriodWhateverLengthTheHostCallsWith.
        EXPECT_LE (plan.estimateCost (c.inputs, c.block).worstCallback,
                   PartitionPlan::getCallbackBudget (c.block, c.rate));
    }
}

TEST (PartitionPlan, RejectsInvalidPlansAndEngineArguments)
{
    // Each entry breaks one rule: at least one level, sizes of at least 4, at least one partition
    // per level, each size a larger multiple of the one before, and each level starting no earlier
    // than one partition of its own size. In the last entry, the 128 level starts at 64.
    const std::vector<std::vector<PartitionLevel>> invalid = {
        {}, // no level
        { { 2, 4 } }, // size below 4
        { { 64, 0 } }, // no partition
        { { 64, 4 }, { 96, 2 } }, // not a multiple
        { { 64, 4 }, { 64, 2 } }, // not larger
        { { 64, 1 }, { 128, 2 } }, // starts before one partition of its size
    };

    for (const auto& levels : invalid)
        EXPECT_THROW (PartitionPlan{ levels }, std::invalid_argument);

    // 100 is not a multiple of 64.
    EXPECT_THROW (PartitionPlan::fromSizes ({ 64, 100 }, 4096), std::invalid_argument);

    const Responses responses (1, 1000);
    // The plan covers 64 * 8 = 512 taps, fewer than the 1000-tap response.
    EXPECT_THROW (MatrixConvolver (responses.pointers(), 1000, PartitionPlan ({ { 64, 8 } })), std::invalid_argument);
    EXPECT_THROW (MatrixConvolver ({}, 1000, PartitionPlan::fromSizes ({ 64 }, 1000)), std::invalid_argument);
    // Both null pointers in the single pair are rejected along with the empty input list above.
    EXPECT_THROW (MatrixConvolver ({ { nullptr, nullptr } }, 1000, PartitionPlan::fromSizes ({ 64 }, 1000)),
                  std::invalid_argument);

    // A response shorter than the head is fine.
    const Responses tiny (2, 5);
    // A 5-tap response with a plan chosen for 64-sample blocks must construct, which shows that
    // coverage beyond the response is accepted.
    MatrixConvolver engine (tiny.pointers(), 5, PartitionPlan::choose (5, 64, 2, 48000.0));
    EXPECT_EQ (engine.getNumInputs(), 2);
}
} // namespace
} // namespace korvane
