#include "SpectralKernels.h"

#include "PartitionPlan.h"

#include <immintrin.h>

#include <algorithm>

/*  The head must round the same way in every code path (a group of outputs may be computed by the four-group
    kernel in one split and by the one-group kernel in another), so its multiplies and adds are never fused,
    even when the whole build enables FMA (-mfma, -march=native): GCC would contract them otherwise. Clang
    contracts only within one expression by default, which these kernels never offer it.
*/
#if defined(__clang__)
#define KORVANE_UNFUSED
#else
#define KORVANE_UNFUSED __attribute__ ((optimize ("fp-contract=off")))
#endif

namespace korvane
{
namespace
{
constexpr int chunkBins = PartitionPlan::binsPerChunk;
static_assert (chunkBins == 16, "the kernels handle chunks of 16 bins");

bool hasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

//==============================================================================
KORVANE_UNFUSED void
    headPlain (const SpectralKernels::Head& job, int first, int count, float* left, float* right) noexcept
{
    for (int output = 0; output < count; ++output)
    {
        const auto r = first + output;
        float sumLeft = 0.0f;
        float sumRight = 0.0f;

        for (int i = 0; i < job.numInputs; ++i)
        {
            const auto s = job.inputs[i];
            const auto* x = job.blocks[s];
            const auto* h = job.taps + (size_t) (2 * s) * job.tapStride + r;
            const auto* g = h + job.tapStride;

            for (int t = 0; t <= r; ++t)
            {
                const auto termLeft = x[t] * h[-t];
                const auto termRight = x[t] * g[-t];
                sumLeft = sumLeft + termLeft;
                sumRight = sumRight + termRight;
            }
        }

        left[output] = sumLeft;
        right[output] = sumRight;
    }
}

/** Groups of 8 outputs starting at output r of the head block. Lane i of a group sums x[t] * h[r + i - t] for
    t up to the last valid output of the call; the taps before tap 0 are zeros, and adding a zero product
    leaves a sum unchanged (it starts at +0 and so never becomes -0), so every lane gets exactly the plain
    version's terms in the plain version's order. No FMA here: the plain version must round the same way.
*/
KORVANE_UNFUSED __attribute__ ((target ("avx2"))) void
    headGroupAvx2 (const SpectralKernels::Head& job, int r, int count, float* left, float* right) noexcept
{
    auto sumLeft = _mm256_setzero_ps();
    auto sumRight = _mm256_setzero_ps();

    for (int i = 0; i < job.numInputs; ++i)
    {
        const auto s = job.inputs[i];
        const auto* x = job.blocks[s];
        const auto* h = job.taps + (size_t) (2 * s) * job.tapStride + r;
        const auto* g = h + job.tapStride;

        for (int t = 0; t < r + count; ++t)
        {
            const auto sample = _mm256_broadcast_ss (x + t);
            sumLeft = _mm256_add_ps (sumLeft, _mm256_mul_ps (sample, _mm256_loadu_ps (h - t)));
            sumRight = _mm256_add_ps (sumRight, _mm256_mul_ps (sample, _mm256_loadu_ps (g - t)));
        }
    }

    alignas (32) float lanesLeft[8];
    alignas (32) float lanesRight[8];
    _mm256_store_ps (lanesLeft, sumLeft);
    _mm256_store_ps (lanesRight, sumRight);
    std::copy (lanesLeft, lanesLeft + count, left);
    std::copy (lanesRight, lanesRight + count, right);
}

/** Four whole groups (32 outputs) at once, for more independent sums in flight. */
KORVANE_UNFUSED __attribute__ ((target ("avx2"))) void
    headQuadAvx2 (const SpectralKernels::Head& job, int r, float* left, float* right) noexcept
{
    auto left0 = _mm256_setzero_ps();
    auto left1 = _mm256_setzero_ps();
    auto left2 = _mm256_setzero_ps();
    auto left3 = _mm256_setzero_ps();
    auto right0 = _mm256_setzero_ps();
    auto right1 = _mm256_setzero_ps();
    auto right2 = _mm256_setzero_ps();
    auto right3 = _mm256_setzero_ps();

    for (int i = 0; i < job.numInputs; ++i)
    {
        const auto s = job.inputs[i];
        const auto* x = job.blocks[s];
        const auto* h = job.taps + (size_t) (2 * s) * job.tapStride + r;
        const auto* g = h + job.tapStride;

        for (int t = 0; t < r + 32; ++t)
        {
            const auto sample = _mm256_broadcast_ss (x + t);
            left0 = _mm256_add_ps (left0, _mm256_mul_ps (sample, _mm256_loadu_ps (h - t)));
            left1 = _mm256_add_ps (left1, _mm256_mul_ps (sample, _mm256_loadu_ps (h + 8 - t)));
            left2 = _mm256_add_ps (left2, _mm256_mul_ps (sample, _mm256_loadu_ps (h + 16 - t)));
            left3 = _mm256_add_ps (left3, _mm256_mul_ps (sample, _mm256_loadu_ps (h + 24 - t)));
            right0 = _mm256_add_ps (right0, _mm256_mul_ps (sample, _mm256_loadu_ps (g - t)));
            right1 = _mm256_add_ps (right1, _mm256_mul_ps (sample, _mm256_loadu_ps (g + 8 - t)));
            right2 = _mm256_add_ps (right2, _mm256_mul_ps (sample, _mm256_loadu_ps (g + 16 - t)));
            right3 = _mm256_add_ps (right3, _mm256_mul_ps (sample, _mm256_loadu_ps (g + 24 - t)));
        }
    }

    _mm256_storeu_ps (left, left0);
    _mm256_storeu_ps (left + 8, left1);
    _mm256_storeu_ps (left + 16, left2);
    _mm256_storeu_ps (left + 24, left3);
    _mm256_storeu_ps (right, right0);
    _mm256_storeu_ps (right + 8, right1);
    _mm256_storeu_ps (right + 16, right2);
    _mm256_storeu_ps (right + 24, right3);
}

void headAvx2 (const SpectralKernels::Head& job, int first, int count, float* left, float* right) noexcept
{
    static_assert (SpectralKernels::headPaddingBefore >= 32, "four groups reach 31 taps before tap 0");

    int done = 0;

    for (; count - done >= 32; done += 32)
        headQuadAvx2 (job, first + done, left + done, right + done);

    for (; done < count; done += 8)
        headGroupAvx2 (job, first + done, std::min (8, count - done), left + done, right + done);
}
//==============================================================================
void multiplyAccumulatePlain (const SpectralKernels::Products& job, int firstChunk, int endChunk) noexcept
{
    for (int c = firstChunk; c < endChunk; ++c)
    {
        float leftReal[chunkBins] = {};
        float leftImag[chunkBins] = {};
        float rightReal[chunkBins] = {};
        float rightImag[chunkBins] = {};
        const auto* spectra = job.spectra + (size_t) c * job.spectraChunkStride;
        const auto* windows = job.windows + (size_t) c * job.windowChunkStride;

        for (int p = 0; p < job.numPairs; ++p)
        {
            const auto* x = windows + job.windowOffsets[p];
            const auto* h = spectra + job.spectrumOffsets[p];

            for (int i = 0; i < chunkBins; ++i)
            {
                const auto xr = x[i];
                const auto xi = x[chunkBins + i];
                const auto lr = h[i];
                const auto li = h[chunkBins + i];
                const auto rr = h[2 * chunkBins + i];
                const auto ri = h[3 * chunkBins + i];
                leftReal[i] += xr * lr - xi * li;
                leftImag[i] += xr * li + xi * lr;
                rightReal[i] += xr * rr - xi * ri;
                rightImag[i] += xr * ri + xi * rr;
            }
        }

        auto* outLeft = job.sumsLeft + (size_t) c * 2 * chunkBins;
        auto* outRight = job.sumsRight + (size_t) c * 2 * chunkBins;
        std::copy (leftReal, leftReal + chunkBins, outLeft);
        std::copy (leftImag, leftImag + chunkBins, outLeft + chunkBins);
        std::copy (rightReal, rightReal + chunkBins, outRight);
        std::copy (rightImag, rightImag + chunkBins, outRight + chunkBins);
    }
}

__attribute__ ((target ("avx2,fma"))) void
    multiplyAccumulateAvx2 (const SpectralKernels::Products& job, int firstChunk, int endChunk) noexcept
{
    for (int c = firstChunk; c < endChunk; ++c)
    {
        auto leftReal0 = _mm256_setzero_ps();
        auto leftReal1 = _mm256_setzero_ps();
        auto leftImag0 = _mm256_setzero_ps();
        auto leftImag1 = _mm256_setzero_ps();
        auto rightReal0 = _mm256_setzero_ps();
        auto rightReal1 = _mm256_setzero_ps();
        auto rightImag0 = _mm256_setzero_ps();
        auto rightImag1 = _mm256_setzero_ps();
        const auto* spectra = job.spectra + (size_t) c * job.spectraChunkStride;
        const auto* windows = job.windows + (size_t) c * job.windowChunkStride;

        for (int p = 0; p < job.numPairs; ++p)
        {
            const auto* x = windows + job.windowOffsets[p];
            const auto* h = spectra + job.spectrumOffsets[p];
            const auto xr0 = _mm256_load_ps (x);
            const auto xr1 = _mm256_load_ps (x + 8);
            const auto xi0 = _mm256_load_ps (x + 16);
            const auto xi1 = _mm256_load_ps (x + 24);

            const auto lr0 = _mm256_load_ps (h);
            const auto lr1 = _mm256_load_ps (h + 8);
            const auto li0 = _mm256_load_ps (h + 16);
            const auto li1 = _mm256_load_ps (h + 24);
            leftReal0 = _mm256_fnmadd_ps (xi0, li0, _mm256_fmadd_ps (xr0, lr0, leftReal0));
            leftReal1 = _mm256_fnmadd_ps (xi1, li1, _mm256_fmadd_ps (xr1, lr1, leftReal1));
            leftImag0 = _mm256_fmadd_ps (xi0, lr0, _mm256_fmadd_ps (xr0, li0, leftImag0));
            leftImag1 = _mm256_fmadd_ps (xi1, lr1, _mm256_fmadd_ps (xr1, li1, leftImag1));

            const auto rr0 = _mm256_load_ps (h + 32);
            const auto rr1 = _mm256_load_ps (h + 40);
            const auto ri0 = _mm256_load_ps (h + 48);
            const auto ri1 = _mm256_load_ps (h + 56);
            rightReal0 = _mm256_fnmadd_ps (xi0, ri0, _mm256_fmadd_ps (xr0, rr0, rightReal0));
            rightReal1 = _mm256_fnmadd_ps (xi1, ri1, _mm256_fmadd_ps (xr1, rr1, rightReal1));
            rightImag0 = _mm256_fmadd_ps (xi0, rr0, _mm256_fmadd_ps (xr0, ri0, rightImag0));
            rightImag1 = _mm256_fmadd_ps (xi1, rr1, _mm256_fmadd_ps (xr1, ri1, rightImag1));
        }

        auto* outLeft = job.sumsLeft + (size_t) c * 32;
        auto* outRight = job.sumsRight + (size_t) c * 32;
        _mm256_store_ps (outLeft, leftReal0);
        _mm256_store_ps (outLeft + 8, leftReal1);
        _mm256_store_ps (outLeft + 16, leftImag0);
        _mm256_store_ps (outLeft + 24, leftImag1);
        _mm256_store_ps (outRight, rightReal0);
        _mm256_store_ps (outRight + 8, rightReal1);
        _mm256_store_ps (outRight + 16, rightImag0);
        _mm256_store_ps (outRight + 24, rightImag1);
    }
}

//==============================================================================
/** One chunk of a forward transform's interleaved bins (zeros past numBins) as split real and imaginary parts. */
void splitChunk (const float* spectrum, int numBins, int chunk, float* real, float* imag) noexcept
{
    for (int i = 0; i < chunkBins; ++i)
    {
        const auto k = chunk * chunkBins + i;
        real[i] = k < numBins ? spectrum[2 * k] : 0.0f;
        imag[i] = k < numBins ? spectrum[2 * k + 1] : 0.0f;
    }
}

void updateWindowPlain (const float* spectrum,
                        int numBins,
                        int numChunks,
                        float* zSlot,
                        float* wSlot,
                        std::size_t chunkStride) noexcept
{
    for (int c = 0; c < numChunks; ++c)
    {
        auto* z = zSlot + (size_t) c * chunkStride;
        float real[chunkBins];
        float imag[chunkBins];
        splitChunk (spectrum, numBins, c, real, imag);

        // The window of the previous and this block is Zprev + Z shifted by half the transform, and a
        // circular shift by half the size multiplies bin k by (-1)^k (chunks start at even bins).
        if (wSlot != nullptr)
        {
            auto* w = wSlot + (size_t) c * chunkStride;

            for (int i = 0; i < chunkBins; i += 2)
            {
                w[i] = z[i] + real[i];
                w[i + 1] = z[i + 1] - real[i + 1];
                w[chunkBins + i] = z[chunkBins + i] + imag[i];
                w[chunkBins + i + 1] = z[chunkBins + i + 1] - imag[i + 1];
            }
        }

        std::copy (real, real + chunkBins, z);
        std::copy (imag, imag + chunkBins, z + chunkBins);
    }
}

__attribute__ ((target ("avx2"))) void updateWindowAvx2 (const float* spectrum,
                                                         int numBins,
                                                         int numChunks,
                                                         float* zSlot,
                                                         float* wSlot,
                                                         std::size_t chunkStride) noexcept
{
    // Adding -x is exactly subtracting x, so this rounds like the plain version.
    const auto oddNegated = _mm256_castsi256_ps (
        _mm256_setr_epi32 (0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000));
    const auto wholeChunks = numBins / chunkBins;

    for (int c = 0; c < numChunks; ++c)
    {
        auto* z = zSlot + (size_t) c * chunkStride;
        __m256 real[2];
        __m256 imag[2];

        if (c < wholeChunks)
        {
            const auto* bins = spectrum + 2 * chunkBins * c;

            for (int half = 0; half < 2; ++half)
            {
                // Eight interleaved bins to eight real and eight imaginary parts.
                const auto low = _mm256_load_ps (bins + 16 * half);
                const auto high = _mm256_load_ps (bins + 16 * half + 8);
                const auto reals = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
                const auto imags = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
                real[half] = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (reals), 0xd8));
                imag[half] = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (imags), 0xd8));
            }
        }
        else
        {
            alignas (32) float partialReal[chunkBins];
            alignas (32) float partialImag[chunkBins];
            splitChunk (spectrum, numBins, c, partialReal, partialImag);
            real[0] = _mm256_load_ps (partialReal);
            real[1] = _mm256_load_ps (partialReal + 8);
            imag[0] = _mm256_load_ps (partialImag);
            imag[1] = _mm256_load_ps (partialImag + 8);
        }

        if (wSlot != nullptr)
        {
            auto* w = wSlot + (size_t) c * chunkStride;

            for (int half = 0; half < 2; ++half)
            {
                const auto signedReal = _mm256_xor_ps (real[half], oddNegated);
                const auto signedImag = _mm256_xor_ps (imag[half], oddNegated);
                _mm256_store_ps (w + 8 * half, _mm256_add_ps (_mm256_load_ps (z + 8 * half), signedReal));
                _mm256_store_ps (w + chunkBins + 8 * half,
                                 _mm256_add_ps (_mm256_load_ps (z + chunkBins + 8 * half), signedImag));
            }
        }

        for (int half = 0; half < 2; ++half)
        {
            _mm256_store_ps (z + 8 * half, real[half]);
            _mm256_store_ps (z + chunkBins + 8 * half, imag[half]);
        }
    }
}

