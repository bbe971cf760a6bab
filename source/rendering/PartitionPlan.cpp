#include "PartitionPlan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace korvane
{
namespace
{
/** Cost model constants, in nanoseconds on the development machine (FFTW 3.3.10 measured plans, AVX2
    kernels). They only rank plans and scale the work counts; nothing depends on them being exact.
*/
constexpr double transformFixed = 60.0; // one FFTW execution's call overhead and the engine's around it
constexpr double transformPerPoint = 0.06; // per n log2 n of a real transform of n points
constexpr double largeTransformFactor = 1.3; // from 16384 points, the transform's data leaves the L1/L2 caches
constexpr double windowUpdatePerBin = 0.3; // copying the block in, splitting and combining the windows
constexpr double ringWritePerBin = 0.2; // interleaving the sums, writing the output ring
constexpr double productPerChunkPair = 3.0; // 16 bins x 2 ears of complex multiply-add for one (input, partition)

// The products stream 384 bytes per chunk and pair through the cache; once the spectra and delay lines
// outgrow the core's L2 cache they come from L3 at about 40 % of the speed.
constexpr double productCacheBytes = 1024.0 * 1024.0;
constexpr double productOutOfCacheFactor = 2.5;
constexpr double headPerStep = 0.5; // 8 outputs x 2 ears x 1 tap x 1 input of the time-domain head
constexpr double chunkFixed = 40.0; // one internal chunk's bookkeeping
constexpr double chunkPerLevelSample = 0.15; // summing one level's ring into the output, per sample

constexpr double assumedSampleRate = 48000.0;

double realTransformWork (int points)
{
    const auto n = (double) points;
    const auto work = transformFixed + transformPerPoint * n * std::log2 (n);
    return points >= 16384 ? work * largeTransformFactor : work;
}

/** Vector steps of the head for outputs [first, first + count) of a head block, in groups of 8. */
double headSteps (int first, int count, int numInputs)
{
    double steps = 0.0;

    for (int group = first; group < first + count; group += 8)
        steps += (double) (group + std::min (8, first + count - group));

    return steps * numInputs;
}

/** A bound on the head's vector steps in any callback of n samples with a head of headSize. Below one head
    block, every group of 8 outputs takes at most headSize steps, plus at most n for the piece of the next
    block a callback may reach into; from one block on, (n + headSize - 1) / headSize blocks' worth. Both are
    linear in n with a positive intercept and meet without a rise, so the bound per sample never rises.
*/
double headStepsBound (int headSize, int n, int numInputs)
{
    const auto size = (double) headSize;

    if (n < headSize)
        return ((n + 7.0) / 8.0 * size + n) * numInputs;

    return (n + size - 1.0) / size * headSteps (0, headSize, numInputs);
}
} // namespace

PartitionPlan::PartitionPlan (std::vector<PartitionLevel> newLevels)
{
    validate (newLevels);
    levels = std::move (newLevels);
}

void PartitionPlan::validate (const std::vector<PartitionLevel>& candidate)
{
    if (candidate.empty())
        throw std::invalid_argument ("a partition plan needs at least one level");

    long long offset = 0;

    for (size_t k = 0; k < candidate.size(); ++k)
    {
        const auto& level = candidate[k];

        if (level.partitionSize < 4 || level.numPartitions < 1)
            throw std::invalid_argument ("partition sizes must be at least 4 and counts at least 1");

        if (k > 0)
        {
            const auto previous = candidate[k - 1].partitionSize;

            if (level.partitionSize < 2 * previous || level.partitionSize % previous != 0)
                throw std::invalid_argument ("each partition size must be a multiple of the one before");

            if (offset < level.partitionSize)
                throw std::invalid_argument ("a level must start at least one partition size in");
        }

        offset += (long long) level.partitionSize * level.numPartitions;

        if (offset > (1LL << 30))
            throw std::invalid_argument ("partition plan too long");
    }
}

PartitionPlan PartitionPlan::fromSizes (const std::vector<int>& sizes, int responseLength)
{
    if (sizes.empty())
        throw std::invalid_argument ("a partition plan needs at least one size");

    const auto length = std::max (1, responseLength);
    std::vector<PartitionLevel> result;
    int offset = 0;

    for (size_t k = 0; k < sizes.size(); ++k)
    {
        const auto size = sizes[k];
        auto start = length;

        if (k + 1 < sizes.size())
        {
            const auto next = sizes[k + 1];

            if (size < 4 || next < 2 * size || next % size != 0)
                throw std::invalid_argument ("each partition size must be a multiple of the one before");

            // The next level starts at twice its size: a whole period of slack, over which its work is spread.
            // The smaller levels always fit below that, since each size at least doubles.
            start = 2 * next;
        }

        if (start >= length)
        {
            result.push_back ({ size, std::max (1, (length - offset + size - 1) / size) });
            break;
        }

        result.push_back ({ size, (start - offset) / size });
        offset = start;
    }

    return PartitionPlan (std::move (result));
}

int PartitionPlan::getOffset (int index) const
{
    int offset = 0;

    for (int k = 0; k < index; ++k)
        offset += levels[(size_t) k].partitionSize * levels[(size_t) k].numPartitions;

    return offset;
}

int PartitionPlan::getCoveredLength() const
{
    return getOffset (getNumLevels());
}

int PartitionPlan::getOutputDelay (int index) const
{
    return index == 0 ? 0 : getOffset (index) - getLevel (index).partitionSize;
}

int PartitionPlan::getDeadline (int index) const
{
    return std::min (getOutputDelay (index), getLevel (index).partitionSize);
}

std::string PartitionPlan::describe() const
{
    std::string text;

    for (const auto& level : levels)
        text += std::to_string (level.partitionSize) + "x" + std::to_string (level.numPartitions) + " ";

    return text + "(head " + std::to_string (getHeadSize()) + ")";
}

double PartitionPlan::forwardTransformWork (int partitionSize)
{
    return realTransformWork (2 * partitionSize) + windowUpdatePerBin * (partitionSize + 1);
}

double PartitionPlan::inverseTransformWork (int partitionSize)
{
    return realTransformWork (2 * partitionSize) + ringWritePerBin * (partitionSize + 1);
}

double PartitionPlan::silentForwardWork (int partitionSize)
{
    return windowUpdatePerBin * (partitionSize + 1);
}

double PartitionPlan::silentInverseWork (int partitionSize)
{
    return ringWritePerBin * (partitionSize + 1);
}

double PartitionPlan::productWork (int numChunks, int numPairs, double scale)
{
    return productPerChunkPair * scale * numChunks * numPairs;
}

double PartitionPlan::getProductScale (int numInputs) const
{
    double bytes = 0.0;

    for (const auto& level : levels)
        bytes += 384.0 * getNumChunks (level.partitionSize) * level.numPartitions * std::max (1, numInputs);

    return bytes > productCacheBytes ? productOutOfCacheFactor : 1.0;
}

double PartitionPlan::headWork (int numVectorSteps)
{
    return headPerStep * numVectorSteps;
}

int PartitionPlan::getSliceChunks (int partitionSize, int numPairs, double productScale)
{
    // A slice of the products weighs about as much as one forward transform, so that the units of a spread
    // level are of similar size.
    const auto perChunk = productWork (1, std::max (1, numPairs), productScale);
    const auto target = forwardTransformWork (partitionSize);
    return std::min (getNumChunks (partitionSize), std::max (1, (int) std::floor (target / perChunk)));
}

double PartitionPlan::chunkWork (int numLevels, int numSamples)
{
    return chunkFixed + chunkPerLevelSample * numLevels * numSamples;
}

PartitionPlan::Cost PartitionPlan::estimateCost (int numInputs, int blockSize) const
{
    const auto inputs = std::max (1, numInputs);
    const auto n = (double) std::max (1, blockSize);
    const auto head = getHeadSize();
    const auto numLevels = getNumLevels();
    const auto productScale = getProductScale (inputs);
    Cost cost;

    // Head and chunk bookkeeping: a callback is cut at every head-block boundary, so n samples make at most
    // (n - 1) / head + 2 chunks.
    cost.perSample = headWork ((int) headSteps (0, head, inputs)) / head + chunkWork (numLevels, head) / head;
    cost.worstCallback = headWork ((int) std::ceil (headStepsBound (head, (int) n, inputs)))
        + chunkFixed * ((n - 1.0) / head + 2.0) + chunkPerLevelSample * numLevels * n;

    for (int k = 0; k < numLevels; ++k)
    {
        const auto& level = getLevel (k);
        const auto size = (double) level.partitionSize;
        const auto chunks = getNumChunks (level.partitionSize);
        const auto pairs = level.numPartitions * inputs;
        const auto forward = forwardTransformWork (level.partitionSize);
        const auto inverse = inverseTransformWork (level.partitionSize);
        const auto products = productWork (chunks, pairs, productScale);
        const auto job = inputs * forward + products + 2.0 * inverse;
        const auto deadline = (double) getDeadline (k);

        cost.perSample += job / size;

        if (deadline == 0.0)
        {
            // Whole jobs at every boundary the callback crosses: at most ceil (n / size).
            cost.worstCallback += job * (n + size - 1.0) / size;
        }
        else
        {
            // Spread: each job's work follows its samples over the deadline, at most half a unit ahead or
            // behind, so a callback covers at most n / deadline of one job (or, from one deadline on,
            // (n + size - deadline) / size jobs) and one unit more.
            const auto slice =
                productWork (getSliceChunks (level.partitionSize, pairs, productScale), pairs, productScale);
            const auto largestUnit = std::max ({ forward, inverse, slice });
            const auto jobs = n < deadline ? n / deadline : (n + size - deadline) / size;
            cost.worstCallback += job * jobs + largestUnit;
        }
    }

    return cost;
}

double PartitionPlan::getCallbackBudget (int blockSize, double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : assumedSampleRate;
    return callbackBudget * 1.0e9 * std::max (1, blockSize) / rate;
}

bool PartitionPlan::fitsCallback (int numInputs, int blockSize, double sampleRate) const
{
    return estimateCost (numInputs, blockSize).worstCallback <= getCallbackBudget (blockSize, sampleRate);
}

int PartitionPlan::getShortestFittingCallback (int numInputs, int maxBlockSize, double sampleRate) const
{
    const auto largest = std::max (1, maxBlockSize);
    const auto fits = [&] (int n) { return fitsCallback (numInputs, n, sampleRate); };

    if (! fits (largest))
        return largest + 1;

    // The estimate per sample never rises with n and the budget per sample is constant, so the lengths that
    // fit are one run up to the largest: search for its start.
    int low = 0; // does not fit, or 0
    int high = largest; // fits

    while (high - low > 1)
    {
        const auto middle = low + (high - low) / 2;
        (fits (middle) ? high : low) = middle;
    }

    return high;
}

PartitionPlan PartitionPlan::choose (int responseLength, int maxBlockSize, int numInputs, double sampleRate)
{
    const auto length = std::max (1, responseLength);
    const auto block = std::max (1, maxBlockSize);
    const auto inputs = std::max (1, numInputs);

    struct Candidate
    {
        std::vector<PartitionLevel> levels;
        double perSample = 0.0;
        double largestLoad = 0.0; // the largest block's estimate over its budget
    };

    std::vector<Candidate> candidates;

    const auto consider = [&] (const std::vector<PartitionLevel>& candidate)
    {
        const auto cost = PartitionPlan (candidate).estimateCost (inputs, block);
        candidates.push_back (
            { candidate, cost.perSample, cost.worstCallback / getCallbackBudget (block, sampleRate) });
    };

    // Every prefix of levels is a candidate whose last level runs to the end of the response. The next level
    // is 2 to 16 times the size of the current one and starts at one (no slack: computed at its boundary) or
    // two (a period of slack: spread) of its own sizes.
    std::vector<PartitionLevel> levels;

    std::function<void (int)> extend = [&] (int offset)
    {
        auto& current = levels.back();
        const auto size = current.partitionSize;
        current.numPartitions = std::max (1, (length - offset + size - 1) / size);
        consider (levels);

        for (int ratio = 2; ratio <= 16; ratio *= 2)
        {
            const auto next = size * ratio;

            for (int multiple = 1; multiple <= 2; ++multiple)
            {
                const auto start = next * multiple;

                if (start >= length || start < offset + size)
                    continue;

                levels.back().numPartitions = (start - offset) / size;
                levels.push_back ({ next, 1 });
                extend (start);
                levels.pop_back();
            }
        }
    };

    for (int head = 16; head <= 512; head *= 2)
    {
        levels.assign (1, { head, 1 });
        extend (0);

        if (head >= length)
            break;
    }

    // The cheapest plan that fits the largest block sets the reference; within costTolerance of it, the plan
    // that fits down to the shortest callbacks wins, then the cheaper. If no plan fits even the largest block,
    // the one that comes closest.
    const Candidate* cheapest = nullptr;
    const Candidate* closest = nullptr;

    for (const auto& candidate : candidates)
    {
        if (candidate.largestLoad <= 1.0 && (cheapest == nullptr || candidate.perSample < cheapest->perSample))
            cheapest = &candidate;

        if (closest == nullptr || candidate.largestLoad < closest->largestLoad)
            closest = &candidate;
    }

    if (cheapest == nullptr)
        return PartitionPlan (closest->levels);

    const Candidate* best = nullptr;
    int bestFit = 0;

    for (const auto& candidate : candidates)
    {
        if (candidate.largestLoad > 1.0 || candidate.perSample > (1.0 + costTolerance) * cheapest->perSample)
            continue;

        // A plan that does not fit the best one's shortest callback cannot beat it (the lengths that fit are
        // one run up to the largest block); most are out after that one estimate.
        const PartitionPlan plan (candidate.levels);

        if (best != nullptr && ! plan.fitsCallback (inputs, bestFit, sampleRate))
            continue;

        const auto fit = best != nullptr && (bestFit == 1 || ! plan.fitsCallback (inputs, bestFit - 1, sampleRate))
            ? bestFit
            : plan.getShortestFittingCallback (inputs, block, sampleRate);

        if (best == nullptr || fit < bestFit || candidate.perSample < best->perSample)
        {
            best = &candidate;
            bestFit = fit;
        }
    }

    return PartitionPlan (best->levels);
}

} // namespace korvane
