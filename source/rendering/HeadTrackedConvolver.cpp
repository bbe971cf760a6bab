/*
 * Convolves several feeds into two ears with a zero-latency, uniformly partitioned overlap-save
 * scheme, using response sets that a worker writes into a pool of four slots. The audio thread
 * swaps sets in at block boundaries. process copies input into a ring of recent blocks and into a
 * two-block time-domain buffer. It renders each piece either as a whole block (transformWindow,
 * then convolve over all partitions) or sample by sample (tails cached by computeTails plus the
 * reversed head taps). completeBlock adds the block's window to the delay line and may take a new
 * set. mix crossfades the two sets' outputs, while the atomic offered index and slotsInUse mask
 * hand slots between the threads.
 */
#include "HeadTrackedConvolver.h"

#include "PartitionPlan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvane
{
namespace
{
// noSlot (-1) maps to no bit, so bit (current) | bit (previous) stays right when either is absent.
constexpr std::uint32_t bit (int slot) noexcept
{
    return slot < 0 ? 0u : (1u << (unsigned) slot);
}

constexpr int chunkBins = PartitionPlan::binsPerChunk;
static_assert (HeadTrackedConvolver::partitionSize % chunkBins == 0, "bins 0 .. partitionSize - 1 fill whole chunks");
} // namespace

// Lengths round up to whole partitions: 200 taps give (200 + 63) / 64 = 4 partitions. The ring
// keeps numPartitions + 1 blocks because partition k reads the window of blocks b - k - 1 and b -
// k, reaching back to b - numPartitions. quietSamples starts full, so the empty history counts as
// silent.
HeadTrackedConvolver::HeadTrackedConvolver (int numInputsToUse, int responseLength, int crossfadeSamplesToUse)
    : numInputs (numInputsToUse)
    , numPartitions (std::max (1, (responseLength + partitionSize - 1) / partitionSize))
    , crossfadeSamples (crossfadeSamplesToUse)
    , fftSize (2 * partitionSize)
    , numBins (partitionSize + 1)
    , numChunks (partitionSize / chunkBins)
    , ringBlocks (numPartitions + 1)
    , windowFloats ((std::size_t) numChunks * 2 * chunkBins)
    , responseFloats ((std::size_t) numChunks * 4 * chunkBins)
    , historyLength ((std::int64_t) numPartitions * partitionSize)
    , quietSamples (historyLength)
{
    if (numInputs < 1 || responseLength < 1 || crossfadeSamples < 1)
        throw std::invalid_argument ("HeadTrackedConvolver: counts must be positive");

    transform = FftPlans::get (fftSize);

    const auto perInputEar = (std::size_t) numInputs * 2;

    // Every slot gets full-size buffers here, so taking a set on the audio thread never allocates.
    for (auto& slot : slots)
    {
        slot.headTaps = AlignedBuffer (perInputEar * partitionSize);
        slot.spectra = AlignedBuffer ((std::size_t) numInputs * (std::size_t) numPartitions * responseFloats);
        slot.edges = AlignedBuffer ((std::size_t) numInputs * (std::size_t) numPartitions * 4);
    }

    ring = AlignedBuffer ((std::size_t) numInputs * (std::size_t) ringBlocks * partitionSize);
    heads = AlignedBuffer ((std::size_t) numInputs * 2 * partitionSize);
    delayLine = AlignedBuffer ((std::size_t) numInputs * (std::size_t) ringBlocks * windowFloats);
    window = AlignedBuffer ((std::size_t) fftSize);

    for (auto& earSums : sums)
        earSums = AlignedBuffer (windowFloats);

    interleaved = AlignedBuffer ((std::size_t) numBins * 2);
    transformed = AlignedBuffer ((std::size_t) fftSize);
    windowOffsets.resize ((std::size_t) numInputs * (std::size_t) numPartitions);
    blockSilent.assign ((std::size_t) numInputs * (std::size_t) ringBlocks, 1);
    windowSilent.assign (blockSilent.size(), 1);
    spectrumOffsets.resize (windowOffsets.size());
    // The pair lists are sized for one pair per input and partition, the most convolve can
    // collect.
    pairWindows.resize (windowOffsets.size());
    pairResponses.resize (windowOffsets.size());
    windowEdges = AlignedBuffer ((std::size_t) numInputs * (std::size_t) ringBlocks * 2);

    for (auto* tails : { &currentTail, &previousTail })
        for (auto& tail : *tails)
            tail = AlignedBuffer (partitionSize);
}

HeadTrackedConvolver::~HeadTrackedConvolver() = default;

int HeadTrackedConvolver::findFreeSlot() const noexcept
{
    // A slot is taken when it is current or previous (slotsInUse) or the offer still waiting;
    // together these exclude at most three of the four.
    const auto inUse = slotsInUse.load (std::memory_order_acquire);
    const int waiting = offered.load (std::memory_order_acquire);

    for (int slot = 0; slot < numSlots; ++slot)
        if ((inUse & bit (slot)) == 0 && slot != waiting)
            return slot;

    return noSlot;
}

void HeadTrackedConvolver::publish (int slot) noexcept
{
    // exchange replaces an offer not yet taken. The replaced slot no longer counts as waiting, so
    // the next findFreeSlot may reuse it.
    offered.exchange (slot, std::memory_order_acq_rel);
}

bool HeadTrackedConvolver::offerSilence (std::uint32_t base)
{
    const int free = findFreeSlot();

    if (free == noSlot)
        return false;

    // A silent set needs no spectra: getNewerSet and getOlderSet return null for it, so convolve
    // never reads its buffers.
    slots[(size_t) free].silent = true;
    slots[(size_t) free].base = base;
    publish (free);
    return true;
}

bool HeadTrackedConvolver::offer (const std::vector<std::array<std::vector<float>, 2>>& responses, std::uint32_t base)
{
    if ((int) responses.size() != numInputs)
        return false;

    const int free = findFreeSlot();

    if (free == noSlot)
        return false;

    auto& slot = slots[(size_t) free];
    AlignedBuffer taps ((std::size_t) fftSize);
    AlignedBuffer spectrum ((std::size_t) numBins * 2);
    AlignedBuffer chunks (windowFloats);
    // The 1/fftSize factor is folded into the response spectra once per offer instead of into
    // every output block.
    const float scale = 1.0f / (float) fftSize;
    bool silent = true;

    for (int input = 0; input < numInputs; ++input)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& response = responses[(size_t) input][(size_t) ear];
            const int available = std::min ((int) response.size(), numPartitions * partitionSize);
            const auto tap = [&] (int index) { return index < available ? response[(size_t) index] : 0.0f; };
            const auto pathIndex = (std::size_t) (input * 2 + ear);

            float* head = slot.headTaps.data() + pathIndex * partitionSize;

            // Taps are stored reversed, head[u] = tap (63 - u), so renderSamples walks them
            // forwards against ascending input.
            for (int u = 0; u < partitionSize; ++u)
                head[u] = tap (partitionSize - 1 - u);

            for (int partition = 0; partition < numPartitions; ++partition)
            {
                // Each partition of 64 taps is zero-padded to 128, the overlap-save layout whose
                // inverse keeps the second half free of wrap-around.
                std::fill (taps.data(), taps.data() + fftSize, 0.0f);

                for (int i = 0; i < partitionSize; ++i)
                    taps.data()[i] = tap (partition * partitionSize + i) * scale;

                transform.forward (taps.data(), spectrum.data());
                toChunks (spectrum.data(), chunks.data());

                float* const edges = slot.edges.data()
                    + ((std::size_t) input * (std::size_t) numPartitions + (std::size_t) partition) * 4
                    + (std::size_t) ear * 2;
                // For real taps, bin 0 (index 0) and bin partitionSize (index 2 * partitionSize)
                // are real. The chunks do not hold bin partitionSize at all.
                edges[0] = spectrum.data()[0];
                edges[1] = spectrum.data()[2 * partitionSize];

                // Both ears of a chunk side by side, as SpectralKernels reads them.
                float* const out = slot.spectra.data()
                    + ((std::size_t) input * (std::size_t) numPartitions + (std::size_t) partition) * responseFloats
                    + (std::size_t) ear * 2 * chunkBins;

                // Each chunk's 2 * chunkBins floats go to this ear's half of a 4 * chunkBins
                // stride, giving [chunk][left, right][re, im].
                for (int chunk = 0; chunk < numChunks; ++chunk)
                    std::memcpy (out + (std::size_t) chunk * 4 * chunkBins,
                                 chunks.data() + (std::size_t) chunk * 2 * chunkBins,
                                 sizeof (float) * 2 * chunkBins);
            }

            // Only the taps actually used are checked; an all-zero set is marked silent and never
            // convolved.
            for (int i = 0; i < available; ++i)
                silent = silent && response[(size_t) i] == 0.0f;
        }
    }

    slot.silent = silent;
    slot.base = base;
    publish (free);
    return true;
}