void interleavePlain (const float* sums, int numBins, float* spectrum) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const auto* chunk = sums + (size_t) (k / chunkBins) * 2 * chunkBins;
        spectrum[2 * k] = chunk[k % chunkBins];
        spectrum[2 * k + 1] = chunk[chunkBins + k % chunkBins];
    }
}

__attribute__ ((target ("avx2"))) void interleaveAvx2 (const float* sums, int numBins, float* spectrum) noexcept
{
    const auto wholeChunks = numBins / chunkBins;

    for (int c = 0; c < wholeChunks; ++c)
    {
        const auto* chunk = sums + 2 * chunkBins * c;
        auto* bins = spectrum + 2 * chunkBins * c;

        for (int half = 0; half < 2; ++half)
        {
            const auto real = _mm256_load_ps (chunk + 8 * half);
            const auto imag = _mm256_load_ps (chunk + chunkBins + 8 * half);
            const auto low = _mm256_unpacklo_ps (real, imag); // bins 0, 1 | 4, 5
            const auto high = _mm256_unpackhi_ps (real, imag); // bins 2, 3 | 6, 7
            _mm256_store_ps (bins + 16 * half, _mm256_permute2f128_ps (low, high, 0x20));
            _mm256_store_ps (bins + 16 * half + 8, _mm256_permute2f128_ps (low, high, 0x31));
        }
    }

    for (int k = wholeChunks * chunkBins; k < numBins; ++k)
    {
        const auto* chunk = sums + (size_t) (k / chunkBins) * 2 * chunkBins;
        spectrum[2 * k] = chunk[k % chunkBins];
        spectrum[2 * k + 1] = chunk[chunkBins + k % chunkBins];
    }
}
} // namespace

