#pragma once

#include <cstddef>

namespace korvane
{

/** The inner loops of MatrixConvolver, each in a vectorised (AVX2) and a plain version; which one runs is
    fixed at construction from the processor's features, so that one engine always rounds the same way.

    Spectra are kept split: chunks of 16 bins, each stored as 16 real parts then 16 imaginary parts.

    Threading: immutable after construction; the kernels are real-time safe and may run on any thread.
*/
class SpectralKernels
{
public:
    /** Uses the AVX2 kernels when allowVector is true and the processor has AVX2 and FMA. */
    explicit SpectralKernels (bool allowVector = true);

    bool isVectorised() const noexcept { return vectorised; }

    /** Zero padding the head's taps need before tap 0 and after the last tap. */
    static constexpr int headPaddingBefore = 32;
    static constexpr int headPaddingAfter = 16;

    /** The in-block ("triangular") part of the time-domain head: for output r of the current head block,
        the sum over the listed inputs s (in list order), then over the block's samples t = 0 ... r, of
        x_s[t] * h_s[r - t], for each ear. An input left out of the list adds nothing: if its block is all
        zeros, leaving it out gives the same bits as summing its zero terms.
    */
    struct Head
    {
        /** blocks[s] points to the first sample of input s's current head block. */
        const float* const* blocks = nullptr;

        /** The inputs to sum, numInputs of them, ascending. */
        const int* inputs = nullptr;
        int numInputs = 0;

        /** Tap 0 of input s's left-ear taps is at taps + (2 s) * tapStride, its right-ear taps follow at
            + tapStride; each run of taps has headPaddingBefore zeros before it and headPaddingAfter after it.
        */
        const float* taps = nullptr;
        std::size_t tapStride = 0;
    };

    /** Outputs [first, first + count) of the head block into left[0 ... count) and right[0 ... count).
        Each output is a plain multiply then add per term, in the same order whatever first and count are,
        so the result does not depend on how the block is split into calls.
    */
    void head (const Head& job, int first, int count, float* left, float* right) const noexcept;

    /** The complex multiply-accumulate of one level: for every chunk, the sum over the listed (window,
        response) pairs, in list order, of window spectrum times response spectrum, for each ear. A pair whose
        window is all zeros adds nothing: leaving it out gives the same bits (the sums start at +0 and so
        never become -0, and adding a zero product leaves them unchanged).
    */
    struct Products
    {
        /** Chunk c of pair p's response spectrum: 64 floats (left real, left imaginary, right real, right
            imaginary) at spectra + c * spectraChunkStride + spectrumOffsets[p].
        */
        const float* spectra = nullptr;
        std::size_t spectraChunkStride = 0;
        const int* spectrumOffsets = nullptr;

        /** Chunk c of pair p's window spectrum: 32 floats at windows + c * windowChunkStride + windowOffsets[p]. */
        const float* windows = nullptr;
        std::size_t windowChunkStride = 0;
        const int* windowOffsets = nullptr;

        int numPairs = 0;

        /** The sums of chunk c: 32 floats at sumsLeft + 32 c and sumsRight + 32 c. */
        float* sumsLeft = nullptr;
        float* sumsRight = nullptr;
    };

    void multiplyAccumulate (const Products& job, int firstChunk, int endChunk) const noexcept;

    /** Takes a forward transform's numBins interleaved bins Z (64-byte aligned; zeros are used past numBins),
        writes Zprev + (-1)^k Z, where Zprev is what zSlot held, to wSlot (unless null), then Z to zSlot.
        Both slots are split chunks at chunkStride floats from one chunk to the next.
    */
    void updateWindow (const float* spectrum,
                       int numBins,
                       int numChunks,
                       float* zSlot,
                       float* wSlot,
                       std::size_t chunkStride) const noexcept;

    /** The first numBins bins of split, consecutive chunks as interleaved complex values (both 64-byte
        aligned). Both this and updateWindow only move, negate and add, so both versions give the same bits.
    */
    void interleave (const float* sums, int numBins, float* spectrum) const noexcept;

private:
    bool vectorised = false;
};

} // namespace korvane