std::size_t HeadTrackedConvolver::ringSlot (int input, std::int64_t blockIndex) const noexcept
{
    // The double modulo also maps negative blocks. With 5 ring blocks, block -1 gives (-1 % 5 + 5)
    // % 5 = 4, as block 0's predecessor and the rebuild loop need.
    const auto index = (int) (((blockIndex % ringBlocks) + ringBlocks) % ringBlocks);
    return (std::size_t) input * (std::size_t) ringBlocks + (std::size_t) index;
}

float* HeadTrackedConvolver::ringBlock (int input, std::int64_t blockIndex) noexcept
{
    return ring.data() + ringSlot (input, blockIndex) * partitionSize;
}

std::size_t HeadTrackedConvolver::delayLineOffset (int input, std::int64_t blockIndex) const noexcept
{
    return ringSlot (input, blockIndex) * windowFloats;
}

void HeadTrackedConvolver::toChunks (const float* spectrum, float* chunks) const noexcept
{
    // Splits interleaved (re, im) pairs into chunks of chunkBins reals then chunkBins imaginaries,
    // for bins 0 .. partitionSize - 1. The edges carry bin partitionSize.
    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        float* const real = chunks + (std::size_t) chunk * 2 * chunkBins;

        for (int i = 0; i < chunkBins; ++i)
        {
            const int k = chunk * chunkBins + i;
            real[i] = spectrum[2 * k];
            real[chunkBins + i] = spectrum[2 * k + 1];
        }
    }
}

