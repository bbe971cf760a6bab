#pragma once

#include <complex>
#include <vector>

namespace korvane
{

using ComplexVector = std::vector<std::complex<double>>;

/** FFT of a fixed power-of-two size, in double precision (FFTW), for the response synthesis and
    the response report.

    forward() computes X[k] = sum x[n] e^(-j 2 pi k n / N); inverse() computes the inverse
    including the 1/N scale, so inverse(forward(x)) == x. The "half spectrum" functions work on
    the bins 0 .. N/2 of a real signal's spectrum, which is all a real signal needs.

    FFTW chooses its code by the processor's vector instructions, which changes the last bits of
    the results from one kind of processor to another. setReproducible (true) makes the plans
    made afterwards use scalar code only, so that the same inputs give the same bits on every
    x86-64 processor (about half the speed); the response generator uses it.

    Threading: an instance works in buffers of its own, so one thread at a time may use it
    (its const functions included); instances may live on any threads at once (planning is
    serialised internally). Not for the audio thread: the functions allocate.
*/
class Fft
{
public:
    explicit Fft (int size);
    ~Fft();

    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    int getSize() const noexcept { return size; }

    void forward (ComplexVector& data) const;
    void inverse (ComplexVector& data) const;

    /** Spectrum of a real signal, zero-padded or cut to the FFT size (all size bins). */
    ComplexVector forwardReal (const std::vector<double>& signal) const;

    /** Bins 0 .. size / 2 of the spectrum of a real signal, zero-padded or cut to the FFT size. */
    ComplexVector forwardRealHalf (const double* signal, int length) const;

    /** The real signal of a Hermitian spectrum (only bins 0 .. size / 2 are used), with 1/N. */
    std::vector<double> inverseReal (const ComplexVector& spectrum) const;

    /** Minimum-phase spectrum (all size bins) whose magnitude is exp (logMagnitude[k])
        for k = 0 .. size / 2, computed with the folded real cepstrum. */
    ComplexVector minimumPhaseFromLogMagnitude (const std::vector<double>& logMagnitude) const;

    /** Bins 0 .. size / 2 of the same minimum-phase spectrum, delayed by delaySamples (any real
        number; the delay is a linear phase, so the result wraps around the FFT size). */
    ComplexVector minimumPhaseHalf (const std::vector<double>& logMagnitude, double delaySamples = 0.0) const;

    /** See the class comment; affects plans made afterwards, in the whole process. */
    static void setReproducible (bool shouldBeReproducible);

private:
    struct Plans;

    int size;
    Plans* plans;
};

/** Smallest power of two that is >= n. */
int nextPowerOfTwo (int n);

} // namespace korvane
