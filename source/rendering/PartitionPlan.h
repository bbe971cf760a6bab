#pragma once

#include <string>
#include <vector>

namespace korvane
{

/** One level of a partition plan: numPartitions uniform partitions of partitionSize taps each. */
struct PartitionLevel
{
    int partitionSize = 0;
    int numPartitions = 0;
};

/** How MatrixConvolver cuts its responses: a list of levels of growing partition sizes, each a multiple of
    the one before, each starting where the smaller ones end.

    Level 0 starts at tap 0. Its first partition is split in two: the part of a block's output that comes from
    that same block is summed sample by sample in the time domain (the "head"), the rest by FFT at the block
    boundary, so the engine has no latency. Every further level k starts at an offset s_k of at least its
    partition size P_k; its transforms of a completed block are needed s_k - P_k samples after the block ends.
    That slack, up to one period P_k, is the deadline by which the engine spreads the level's work over the
    callbacks (0: all of it at the boundary).

    The planner (choose) picks sizes and counts with an explicit cost model in work units of about one
    nanosecond on the development machine (an AMD EPYC core): FFT cost ~ n log2 n per transform, products per
    16 bins, per input and per partition, and the head's multiply-adds. A host announces its largest block and
    then calls with any number of samples up to it (often far fewer), so the model bounds the heaviest callback
    of every length n, wherever the callback falls: the work at the boundaries it crosses, its share of every
    spread level's work and one unit of each. That bound, over n, falls as n grows (the budget, a fraction of
    the period, grows in proportion), so a plan fits every length from the shortest one that fits up to the
    largest. The planner takes, among the plans that cost at most costTolerance more per sample than the
    cheapest plan that fits the largest block, the one that fits down to the shortest callbacks, and the
    cheapest of those. It is deterministic: the same arguments always give the same plan.

    Threading: a plain value; any thread.
*/
class PartitionPlan
{
public:
    PartitionPlan() = default;

    /** An explicit plan; throws std::invalid_argument unless it is valid: at least one level, sizes of at
        least 4 each a multiple (2 or more) of the one before, counts of at least 1, and every level after the
        first starting at least one partition size in.
    */
    explicit PartitionPlan (std::vector<PartitionLevel> levels);

    /** A plan of the given sizes (ascending, each a multiple of at least twice the one before) covering
        responseLength taps: every level after the first starts at twice its size, so that its work can be
        spread over one whole period, where the smaller levels leave room for that. Levels that would start
        past the response are dropped. Throws std::invalid_argument for unusable sizes.
    */
    static PartitionPlan fromSizes (const std::vector<int>& sizes, int responseLength);

    /** The planner's choice for a response of responseLength taps, host callbacks of 1 to maxBlockSize
        samples and numInputs inputs at sampleRate (0 if unknown: 48 kHz is assumed for the callback budget).
    */
    static PartitionPlan choose (int responseLength, int maxBlockSize, int numInputs, double sampleRate);

    int getNumLevels() const noexcept { return (int) levels.size(); }
    const PartitionLevel& getLevel (int index) const { return levels[(size_t) index]; }
    const std::vector<PartitionLevel>& getLevels() const noexcept { return levels; }

    /** The first tap of a level. */
    int getOffset (int index) const;

    /** The number of taps the plan covers. */
    int getCoveredLength() const;

    /** The partition size of level 0, which is also the span of the time-domain head. */
    int getHeadSize() const { return levels.empty() ? 0 : levels.front().partitionSize; }

    /** Samples after the end of a level's block at which the first output sample of its transforms is due:
        0 for level 0, s_k - P_k after it.
    */
    int getOutputDelay (int index) const;

    /** Samples after the end of a level's block by which its work must be done: min (output delay, P_k). */
    int getDeadline (int index) const;

    /** E.g. "32x8 128x6 512x6 (head 32)". */
    std::string describe() const;

    /** The cost model's estimates in work units for numInputs inputs: the average per sample, and a bound on
        the heaviest callback of blockSize samples wherever it falls (the engine's counted work never exceeds
        it). Over blockSize, worstCallback / blockSize never rises.
    */
    struct Cost
    {
        double perSample = 0.0;
        double worstCallback = 0.0;
    };

    Cost estimateCost (int numInputs, int blockSize) const;

    /** The shortest callback length n such that every callback of n to maxBlockSize samples fits the budget
        (getCallbackBudget) in the model's estimate; maxBlockSize + 1 if not even the largest does.
    */
    int getShortestFittingCallback (int numInputs, int maxBlockSize, double sampleRate) const;

    /** Whether the estimate of a callback of blockSize samples fits its budget. */
    bool fitsCallback (int numInputs, int blockSize, double sampleRate) const;

    /** The work a callback of blockSize samples at sampleRate may take in the model: callbackBudget of its
        period (sampleRate 0: 48 kHz).
    */
    static double getCallbackBudget (int blockSize, double sampleRate);

    /** Work units of the pieces the engine executes; MatrixConvolver reports its work in these units. */
    static double forwardTransformWork (int partitionSize);
    static double inverseTransformWork (int partitionSize);

    /** A silent input's first silent block: its window becomes the block before, its spectrum zeros. */
    static double silentForwardWork (int partitionSize);

    /** A level's output block when all its windows are silent: zeros instead of an inverse transform. */
    static double silentInverseWork (int partitionSize);
    static double productWork (int numChunks, int numPairs, double scale);
    static double headWork (int numVectorSteps);
    static double chunkWork (int numLevels, int numSamples);

    /** How much slower than in cache the products run for numInputs inputs with this plan's footprint. */
    double getProductScale (int numInputs) const;

    /** Chunks of bins per slice of a spread level's products, for numPairs (input, partition) pairs. */
    static int getSliceChunks (int partitionSize, int numPairs, double productScale);

    /** Bins per chunk of the spectral kernels: the engine pads every spectrum to whole chunks. */
    static constexpr int binsPerChunk = 16;

    static int getNumChunks (int partitionSize) { return (partitionSize + binsPerChunk) / binsPerChunk; }

    /** The fraction of a host period that the heaviest callback may take in the planner's estimate. The rest
        of half the period is kept for the model's error and for what the machine interrupts the callback with.
    */
    static constexpr double callbackBudget = 0.3;

    /** How much more average cost than the cheapest plan that fits the largest block the planner accepts for a
        plan that fits shorter callbacks.
    */
    static constexpr double costTolerance = 0.25;

private:
    static void validate (const std::vector<PartitionLevel>& levels);

    std::vector<PartitionLevel> levels;
};

} // namespace korvane