void HeadTrackedConvolver::transformWindow (int input, std::int64_t blockIndex) noexcept
{
    const auto slot = ringSlot (input, blockIndex);
    // A window spans the previous and this block, so it is silent only when both are. Its
    // delay-line entry is then stale and only this flag keeps convolve away from it.
    windowSilent[slot] = blockSilent[ringSlot (input, blockIndex - 1)] != 0 && blockSilent[slot] != 0;

    if (windowSilent[slot] != 0)
        return; // its spectrum is zero: the sums leave it out

    // The 128-sample window, previous block then current, whose spectrum partition k of block b +
    // k will read.
    std::memcpy (window.data(), ringBlock (input, blockIndex - 1), sizeof (float) * partitionSize);
    std::memcpy (window.data() + partitionSize, ringBlock (input, blockIndex), sizeof (float) * partitionSize);
    transform.forward (window.data(), interleaved.data());
    toChunks (interleaved.data(), delayLine.data() + delayLineOffset (input, blockIndex));
    windowEdges.data()[2 * slot] = interleaved.data()[0];
    windowEdges.data()[2 * slot + 1] = interleaved.data()[2 * partitionSize];
}

void HeadTrackedConvolver::convolve (const Slot* slot, int firstPartition, float* outLeft, float* outRight) noexcept
{
    float* const outs[2] = { outLeft, outRight };
    int numPairs = 0;

    if (slot != nullptr)
    {
        // newest is the ring place of the block being filled; every input uses the same place,
        // offset by input * ringBlocks.
        const auto newest = (int) ringSlot (0, block);

        for (int input = 0; input < numInputs; ++input)
        {
            // Partitions walk back one place each, wrapping. With ring 5 and block 7, newest is 2,
            // and firstPartition 1 gives places 1, 0, 4: the windows ending with blocks 6, 5 and
            // 4.
            int index = newest - firstPartition + (newest < firstPartition ? ringBlocks : 0);

            for (int partition = firstPartition; partition < numPartitions; ++partition)
            {
                // The output of block b takes partition k from the window that ended with block (b - k); a silent
                // window adds nothing (the kernel gives the same bits without it).
                const int window = input * ringBlocks + index;
                index = index == 0 ? ringBlocks - 1 : index - 1;

                if (windowSilent[(size_t) window] != 0)
                    continue;

                const int response = input * numPartitions + partition;
                pairWindows[(size_t) numPairs] = window;
                pairResponses[(size_t) numPairs] = response;
                windowOffsets[(size_t) numPairs] = window * (int) windowFloats;
                spectrumOffsets[(size_t) numPairs] = response * (int) responseFloats;
                ++numPairs;
            }
        }
    }

    // Zeros are written rather than nothing, because mix adds both sets' buffers, weighted, to the
    // ears.
    if (numPairs == 0)
    {
        for (auto* out : outs)
            std::fill (out, out + partitionSize, 0.0f);

        return;
    }

    // Responses hold both ears per chunk (stride 4 * chunkBins), windows one (stride 2 *
    // chunkBins), so one pass fills both ears' sums.
    SpectralKernels::Products job;
    job.spectra = slot->spectra.data();
    job.spectraChunkStride = 4 * chunkBins;
    job.spectrumOffsets = spectrumOffsets.data();
    job.windows = delayLine.data();
    job.windowChunkStride = 2 * chunkBins;
    job.windowOffsets = windowOffsets.data();
    job.numPairs = numPairs;
    job.sumsLeft = sums[0].data();
    job.sumsRight = sums[1].data();
    kernels.multiplyAccumulate (job, 0, numChunks);

    // Bins 0 and partitionSize (real) are summed apart, from their own compact copies.
    float edges[2][2] = {}; // [ear][bin 0, bin partitionSize]

    // Both edge bins are real in both factors, so plain products suffice. h is [left bin 0, left
    // bin N, right bin 0, right bin N].
    for (int pair = 0; pair < numPairs; ++pair)
    {
        const float* x = windowEdges.data() + 2 * pairWindows[(size_t) pair];
        const float* h = slot->edges.data() + 4 * pairResponses[(size_t) pair];
        edges[0][0] += x[0] * h[0];
        edges[0][1] += x[1] * h[1];
        edges[1][0] += x[0] * h[2];
        edges[1][1] += x[1] * h[3];
    }

    for (int ear = 0; ear < 2; ++ear)
    {
        float* const bins = interleaved.data();
        // The kernel's bin 0 is overwritten and bin partitionSize, absent from the chunks, is set,
        // both with zero imaginary parts.
        kernels.interleave (sums[(size_t) ear].data(), partitionSize, bins);
        bins[0] = edges[ear][0];
        bins[1] = 0.0f;
        bins[2 * partitionSize] = edges[ear][1];
        bins[2 * partitionSize + 1] = 0.0f;
        transform.inverse (bins, transformed.data());
        // Overlap-save keeps the second half of the inverse transform; the first half holds
        // wrap-around and is dropped.
        std::memcpy (outs[ear], transformed.data() + partitionSize, sizeof (float) * partitionSize);
    }
}

