#include "MatrixConvolver.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvane
{
namespace
{
constexpr int chunkBins = PartitionPlan::binsPerChunk;

/** Floats rounded up to whole cache lines, so that every array carved from one allocation stays aligned. */
std::size_t lines (std::size_t numFloats)
{
    return AlignedBuffer::roundUp (numFloats);
}

/** Hands out consecutive aligned pieces of one allocation (or, without one, only counts them). */
class Carver
{
public:
    explicit Carver (float* base = nullptr)
        : next (base)
    {
    }

    float* take (std::size_t numFloats)
    {
        auto* piece = next;
        used += lines (numFloats);

        if (next != nullptr)
            next += lines (numFloats);

        return piece;
    }

    std::size_t getUsed() const { return used; }

private:
    float* next;
    std::size_t used = 0;
};

int roundUpTo (int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

MatrixConvolver::MatrixConvolver (const std::vector<std::array<const float*, 2>>& responses,
                                  int length,
                                  const PartitionPlan& partitionPlan,
                                  bool allowVectorKernels,
                                  SilentInputs silentInputs)
    : numInputs ((int) responses.size())
    , responseLength (length)
    , plan (partitionPlan)
    , kernels (allowVectorKernels)
    , skipSilence (silentInputs == SilentInputs::skipped)
    , headSize (partitionPlan.getHeadSize())
{
    if (responses.empty() || length < 1)
        throw std::invalid_argument ("a matrix convolver needs at least one input and one tap");

    for (const auto& pair : responses)
        if (pair[0] == nullptr || pair[1] == nullptr)
            throw std::invalid_argument ("null impulse response");

    if (plan.getNumLevels() == 0 || plan.getCoveredLength() < length)
        throw std::invalid_argument ("the partition plan does not cover the response");

    layOut (plan);
    transformResponses (responses);
    reset();
}

MatrixConvolver::~MatrixConvolver() = default;

void MatrixConvolver::layOut (const PartitionPlan& partitionPlan)
{
    const auto numLevels = partitionPlan.getNumLevels();
    levels.resize ((size_t) numLevels);
    productScale = partitionPlan.getProductScale (numInputs);
    headBlocks.resize ((size_t) numInputs);
    headInputs.resize ((size_t) numInputs);
    lastSignal.resize ((size_t) numInputs);
    int largestSize = 0;

    for (int k = 0; k < numLevels; ++k)
    {
        auto& level = levels[(size_t) k];
        level.size = partitionPlan.getLevel (k).partitionSize;
        level.numPartitions = partitionPlan.getLevel (k).numPartitions;
        level.outputDelay = partitionPlan.getOutputDelay (k);
        level.deadline = partitionPlan.getDeadline (k);
        level.triangular = k == 0;
        level.numBins = level.size + 1;
        level.numChunks = PartitionPlan::getNumChunks (level.size);

        // Level 0 multiplies its first partition by the newest block's own spectrum Z, the others by
        // windows W of two blocks; every level keeps the newest Z to form the next window.
        level.numWindowSlots = level.triangular ? level.numPartitions - 1 : level.numPartitions;
        level.spectraChunkStride = (size_t) level.numPartitions * (size_t) numInputs * 4 * chunkBins;
        level.windowChunkStride = (size_t) (level.numWindowSlots + 1) * (size_t) numInputs * 2 * chunkBins;

        const auto pairs = level.numPartitions * numInputs;
        level.sliceChunks = PartitionPlan::getSliceChunks (level.size, pairs, productScale);
        level.numSlices = (level.numChunks + level.sliceChunks - 1) / level.sliceChunks;

        // The ring holds what is still to be read (from the job's start on) plus the block the job writes.
        level.ringSize = roundUpTo (level.outputDelay + level.size, headSize);
        level.runOffsets.assign ((size_t) level.numPartitions, 0);
        level.silentBlocks.assign ((size_t) numInputs, 1);
        level.silentWindows.assign ((size_t) (level.numWindowSlots * numInputs), 1);
        level.pairWindowOffsets.assign ((size_t) pairs, 0);
        level.pairSpectrumOffsets.assign ((size_t) pairs, 0);
        level.transform = FftPlans::get (2 * level.size);

        level.forwardWork = PartitionPlan::forwardTransformWork (level.size);
        level.inverseWork = PartitionPlan::inverseTransformWork (level.size);
        level.jobWork = numInputs * level.forwardWork + 2.0 * level.inverseWork
            + PartitionPlan::productWork (level.numChunks, pairs, productScale);

        largestSize = std::max (largestSize, level.size);
    }

    // Each block of every level stays in the history for one period after it ends, while its job runs.
    historySize = 2 * largestSize;
    headTapStride =
        lines ((size_t) (SpectralKernels::headPaddingBefore + headSize + SpectralKernels::headPaddingAfter));

    const auto carve = [this, largestSize] (Carver& carver)
    {
        history = carver.take ((size_t) numInputs * (size_t) historySize);
        headTaps = carver.take ((size_t) (2 * numInputs) * headTapStride);
        spectrumScratch = carver.take ((size_t) PartitionPlan::getNumChunks (largestSize) * 2 * chunkBins);
        timeScratch = carver.take ((size_t) (2 * largestSize));
        chunkOutputs[0] = carver.take ((size_t) headSize);
        chunkOutputs[1] = carver.take ((size_t) headSize);

        for (auto& level : levels)
        {
            level.windows = carver.take ((size_t) level.numChunks * level.windowChunkStride);
            level.transformInput = carver.take ((size_t) (2 * level.size));

            for (int ear = 0; ear < 2; ++ear)
            {
                level.sums[(size_t) ear] = carver.take ((size_t) level.numChunks * 2 * chunkBins);
                level.rings[(size_t) ear] = carver.take ((size_t) level.ringSize);
            }
        }
    };

    Carver counter;
    carve (counter);
    stateStorage = AlignedBuffer (counter.getUsed());
    Carver stateCarver (stateStorage.data());
    carve (stateCarver);

    // All response spectra share one allocation.
    std::size_t spectraFloats = 0;

    for (auto& level : levels)
        spectraFloats += lines ((size_t) level.numChunks * level.spectraChunkStride);

    spectraStorage = AlignedBuffer (spectraFloats);
    Carver spectraCarver (spectraStorage.data());

    for (auto& level : levels)
        level.spectra = spectraCarver.take ((size_t) level.numChunks * level.spectraChunkStride);
}

void MatrixConvolver::transformResponses (const std::vector<std::array<const float*, 2>>& responses)
{
    for (int s = 0; s < numInputs; ++s)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            auto* taps = headTaps + (size_t) (2 * s + ear) * headTapStride + SpectralKernels::headPaddingBefore;
            std::copy (responses[(size_t) s][(size_t) ear],
                       responses[(size_t) s][(size_t) ear] + std::min (headSize, responseLength),
                       taps);
        }
    }

    int offset = 0;

    for (auto& level : levels)
    {
        const auto size = level.size;
        const auto scale = 1.0f / (float) (2 * size);
        auto* input = level.transformInput;

        for (int j = 0; j < level.numPartitions; ++j, offset += size)
        {
            const auto first = std::min (offset, responseLength);
            const auto count = std::min (responseLength, offset + size) - first;

            for (int s = 0; s < numInputs; ++s)
            {
                for (int ear = 0; ear < 2; ++ear)
                {
                    std::fill (input, input + 2 * size, 0.0f);
                    std::copy (responses[(size_t) s][(size_t) ear] + first,
                               responses[(size_t) s][(size_t) ear] + first + count,
                               input);
                    level.transform.forward (input, spectrumScratch);

                    // Chunk c, pair (j, s): left real, left imaginary, right real, right imaginary.
                    auto* pair =
                        level.spectra + (size_t) (j * numInputs + s) * 4 * chunkBins + (size_t) ear * 2 * chunkBins;

                    for (int k = 0; k < level.numBins; ++k)
                    {
                        auto* chunk = pair + (size_t) (k / chunkBins) * level.spectraChunkStride;
                        chunk[k % chunkBins] = spectrumScratch[2 * k] * scale;
                        chunk[chunkBins + k % chunkBins] = spectrumScratch[2 * k + 1] * scale;
                    }
                }
            }
        }

        std::fill (input, input + 2 * size, 0.0f);
    }
}

void MatrixConvolver::reset() noexcept
{
    std::fill (history, history + (size_t) numInputs * (size_t) historySize, 0.0f);

    for (auto& level : levels)
    {
        std::fill (level.windows, level.windows + (size_t) level.numChunks * level.windowChunkStride, 0.0f);

        for (int ear = 0; ear < 2; ++ear)
            std::fill (level.rings[(size_t) ear], level.rings[(size_t) ear] + level.ringSize, 0.0f);

        std::fill (level.silentBlocks.begin(), level.silentBlocks.end(), (std::uint8_t) 1);
        std::fill (level.silentWindows.begin(), level.silentWindows.end(), (std::uint8_t) 1);
        level.numPairs = 0;
        level.newestSlot = 0;
        level.jobActive = false;
        level.jobStart = 0;
        level.nextUnit = 0;
        level.doneWork = 0.0;
    }

    std::fill (lastSignal.begin(), lastSignal.end(), (std::int64_t) -1);
    position = 0;
    lastCallWork = 0.0;
    totalWork = 0.0;
}

std::size_t MatrixConvolver::getMemoryBytes() const noexcept
{
    auto bytes = spectraStorage.getAllocatedBytes() + stateStorage.getAllocatedBytes()
        + headBlocks.capacity() * sizeof (const float*) + headInputs.capacity() * sizeof (int)
        + lastSignal.capacity() * sizeof (std::int64_t) + levels.capacity() * sizeof (Level);

    for (const auto& level : levels)
        bytes +=
            (level.runOffsets.capacity() + level.pairWindowOffsets.capacity() + level.pairSpectrumOffsets.capacity())
                * sizeof (int)
            + level.silentBlocks.capacity() + level.silentWindows.capacity();

    return bytes;
}

void MatrixConvolver::process (const float* const* inputs, float* left, float* right, int numSamples) noexcept
{
    lastCallWork = 0.0;

    // Internal chunks end at every head-block boundary, which is where all levels' blocks end.
    for (int done = 0; done < numSamples;)
    {
        const auto inBlock = (int) (position % headSize);
        const auto count = std::min (numSamples - done, headSize - inBlock);
        processChunk (inputs, done, left + done, right + done, count);
        done += count;
    }

    totalWork += lastCallWork;
}

void MatrixConvolver::processChunk (const float* const* inputs,
                                    int offset,
                                    float* left,
                                    float* right,
                                    int count) noexcept
{
    const auto inBlock = (int) (position % headSize);
    const auto historyIndex = (int) (position % historySize);

    // Consume the chunk's input before anything is written: the outputs may alias the inputs. Note where
    // each input last carried signal (any sample but +0 and -0).
    for (int s = 0; s < numInputs; ++s)
    {
        auto* ring = history + (size_t) s * (size_t) historySize;
        auto* copy = ring + historyIndex;
        std::memcpy (copy, inputs[s] + offset, sizeof (float) * (size_t) count);
        headBlocks[(size_t) s] = copy - inBlock;

        for (int i = count - 1; i >= 0; --i)
        {
            if (copy[i] != 0.0f)
            {
                lastSignal[(size_t) s] = position + i;
                break;
            }
        }
    }

    // The spread levels' share of this chunk. Their output is due at or after the end of the chunk.
    for (auto& level : levels)
        if (level.jobActive)
            advanceJob (level, (int) (position + count - level.jobStart));

    // The head leaves out the inputs whose head block has been all zeros so far.
    const auto headStart = position - inBlock;
    int numHeadInputs = 0;

    for (int s = 0; s < numInputs; ++s)
        if (! skipSilence || lastSignal[(size_t) s] >= headStart)
            headInputs[(size_t) numHeadInputs++] = s;

    SpectralKernels::Head head;
    head.blocks = headBlocks.data();
    head.inputs = headInputs.data();
    head.numInputs = numHeadInputs;
    head.taps = headTaps + SpectralKernels::headPaddingBefore;
    head.tapStride = headTapStride;

    auto* outLeft = chunkOutputs[0];
    auto* outRight = chunkOutputs[1];
    kernels.head (head, inBlock, count, outLeft, outRight);

    // The levels' rings in level order, so the summation order is the same for every split.
    for (const auto& level : levels)
    {
        const auto ringIndex = (size_t) (position % level.ringSize);
        const auto* ringLeft = level.rings[0] + ringIndex;
        const auto* ringRight = level.rings[1] + ringIndex;

        for (int i = 0; i < count; ++i)
        {
            outLeft[i] += ringLeft[i];
            outRight[i] += ringRight[i];
        }
    }

    std::memcpy (left, outLeft, sizeof (float) * (size_t) count);
    std::memcpy (right, outRight, sizeof (float) * (size_t) count);

    double headSteps = 0.0;

    for (int group = inBlock; group < inBlock + count; group += 8)
        headSteps += (double) (group + std::min (8, inBlock + count - group));

    lastCallWork += PartitionPlan::headWork ((int) headSteps * numHeadInputs)
        + PartitionPlan::chunkWork ((int) levels.size(), count);

    position += count;

    if (position % headSize != 0)
        return;

    for (auto& level : levels)
        if (position % level.size == 0)
            startJob (level);
}

void MatrixConvolver::startJob (Level& level) noexcept
{
    // A job always ends by its deadline, at most one period after it started; this only guards that.
    if (level.jobActive)
        advanceJob (level, level.deadline);

    if (level.numWindowSlots > 0)
        level.newestSlot = (level.newestSlot + 1) % level.numWindowSlots;

    const auto slotFloats = numInputs * 2 * chunkBins;
    const auto windowSlot = [&] (int age)
    { return ((level.newestSlot - age) % level.numWindowSlots + level.numWindowSlots) % level.numWindowSlots; };

    for (int j = 0; j < level.numPartitions; ++j)
    {
        if (level.triangular)
            level.runOffsets[(size_t) j] = (j == 0 ? level.numWindowSlots : windowSlot (j - 1)) * slotFloats;
        else
            level.runOffsets[(size_t) j] = windowSlot (j) * slotFloats;
    }

    level.jobActive = true;
    level.jobStart = position;
    level.nextUnit = 0;
    level.doneWork = 0.0;

    if (level.deadline == 0)
        advanceJob (level, 0);
}

void MatrixConvolver::advanceJob (Level& level, int phase) noexcept
{
    const auto numUnits = getNumUnits (level);
    const auto finish = phase >= level.deadline;
    const auto quota = finish ? level.jobWork : level.jobWork * (double) phase / (double) level.deadline;

    while (level.nextUnit < numUnits)
    {
        const auto work = getUnitWork (level, level.nextUnit);

        if (! finish && level.doneWork + 0.5 * work > quota)
            break;

        runUnit (level, level.nextUnit);
        level.doneWork += work;
        lastCallWork += work;
        ++level.nextUnit;
    }

    level.jobActive = level.nextUnit < numUnits;
}

double MatrixConvolver::getUnitWork (const Level& level, int unit) const noexcept
{
    if (unit < numInputs)
    {
        if (! isSilentBlock (level, unit))
            return level.forwardWork;

        return level.silentBlocks[(size_t) unit] != 0 ? 0.0 : PartitionPlan::silentForwardWork (level.size);
    }

    const auto slice = unit - numInputs;

    // The pairs are listed when the last forward transform is done, before any slice's work is asked for.
    if (slice < level.numSlices)
    {
        const auto first = slice * level.sliceChunks;
        const auto chunks = std::min (level.numChunks, first + level.sliceChunks) - first;
        return PartitionPlan::productWork (chunks, level.numPairs, productScale);
    }

    return level.numPairs > 0 ? level.inverseWork : PartitionPlan::silentInverseWork (level.size);
}

bool MatrixConvolver::isSilentBlock (const Level& level, int input) const noexcept
{
    // The block that just ended: [jobStart - size, jobStart).
    return skipSilence && lastSignal[(size_t) input] < level.jobStart - level.size;
}

void MatrixConvolver::runUnit (Level& level, int unit) noexcept
{
    if (unit < numInputs)
    {
        transformBlock (level, unit);

        if (unit == numInputs - 1)
            listPairs (level);

        return;
    }

    const auto slice = unit - numInputs;

    if (slice < level.numSlices)
    {
        if (level.numPairs == 0)
            return;

        SpectralKernels::Products products;
        products.spectra = level.spectra;
        products.spectraChunkStride = level.spectraChunkStride;
        products.spectrumOffsets = level.pairSpectrumOffsets.data();
        products.windows = level.windows;
        products.windowChunkStride = level.windowChunkStride;
        products.windowOffsets = level.pairWindowOffsets.data();
        products.numPairs = level.numPairs;
        products.sumsLeft = level.sums[0];
        products.sumsRight = level.sums[1];

        const auto first = slice * level.sliceChunks;
        kernels.multiplyAccumulate (products, first, std::min (level.numChunks, first + level.sliceChunks));
        return;
    }

    writeOutput (level, slice - level.numSlices);
}

void MatrixConvolver::transformBlock (Level& level, int s) noexcept
{
    const auto size = level.size;
    const auto slotFloats = (size_t) numInputs * 2 * chunkBins;
    auto* zSlot = level.windows + (size_t) level.numWindowSlots * slotFloats + (size_t) s * 2 * chunkBins;
    auto* wSlot = level.numWindowSlots == 0
        ? nullptr
        : level.windows + (size_t) level.newestSlot * slotFloats + (size_t) s * 2 * chunkBins;
    auto* windowSilent =
        level.numWindowSlots == 0 ? nullptr : &level.silentWindows[(size_t) (level.newestSlot * numInputs + s)];
    auto& blockSilent = level.silentBlocks[(size_t) s];

    if (! isSilentBlock (level, s))
    {
        // Forward transform of input s's block that just ended, and the window it forms with the block before.
        const auto blockStart = (int) ((level.jobStart - size) % historySize);
        const auto* block = history + (size_t) s * (size_t) historySize + blockStart;
        std::memcpy (level.transformInput, block, sizeof (float) * (size_t) size);
        level.transform.forward (level.transformInput, spectrumScratch);
        kernels.updateWindow (spectrumScratch, level.numBins, level.numChunks, zSlot, wSlot, level.windowChunkStride);
        blockSilent = 0;

        if (windowSilent != nullptr)
            *windowSilent = 0;

        return;
    }

    // A block of zeros: its spectrum is zero. After another such block the window is silent too (its slot is
    // left as it is and never read); after a block with signal the window is that block's spectrum alone.
    if (blockSilent != 0)
    {
        if (windowSilent != nullptr)
            *windowSilent = 1;

        return;
    }

    for (int c = 0; c < level.numChunks; ++c)
    {
        auto* z = zSlot + (size_t) c * level.windowChunkStride;

        if (wSlot != nullptr)
            std::memcpy (wSlot + (size_t) c * level.windowChunkStride, z, sizeof (float) * 2 * chunkBins);

        std::fill (z, z + 2 * chunkBins, 0.0f);
    }

    blockSilent = 1;

    if (windowSilent != nullptr)
        *windowSilent = 0;
}

void MatrixConvolver::listPairs (Level& level) noexcept
{
    const auto slotFloats = numInputs * 2 * chunkBins;
    level.numPairs = 0;

    for (int j = 0; j < level.numPartitions; ++j)
    {
        const auto runOffset = level.runOffsets[(size_t) j];
        const auto fromNewestBlock = level.triangular && j == 0;
        const auto* silent = fromNewestBlock ? level.silentBlocks.data()
                                             : level.silentWindows.data() + (runOffset / slotFloats) * numInputs;

        for (int s = 0; s < numInputs; ++s)
        {
            if (skipSilence && silent[s] != 0)
                continue;

            level.pairWindowOffsets[(size_t) level.numPairs] = runOffset + s * 2 * chunkBins;
            level.pairSpectrumOffsets[(size_t) level.numPairs] = (j * numInputs + s) * 4 * chunkBins;
            ++level.numPairs;
        }
    }
}

void MatrixConvolver::writeOutput (Level& level, int ear) noexcept
{
    // The second half of the inverse transform's window is this level's output block; with no pairs, zeros.
    const auto size = level.size;
    const auto outputStart = (int) ((level.jobStart + level.outputDelay) % level.ringSize);
    const auto firstPart = std::min (size, level.ringSize - outputStart);
    auto* ring = level.rings[(size_t) ear];

    if (level.numPairs == 0)
    {
        std::fill (ring + outputStart, ring + outputStart + firstPart, 0.0f);
        std::fill (ring, ring + (size - firstPart), 0.0f);
        return;
    }

    kernels.interleave (level.sums[(size_t) ear], level.numBins, spectrumScratch);
    level.transform.inverse (spectrumScratch, timeScratch);
    std::memcpy (ring + outputStart, timeScratch + size, sizeof (float) * (size_t) firstPart);
    std::memcpy (ring, timeScratch + size + firstPart, sizeof (float) * (size_t) (size - firstPart));
}

} // namespace korvane
