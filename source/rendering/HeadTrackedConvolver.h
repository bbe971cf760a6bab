#pragma once

#include "AlignedBuffer.h"
#include "FftPlans.h"
#include "SpectralKernels.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace korvane
{

/** Convolves S loudspeaker feeds with a short set of responses per feed and ear that a worker replaces while the
    audio runs, and adds the result to two ear signals: left += sum over s of x_s * h_(s, left), likewise right.
    With head tracking the set is the change that the head's orientation makes to the early part of the layout's
    responses (EarlyResponseSynthesis); straight ahead it is silent and nothing is convolved.

    The convolution keeps no latency, and is uniformly partitioned overlap-save in blocks of partitionSize from one
    frequency-domain delay line of the inputs' spectra that every set shares. A block's output depends on the block
    itself through the first partition (taps 0 .. partitionSize - 1), so it takes one of two paths, which give the
    same output up to float rounding:
    - a process call that holds a whole block (it starts at a block boundary with at least partitionSize samples to
      go: every call of a host whose block size is a multiple of partitionSize) transforms the block's window at
      once, into the delay line, and makes the block's output from one spectral sum over all partitions, partition 0
      included, per ear and set, and one inverse transform;
    - a piece of a block (a call that starts or ends inside it) takes partitions 1 .. from a spectral sum made at
      the block's first sample, and the first partition in the time domain, sample by sample; the block's window
      joins the delay line when the block is complete.
    A new set is therefore right from its first sample (it convolves the same past input as the old one), and the
    output moves from the old set's to the new set's by a linear crossfade over crossfadeSamples: two outputs of
    the same input through nearly equal responses, so the crossfade neither clicks nor dips in level. A set offered
    during a crossfade waits for its end (the newest offer wins). A set that arrives while the inputs have been
    silent for a whole response (after reset, say, or in a pause) is taken at once, at the start of the next process
    call, without a crossfade: no set has anything left to say about the past, so both outputs are the new set's
    alone (an offline render that offers the first orientation's set before its first block starts with it).

    The spectral sums run on SpectralKernels' multiply-accumulate (both ears of a set in one pass over the delay
    line, vectorised where the processor allows), in its split layout of chunks of 16 bins: partitionSize / 16 chunks
    hold bins 0 .. partitionSize - 1, and bins 0 and partitionSize (both real) are also kept apart, compactly, and
    summed apart.

    While the set is silent (and no crossfade runs) the engine only keeps the inputs' recent samples (a copy); the
    delay line is rebuilt from them when a set that is not silent arrives. A window of an input that is all zeros
    (an unused feed, a pause) is neither transformed nor summed.

    Sets live in a fixed pool of slots allocated at construction: the worker writes a free slot and publishes its
    index; the audio thread takes it at a block boundary and gives the slot it no longer needs back. Neither side
    waits for the other, nothing is allocated or freed while the engine runs.

    Threading: construct and destroy off the audio thread. offer and offerSilence are called by one thread at a time
    (the worker); they never wait and fail (return false) when no slot is free, which cannot happen while the audio
    thread keeps taking sets. process and reset run on the audio thread, never concurrently with each other; they
    neither allocate, lock nor wait. The counters may be read from any thread.
*/
class HeadTrackedConvolver
{
public:
    /** Samples per partition (and the taps of the first partition, the time-domain head of a piece of a block). */
    static constexpr int partitionSize = 64;

    /** numInputs feeds, responses of at most responseLength taps (rounded up to whole partitions); the output
        moves from one set to the next over crossfadeSamples (at least 1). Throws std::invalid_argument for
        counts below 1 and std::bad_alloc when out of memory.
    */
    HeadTrackedConvolver (int numInputs, int responseLength, int crossfadeSamples);
    ~HeadTrackedConvolver();

    HeadTrackedConvolver (const HeadTrackedConvolver&) = delete;
    HeadTrackedConvolver& operator= (const HeadTrackedConvolver&) = delete;

    /** [worker] Offers responses[s][ear] (up to responseLength taps each; fewer are padded with zeros), as a
        change to the responses of that base (see rebase). Returns false, changing nothing, when the list does not
        have one entry per input or no slot is free. */
    bool offer (const std::vector<std::array<std::vector<float>, 2>>& responses, std::uint32_t base = 0);

    /** [worker] Offers the silent set (no change to the responses of that base). */
    bool offerSilence (std::uint32_t base = 0);

    /** [audio] Adds numSamples (0 or more) of the convolution of inputs[0 .. S) to left and right; a null input
        is silence. The outputs must not be any of the inputs. Returns whether anything was added (false while the
        set is silent: the outputs are then untouched). */
    bool process (const float* const* inputs, float* left, float* right, int numSamples) noexcept;

    /** [audio] Clears all history and ends any crossfade (the current set stays). */
    void reset() noexcept;

    /** [audio] The responses that the sets change are now those of another base (the chain's engine has taken the
        change over): the set goes silent at once, without a crossfade, and from now on sets offered for another
        base are dropped when they would be taken. Starts at base 0. */
    void rebase (std::uint32_t base) noexcept;

    /** [audio] While held, offered sets wait (the chain is crossfading to an engine that has taken the current set
        over). */
    void holdSets (bool shouldHold) noexcept { holding = shouldHold; }

    int getNumInputs() const noexcept { return numInputs; }
    int getResponseLength() const noexcept { return numPartitions * partitionSize; }
    int getCrossfadeSamples() const noexcept { return crossfadeSamples; }

    /** [any] Sets the audio thread has taken since construction. */
    std::uint64_t getNumSetsTaken() const noexcept { return setsTaken.load (std::memory_order_relaxed); }

    /** [audio] Whether the last process call convolved anything (a set that is not silent, or a crossfade). */
    bool isConvolving() const noexcept { return current >= 0 && (! slots[(size_t) current].silent || fading); }

private:
    struct Slot
    {
        AlignedBuffer headTaps; // [input][ear][partitionSize], reversed
        AlignedBuffer spectra; // [input][partition][chunk][left, right][real, imaginary][16], scaled by 1 / fftSize
        AlignedBuffer edges; // [input][partition][left, right][bin 0, bin partitionSize], scaled likewise
        bool silent = true;
        std::uint32_t base = 0;
    };

    static constexpr int numSlots = 4;
    static constexpr int noSlot = -1;

    int findFreeSlot() const noexcept;
    void publish (int slot) noexcept;
    void completeBlock() noexcept;
    void takeOfferedSet() noexcept;
    void takeOfferedSetAtOnce() noexcept;
    int takeOfferedSlot() noexcept;
    bool isHistorySilent() const noexcept { return quietSamples >= historyLength; }
    void transformWindow (int input, std::int64_t block) noexcept;
    void toChunks (const float* spectrum, float* chunks) const noexcept;
    void convolve (const Slot* slot, int firstPartition, float* outLeft, float* outRight) noexcept;
    void computeTails() noexcept;
    void renderBlock (float* left, float* right) noexcept;
    void renderSamples (int first, int count, float* left, float* right) noexcept;
    void mix (const float (&out)[2][2][partitionSize], int count, float* left, float* right) noexcept;
    const Slot* getNewerSet() const noexcept;
    const Slot* getOlderSet() const noexcept;
    std::size_t ringSlot (int input, std::int64_t block) const noexcept;
    float* ringBlock (int input, std::int64_t block) noexcept;
    std::size_t delayLineOffset (int input, std::int64_t block) const noexcept;

    const int numInputs;
    const int numPartitions;
    const int crossfadeSamples;
    const int fftSize;
    const int numBins;
    const int numChunks; // chunks of 16 bins: bins 0 .. partitionSize - 1 (bins 0 and partitionSize also apart)
    const int ringBlocks;
    const std::size_t windowFloats; // one window's spectrum in the delay line: [chunk][real, imaginary][16]
    const std::size_t responseFloats; // one partition of an input's responses: [chunk][left, right][re, im][16]
    const std::int64_t historyLength; // input samples any set's output depends on
    FftPlans::Transform transform;
    SpectralKernels kernels;

    std::array<Slot, numSlots> slots;
    std::atomic<int> offered{ noSlot };
    std::atomic<std::uint32_t> slotsInUse{ 0 };
    std::atomic<std::uint64_t> setsTaken{ 0 };

    // Audio thread state.
    int current = noSlot;
    int previous = noSlot;
    std::uint32_t acceptedBase = 0;
    bool holding = false;
    int fading = 0; // samples of the crossfade still to go
    bool delayLineValid = false;
    std::int64_t block = 0; // index of the block being filled
    int fill = 0; // samples of it so far
    bool tailsReady = false; // the tails of the block being filled are computed (pieces of a block only)
    bool windowTransformed = false; // the window ending with the block being filled is in the delay line already
    std::int64_t quietSamples = 0; // inputs silent for this many samples up to now (counted up to historyLength)

    AlignedBuffer ring; // [input][ringBlocks][partitionSize]: the inputs' recent blocks
    AlignedBuffer heads; // [input][2 * partitionSize]: the previous and the current block, contiguous
    AlignedBuffer delayLine; // [input][ringBlocks][windowFloats]: spectra of the windows ending with each block
    AlignedBuffer window; // fftSize samples
    std::array<AlignedBuffer, 2> sums; // [ear][chunk][real, imaginary][16]
    AlignedBuffer interleaved; // bins * 2: a spectrum as FFTW reads and writes it
    AlignedBuffer transformed; // fftSize samples
    std::vector<int> windowOffsets; // the spectral sum's pairs: [input][partition], allocated at construction
    std::vector<int> spectrumOffsets;
    std::vector<int> pairWindows; // [pair]: the window's ring slot (input * ringBlocks + block's place)
    std::vector<int> pairResponses; // [pair]: input * numPartitions + partition
    AlignedBuffer windowEdges; // [input][ringBlocks][bin 0, bin partitionSize] of the delay line's windows
    std::vector<unsigned char> blockSilent; // [input][ringBlocks]: the ring's block holds only zeros
    std::vector<unsigned char> windowSilent; // [input][ringBlocks]: the delay line's window is silent (not transformed)
    std::array<AlignedBuffer, 2> currentTail; // [ear][partitionSize]
    std::array<AlignedBuffer, 2> previousTail;
};

} // namespace korvane
