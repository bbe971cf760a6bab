#pragma once

#include <complex>
#include <vector>

namespace korvane
{

using ComplexVector = std::vector<std::complex<double>>;

/** Radix-2 complex FFT of a fixed power-of-two size, in double precision.

    forward() computes X[k] = sum x[n] e^(-j 2 pi k n / N); inverse() computes the
    inverse including the 1/N scale, so inverse(forward(x)) == x.
*/
class Fft
{
public:
    explicit Fft (int size);

    int getSize() const noexcept { return size; }

    void forward (ComplexVector& data) const;
    void inverse (ComplexVector& data) const;

    /** Spectrum of a real signal, zero-padded or cut to the FFT size. */
    ComplexVector forwardReal (const std::vector<double>& signal) const;

    /** Real part of the inverse transform. */
    std::vector<double> inverseReal (ComplexVector spectrum) const;

    /** Minimum-phase spectrum (all size bins) whose magnitude is exp (logMagnitude[k])
        for k = 0 .. size / 2, computed with the folded real cepstrum. */
    ComplexVector minimumPhaseFromLogMagnitude (const std::vector<double>& logMagnitude) const;

private:
    void transform (ComplexVector& data, bool isInverse) const;

    int size;
    int log2Size;
    std::vector<int> bitReversed;
    ComplexVector twiddles;
};

/** Smallest power of two that is >= n. */
int nextPowerOfTwo (int n);

} // namespace korvane