//==============================================================================
SpectralKernels::SpectralKernels (bool allowVector)
    : vectorised (allowVector && hasAvx2())
{
}

void SpectralKernels::head (const Head& job, int first, int count, float* left, float* right) const noexcept
{
    if (vectorised)
        headAvx2 (job, first, count, left, right);
    else
        headPlain (job, first, count, left, right);
}

void SpectralKernels::multiplyAccumulate (const Products& job, int firstChunk, int endChunk) const noexcept
{
    if (vectorised)
        multiplyAccumulateAvx2 (job, firstChunk, endChunk);
    else
        multiplyAccumulatePlain (job, firstChunk, endChunk);
}

void SpectralKernels::updateWindow (const float* spectrum,
                                    int numBins,
                                    int numChunks,
                                    float* zSlot,
                                    float* wSlot,
                                    std::size_t chunkStride) const noexcept
{
    if (vectorised)
        updateWindowAvx2 (spectrum, numBins, numChunks, zSlot, wSlot, chunkStride);
    else
        updateWindowPlain (spectrum, numBins, numChunks, zSlot, wSlot, chunkStride);
}

void SpectralKernels::interleave (const float* sums, int numBins, float* spectrum) const noexcept
{
    if (vectorised)
        interleaveAvx2 (sums, numBins, spectrum);
    else
        interleavePlain (sums, numBins, spectrum);
}

} // namespace korvane