const HeadTrackedConvolver::Slot* HeadTrackedConvolver::getNewerSet() const noexcept
{
    // Callers run only while isConvolving, which needs current to be a slot. A silent set yields
    // null, which convolve turns into zeros.
    return slots[(size_t) current].silent ? nullptr : &slots[(size_t) current];
}

const HeadTrackedConvolver::Slot* HeadTrackedConvolver::getOlderSet() const noexcept
{
    // Counts only during a crossfade. With previous noSlot, as after rebase, the new set fades in
    // from zero.
    return (fading > 0 && previous != noSlot && ! slots[(size_t) previous].silent) ? &slots[(size_t) previous]
                                                                                   : nullptr;
}

void HeadTrackedConvolver::computeTails() noexcept
{
    // Partitions 1 and up read only windows ending with earlier blocks. So the whole block's tails
    // are made once, at its first piece, and reused until completeBlock clears tailsReady.
    convolve (getNewerSet(), 1, currentTail[0].data(), currentTail[1].data());
    convolve (getOlderSet(), 1, previousTail[0].data(), previousTail[1].data());
    tailsReady = true;
}

int HeadTrackedConvolver::takeOfferedSlot() noexcept
{
    // While held, the offer stays in offered, where a newer offer can still replace it.
    if (holding)
        return noSlot;

    // Leaving noSlot behind means each offer is claimed once.
    const int next = offered.exchange (noSlot, std::memory_order_acq_rel);

    // A set made for another base is of no use any more (its slot is free again).
    return next != noSlot && slots[(size_t) next].base == acceptedBase ? next : noSlot;
}

