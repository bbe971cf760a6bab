#include "HeadTrackedConvolver.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvane
{
namespace
{
constexpr std::uint32_t bit (int slot) noexcept
{
    return slot < 0 ? 0u : (1u << (unsigned) slot);
}
} // namespace

HeadTrackedConvolver::HeadTrackedConvolver (int numInputsToUse, int responseLength, int crossfadeSamplesToUse)
    : numInputs (numInputsToUse)
    , numPartitions (std::max (1, (responseLength + partitionSize - 1) / partitionSize))
    , crossfadeSamples (crossfadeSamplesToUse)
    , fftSize (2 * partitionSize)
    , numBins (partitionSize + 1)
    , ringBlocks (numPartitions + 1)
    , planarImaginary (AlignedBuffer::roundUp ((std::size_t) numBins))
    , spectrumStride (2 * planarImaginary)
    , historyLength ((std::int64_t) numPartitions * partitionSize)
    , quietSamples (historyLength)
{
    if (numInputs < 1 || responseLength < 1 || crossfadeSamples < 1)
        throw std::invalid_argument ("HeadTrackedConvolver: counts must be positive");

    transform = FftPlans::get (fftSize);

    const auto perInputEar = (std::size_t) numInputs * 2;

    for (auto& slot : slots)
    {
        slot.headTaps = AlignedBuffer (perInputEar * partitionSize);
        slot.spectra = AlignedBuffer (perInputEar * (std::size_t) (numPartitions - 1) * spectrumStride);
    }

    ring = AlignedBuffer ((std::size_t) numInputs * (std::size_t) ringBlocks * partitionSize);
    heads = AlignedBuffer ((std::size_t) numInputs * 2 * partitionSize);
    delayLine = AlignedBuffer ((std::size_t) numInputs * (std::size_t) ringBlocks * spectrumStride);
    window = AlignedBuffer ((std::size_t) fftSize);
    sum = AlignedBuffer (spectrumStride);
    interleaved = AlignedBuffer ((std::size_t) numBins * 2);
    transformed = AlignedBuffer ((std::size_t) fftSize);

    for (auto* tails : { &currentTail, &previousTail })
        for (auto& tail : *tails)
            tail = AlignedBuffer (partitionSize);
}

HeadTrackedConvolver::~HeadTrackedConvolver() = default;

int HeadTrackedConvolver::findFreeSlot() const noexcept
{
    const auto inUse = slotsInUse.load (std::memory_order_acquire);
    const int waiting = offered.load (std::memory_order_acquire);

    for (int slot = 0; slot < numSlots; ++slot)
        if ((inUse & bit (slot)) == 0 && slot != waiting)
            return slot;

    return noSlot;
}

void HeadTrackedConvolver::publish (int slot) noexcept
{
    offered.exchange (slot, std::memory_order_acq_rel);
}

bool HeadTrackedConvolver::offerSilence()
{
    const int free = findFreeSlot();

    if (free == noSlot)
        return false;

    slots[(size_t) free].silent = true;
    publish (free);
    return true;
}

bool HeadTrackedConvolver::offer (const std::vector<std::array<std::vector<float>, 2>>& responses)
{
    if ((int) responses.size() != numInputs)
        return false;

    const int free = findFreeSlot();

    if (free == noSlot)
        return false;

    auto& slot = slots[(size_t) free];
    AlignedBuffer taps ((std::size_t) fftSize);
    AlignedBuffer spectrum ((std::size_t) numBins * 2);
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

            for (int u = 0; u < partitionSize; ++u)
                head[u] = tap (partitionSize - 1 - u);

            for (int partition = 1; partition < numPartitions; ++partition)
            {
                std::fill (taps.data(), taps.data() + fftSize, 0.0f);

                for (int i = 0; i < partitionSize; ++i)
                    taps.data()[i] = tap (partition * partitionSize + i) * scale;

                transform.forward (taps.data(), spectrum.data());
                toPlanar (spectrum.data(),
                          slot.spectra.data()
                              + (pathIndex * (std::size_t) (numPartitions - 1) + (std::size_t) (partition - 1))
                                  * spectrumStride);
            }

            for (int i = 0; i < available; ++i)
                silent = silent && response[(size_t) i] == 0.0f;
        }
    }

    slot.silent = silent;
    publish (free);
    return true;
}

float* HeadTrackedConvolver::ringBlock (int input, std::int64_t blockIndex) noexcept
{
    const auto index = (int) (((blockIndex % ringBlocks) + ringBlocks) % ringBlocks);
    return ring.data() + ((std::size_t) input * (std::size_t) ringBlocks + (std::size_t) index) * partitionSize;
}

float* HeadTrackedConvolver::delayLineSpectrum (int input, std::int64_t blockIndex) noexcept
{
    const auto index = (int) (((blockIndex % ringBlocks) + ringBlocks) % ringBlocks);
    return delayLine.data() + ((std::size_t) input * (std::size_t) ringBlocks + (std::size_t) index) * spectrumStride;
}

void HeadTrackedConvolver::toPlanar (const float* spectrum, float* planar) const noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        planar[k] = spectrum[2 * k];
        planar[planarImaginary + (std::size_t) k] = spectrum[2 * k + 1];
    }
}

void HeadTrackedConvolver::transformWindow (int input, std::int64_t blockIndex) noexcept
{
    std::memcpy (window.data(), ringBlock (input, blockIndex - 1), sizeof (float) * partitionSize);
    std::memcpy (window.data() + partitionSize, ringBlock (input, blockIndex), sizeof (float) * partitionSize);
    transform.forward (window.data(), interleaved.data());
    toPlanar (interleaved.data(), delayLineSpectrum (input, blockIndex));
}

void HeadTrackedConvolver::computeTail (const Slot& slot, float* tailLeft, float* tailRight) noexcept
{
    float* const tails[2] = { tailLeft, tailRight };

    for (int ear = 0; ear < 2; ++ear)
    {
        float* const out = tails[ear];

        if (numPartitions < 2)
        {
            std::fill (out, out + partitionSize, 0.0f);
            continue;
        }

        float* const acc = sum.data();
        std::fill (acc, acc + spectrumStride, 0.0f);
        float* const accIm = acc + planarImaginary;

        for (int input = 0; input < numInputs; ++input)
        {
            const auto pathIndex = (std::size_t) (input * 2 + ear);

            for (int partition = 1; partition < numPartitions; ++partition)
            {
                // Output block (block + 1) takes partition k from the window that ended with block (block + 1 - k).
                const float* x = delayLineSpectrum (input, block + 1 - partition);
                const float* h = slot.spectra.data()
                    + (pathIndex * (std::size_t) (numPartitions - 1) + (std::size_t) (partition - 1)) * spectrumStride;

                const float* xIm = x + planarImaginary;
                const float* hIm = h + planarImaginary;

                for (int k = 0; k < numBins; ++k)
                {
                    acc[k] += x[k] * h[k] - xIm[k] * hIm[k];
                    accIm[k] += x[k] * hIm[k] + xIm[k] * h[k];
                }
            }
        }

        for (int k = 0; k < numBins; ++k)
        {
            interleaved.data()[2 * k] = acc[k];
            interleaved.data()[2 * k + 1] = accIm[k];
        }

        transform.inverse (interleaved.data(), transformed.data());
        std::memcpy (out, transformed.data() + partitionSize, sizeof (float) * partitionSize);
    }
}

void HeadTrackedConvolver::takeOfferedSet() noexcept
{
    if (fading > 0)
        return;

    const int next = offered.exchange (noSlot, std::memory_order_acq_rel);

    if (next == noSlot)
        return;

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
    const int next = offered.exchange (noSlot, std::memory_order_acq_rel);

    if (next == noSlot)
        return;

    // The delay line and the tails hold nothing but silence under any set: both are zero.
    std::fill (delayLine.data(), delayLine.data() + delayLine.size(), 0.0f);

    for (auto* tails : { &currentTail, &previousTail })
        for (auto& tail : *tails)
            std::fill (tail.data(), tail.data() + partitionSize, 0.0f);

    current = next;
    previous = noSlot;
    fading = 0;
    delayLineValid = ! slots[(size_t) current].silent;
    slotsInUse.store (bit (current), std::memory_order_release);
    setsTaken.fetch_add (1, std::memory_order_relaxed);
}