void HeadTrackedConvolver::takeOfferedSet() noexcept
{
    // An offer waits for a running crossfade to end, so at most two sets are ever mixed.
    if (fading > 0)
        return;

    const int next = takeOfferedSlot();

    if (next == noSlot)
        return;

    // noSlot counts as silent: after construction or rebase there is nothing to fade from.
    const bool wasSilent = current == noSlot || slots[(size_t) current].silent;

    if (wasSilent && slots[(size_t) next].silent)
    {
        // Silence after silence: nothing to fade.
        current = next;
        slotsInUse.store (bit (current), std::memory_order_release);
        setsTaken.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    previous = current;
    current = next;
    fading = crossfadeSamples;
    // Storing only current and previous hands back the slot that was previous before.
    slotsInUse.store (bit (current) | bit (previous), std::memory_order_release);
    setsTaken.fetch_add (1, std::memory_order_relaxed);

    if (! delayLineValid)
    {
        // The delay line was not kept while the set was silent: rebuild it from the recent input.
        for (int input = 0; input < numInputs; ++input)
            for (int partition = 1; partition < numPartitions; ++partition)
                transformWindow (input, block + 1 - partition);

        delayLineValid = true;
    }
}

void HeadTrackedConvolver::takeOfferedSetAtOnce() noexcept
{
    const int next = takeOfferedSlot();

    if (next == noSlot)
        return;

    // The delay line and the tails hold nothing but silence under any set: both are zero.
    std::fill (windowSilent.begin(), windowSilent.end(), (unsigned char) 1);

    for (auto* tails : { &currentTail, &previousTail })
        for (auto& tail : *tails)
            std::fill (tail.data(), tail.data() + partitionSize, 0.0f);

    current = next;
    previous = noSlot;
    fading = 0;
    tailsReady = true;
    // With a silent history every window spectrum is zero, so marking all windows silent stands in
    // for a rebuild. A non-silent set convolves from its first sample.
    delayLineValid = ! slots[(size_t) current].silent;
    slotsInUse.store (bit (current), std::memory_order_release);
    setsTaken.fetch_add (1, std::memory_order_relaxed);
}

void HeadTrackedConvolver::completeBlock() noexcept
{
    // Kept whenever it is valid, even if a crossfade to silence ended in this block: a set taken now needs it.
    if (delayLineValid && ! windowTransformed)
        for (int input = 0; input < numInputs; ++input)
            transformWindow (input, block);

    takeOfferedSet();

    // While nothing is convolved the delay line is not kept, saving the forward transforms; the
    // next non-silent set rebuilds it.
    if (! isConvolving())
        delayLineValid = false;

    for (int input = 0; input < numInputs; ++input)
    {
        float* head = heads.data() + (std::size_t) input * 2 * partitionSize;
        // The current half of heads becomes the previous half, which the next block's head taps
        // reach into.
        std::memcpy (head, head + partitionSize, sizeof (float) * partitionSize);
    }

    ++block;
    fill = 0;
    tailsReady = false;
    windowTransformed = false;
}

void HeadTrackedConvolver::renderBlock (float* left, float* right) noexcept
{
    // The block's own window first: the first partition's sum needs it, and the delay line keeps it.
    for (int input = 0; input < numInputs; ++input)
        transformWindow (input, block);

    windowTransformed = true;

    // Both sets' outputs are kept apart so mix can weight them sample by sample.
    float out[2][2][partitionSize]; // [newer, older][ear][sample of the block]
    convolve (getNewerSet(), 0, out[0][0], out[0][1]);
    convolve (getOlderSet(), 0, out[1][0], out[1][1]);
    mix (out, partitionSize, left, right);
}

void HeadTrackedConvolver::renderSamples (int first, int count, float* left, float* right) noexcept
{
    if (! tailsReady)
        computeTails();

    // The head's taps tap by tap over the whole piece (a multiply-add the compiler vectorises over the samples),
    // on top of the partitions' tails.
    float out[2][2][partitionSize]; // [newer, older][ear][sample of the piece]

    for (int ear = 0; ear < 2; ++ear)
        for (int j = 0; j < count; ++j)
        {
            out[0][ear][j] = currentTail[(size_t) ear].data()[first + j];
            out[1][ear][j] = previousTail[(size_t) ear].data()[first + j];
        }

    const Slot* const sets[2] = { getNewerSet(), getOlderSet() };

    for (int which = 0; which < 2; ++which)
    {
        if (sets[which] == nullptr)
            continue;

        for (int input = 0; input < numInputs; ++input)
        {
            // x starts one past first, so out[n] = sum over t of tap t * x[n - t]. For sample n =
            // 0, u = 63 (tap 0) reads heads[64], the current sample 0. u = 0 (tap 63) reads
            // heads[1], 63 samples back in the previous block.
            const float* x = heads.data() + (std::size_t) input * 2 * partitionSize + first + 1;

            for (int ear = 0; ear < 2; ++ear)
            {
                const float* h = sets[which]->headTaps.data() + (std::size_t) (input * 2 + ear) * partitionSize;
                float* y = out[which][ear];

                for (int u = 0; u < partitionSize; ++u)
                {
                    const float tap = h[u];
                    const float* xu = x + u;

                    for (int j = 0; j < count; ++j)
                        y[j] += tap * xu[j];
                }
            }
        }
    }

    mix (out, count, left, right);
}

void HeadTrackedConvolver::mix (const float (&out)[2][2][partitionSize], int count, float* left, float* right) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        if (fading > 0)
        {
            // The gain rises by 1 / crossfadeSamples per sample and ends at exactly 1. With 4,
            // fading 4, 3, 2, 1 gives 0.25, 0.5, 0.75 and 1, so the older set's weight is zero
            // when it is released.
            const float gain = (float) (crossfadeSamples - fading + 1) / (float) crossfadeSamples;
            left[j] += gain * out[0][0][j] + (1.0f - gain) * out[1][0][j];
            right[j] += gain * out[0][1][j] + (1.0f - gain) * out[1][1][j];

            // A fade can end mid-piece; the rest of the piece takes the else branch, and the older
            // slot goes back to the worker.
            if (--fading == 0)
            {
                previous = noSlot;
                slotsInUse.store (bit (current), std::memory_order_release);
            }
        }
        else
        {
            left[j] += out[0][0][j];
            right[j] += out[0][1][j];
        }
    }
}