void HeadTrackedConvolver::completeBlock() noexcept
{
    // Kept whenever it is valid, even if a crossfade to silence ended in this block: a set taken now needs it.
    if (delayLineValid)
        for (int input = 0; input < numInputs; ++input)
            transformWindow (input, block);

    takeOfferedSet();

    if (! isConvolving())
        delayLineValid = false;
    else
    {
        if (! slots[(size_t) current].silent)
            computeTail (slots[(size_t) current], currentTail[0].data(), currentTail[1].data());
        else
            for (auto& tail : currentTail)
                std::fill (tail.data(), tail.data() + partitionSize, 0.0f);

        if (fading > 0 && previous != noSlot && ! slots[(size_t) previous].silent)
            computeTail (slots[(size_t) previous], previousTail[0].data(), previousTail[1].data());
        else
            for (auto& tail : previousTail)
                std::fill (tail.data(), tail.data() + partitionSize, 0.0f);
    }

    for (int input = 0; input < numInputs; ++input)
    {
        float* head = heads.data() + (std::size_t) input * 2 * partitionSize;
        std::memcpy (head, head + partitionSize, sizeof (float) * partitionSize);
    }

    ++block;
    fill = 0;
}

void HeadTrackedConvolver::renderSamples (int first, int count, float* left, float* right) noexcept
{
    const Slot* newer = slots[(size_t) current].silent ? nullptr : &slots[(size_t) current];
    const Slot* older =
        (fading > 0 && previous != noSlot && ! slots[(size_t) previous].silent) ? &slots[(size_t) previous] : nullptr;

    // The head's taps tap by tap over the whole piece (a multiply-add the compiler vectorises over the samples),
    // on top of the partitions' tails.
    float out[2][2][partitionSize]; // [newer, older][ear][sample of the piece]

    for (int ear = 0; ear < 2; ++ear)
        for (int j = 0; j < count; ++j)
        {
            out[0][ear][j] = currentTail[(size_t) ear].data()[first + j];
            out[1][ear][j] = previousTail[(size_t) ear].data()[first + j];
        }

    const Slot* const sets[2] = { newer, older };

    for (int which = 0; which < 2; ++which)
    {
        if (sets[which] == nullptr)
            continue;

        for (int input = 0; input < numInputs; ++input)
        {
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

    for (int j = 0; j < count; ++j)
    {
        if (fading > 0)
        {
            const float gain = (float) (crossfadeSamples - fading + 1) / (float) crossfadeSamples;
            left[j] += gain * out[0][0][j] + (1.0f - gain) * out[1][0][j];
            right[j] += gain * out[0][1][j] + (1.0f - gain) * out[1][1][j];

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

    if (fading == 0 && isHistorySilent())
        takeOfferedSetAtOnce();

    while (done < numSamples)
    {
        const int count = std::min (numSamples - done, partitionSize - fill);
        bool quiet = true;

        for (int input = 0; input < numInputs; ++input)
        {
            float* const recent = ringBlock (input, block) + fill;
            float* const head = heads.data() + (std::size_t) input * 2 * partitionSize + partitionSize + fill;

            if (inputs[input] == nullptr)
            {
                std::fill (recent, recent + count, 0.0f);
                std::fill (head, head + count, 0.0f);
            }
            else
            {
                std::memcpy (recent, inputs[input] + done, sizeof (float) * (std::size_t) count);
                std::memcpy (head, inputs[input] + done, sizeof (float) * (std::size_t) count);

                for (int i = 0; i < count && quiet; ++i)
                    quiet = recent[i] == 0.0f;
            }
        }

        quietSamples = quiet ? std::min (historyLength, quietSamples + count) : 0;

        if (isConvolving())
        {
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
    std::fill (delayLine.data(), delayLine.data() + delayLine.size(), 0.0f);

    for (auto* tails : { &currentTail, &previousTail })
        for (auto& tail : *tails)
            std::fill (tail.data(), tail.data() + partitionSize, 0.0f);

    if (fading > 0)
    {
        fading = 0;
        previous = noSlot;
        slotsInUse.store (bit (current), std::memory_order_release);
    }

    block = 0;
    fill = 0;
    quietSamples = historyLength;

    // A cleared delay line is the right one for the cleared history: a set that stays convolves from it.
    delayLineValid = true;
}

} // namespace korvane