bool HeadTrackedConvolver::process (const float* const* inputs, float* left, float* right, int numSamples) noexcept
{
    int done = 0;
    bool added = false;

    // Taken before any sample of this call, so the whole call uses the new set; none of the old
    // set's output would still be audible.
    if (fading == 0 && isHistorySilent())
        takeOfferedSetAtOnce();

    while (done < numSamples)
    {
        // Pieces never cross a block boundary. With fill 40 and 100 samples to go, count is 24.
        const int count = std::min (numSamples - done, partitionSize - fill);
        bool quiet = true;

        for (int input = 0; input < numInputs; ++input)
        {
            float* const recent = ringBlock (input, block) + fill;
            // The same samples go to the ring (for spectra) and to the current half of heads (for
            // the time-domain head).
            float* const head = heads.data() + (std::size_t) input * 2 * partitionSize + partitionSize + fill;
            bool inputQuiet = true;

            if (inputs[input] == nullptr)
            {
                std::fill (recent, recent + count, 0.0f);
                std::fill (head, head + count, 0.0f);
            }
            else
            {
                std::memcpy (recent, inputs[input] + done, sizeof (float) * (std::size_t) count);
                std::memcpy (head, inputs[input] + done, sizeof (float) * (std::size_t) count);

                for (int i = 0; i < count && inputQuiet; ++i)
                    inputQuiet = recent[i] == 0.0f;
            }

            auto& silentBlock = blockSilent[ringSlot (input, block)];
            // A block stays silent only if every piece was quiet. Its first piece (fill 0) resets
            // the flag left by the block that held this ring place before.
            silentBlock = (fill == 0 || silentBlock != 0) && inputQuiet ? 1 : 0;
            quiet = quiet && inputQuiet;
        }

        // Any non-zero sample in any input restarts the count. It saturates at historyLength (256
        // for 4 partitions), where isHistorySilent holds.
        quietSamples = quiet ? std::min (historyLength, quietSamples + count) : 0;

        // While not convolving the input is still stored, so the delay line can be rebuilt when a
        // non-silent set arrives.
        if (isConvolving())
        {
            // The whole-block path needs the block to start and end within this piece; everything
            // else uses the cached tails and the head taps.
            if (fill == 0 && count == partitionSize)
                renderBlock (left + done, right + done);
            else
                renderSamples (fill, count, left + done, right + done);

            added = true;
        }

        fill += count;
        done += count;

        if (fill == partitionSize)
            completeBlock();
    }

    return added;
}

void HeadTrackedConvolver::reset() noexcept
{
    std::fill (ring.data(), ring.data() + ring.size(), 0.0f);
    std::fill (heads.data(), heads.data() + heads.size(), 0.0f);
    std::fill (blockSilent.begin(), blockSilent.end(), (unsigned char) 1);
    std::fill (windowSilent.begin(), windowSilent.end(), (unsigned char) 1);

    for (auto* tails : { &currentTail, &previousTail })
        for (auto& tail : *tails)
            std::fill (tail.data(), tail.data() + partitionSize, 0.0f);

    // Only a running fade ends; the current set stays, and clearing previous frees its slot.
    if (fading > 0)
    {
        fading = 0;
        previous = noSlot;
        slotsInUse.store (bit (current), std::memory_order_release);
    }

    block = 0;
    fill = 0;
    tailsReady = true; // zero, as the history is
    windowTransformed = false;
    // With the history cleared, the next process call may take a waiting set at once.
    quietSamples = historyLength;

    // A cleared delay line is the right one for the cleared history: a set that stays convolves from it.
    delayLineValid = true;
}

void HeadTrackedConvolver::rebase (std::uint32_t base) noexcept
{
    acceptedBase = base;
    // With current noSlot, isConvolving is false at once and nothing is added. Clearing slotsInUse
    // frees every slot, and delayLineValid false makes the next non-silent set rebuild from the
    // ring.
    current = noSlot;
    previous = noSlot;
    fading = 0;
    delayLineValid = false;
    slotsInUse.store (0, std::memory_order_release);
}

} // namespace korvane
