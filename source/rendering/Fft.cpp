#include "Fft.h"

#include <cmath>
#include <stdexcept>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

int nextPowerOfTwo (int n)
{
    int p = 1;

    while (p < n)
        p *= 2;

    return p;
}

Fft::Fft (int sizeToUse)
    : size (sizeToUse)
    , log2Size (0)
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two >= 2");

    while ((1 << log2Size) < size)
        ++log2Size;

    bitReversed.resize ((size_t) size);

    for (int i = 0; i < size; ++i)
    {
        int r = 0;

        for (int b = 0; b < log2Size; ++b)
            if ((i >> b) & 1)
                r |= 1 << (log2Size - 1 - b);

        bitReversed[(size_t) i] = r;
    }

    twiddles.resize ((size_t) size / 2);

    for (int k = 0; k < size / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -2.0 * pi * k / size);
}

void Fft::transform (ComplexVector& data, bool isInverse) const
{
    if ((int) data.size() != size)
        throw std::invalid_argument ("FFT buffer has the wrong size");

    for (int i = 0; i < size; ++i)
    {
        const int r = bitReversed[(size_t) i];

        if (r > i)
            std::swap (data[(size_t) i], data[(size_t) r]);
    }

    for (int half = 1, stride = size / 2; half < size; half *= 2, stride /= 2)
    {
        for (int start = 0; start < size; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                auto w = twiddles[(size_t) (k * stride)];

                if (isInverse)
                    w = std::conj (w);

                auto& a = data[(size_t) (start + k)];
                auto& b = data[(size_t) (start + k + half)];
                const auto t = w * b;
                b = a - t;
                a += t;
            }
        }
    }

    if (isInverse)
    {
        const double scale = 1.0 / size;

        for (auto& x : data)
            x *= scale;
    }
}

void Fft::forward (ComplexVector& data) const
{
    transform (data, false);
}

void Fft::inverse (ComplexVector& data) const
{
    transform (data, true);
}

ComplexVector Fft::forwardReal (const std::vector<double>& signal) const
{
    ComplexVector data ((size_t) size);
    const size_t n = std::min (signal.size(), (size_t) size);

    for (size_t i = 0; i < n; ++i)
        data[i] = signal[i];

    forward (data);
    return data;
}

std::vector<double> Fft::inverseReal (ComplexVector spectrum) const
{
    inverse (spectrum);
    std::vector<double> out ((size_t) size);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = spectrum[i].real();

    return out;
}

ComplexVector Fft::minimumPhaseFromLogMagnitude (const std::vector<double>& logMagnitude) const
{
    const int half = size / 2;

    if ((int) logMagnitude.size() != half + 1)
        throw std::invalid_argument ("log magnitude needs size / 2 + 1 bins");

    ComplexVector cepstrum ((size_t) size);

    for (int k = 0; k <= half; ++k)
        cepstrum[(size_t) k] = logMagnitude[(size_t) k];

    for (int k = 1; k < half; ++k)
        cepstrum[(size_t) (size - k)] = logMagnitude[(size_t) k];

    inverse (cepstrum);

    // Fold the (real, even) cepstrum onto positive quefrencies: the causal part of the
    // log spectrum is that of the minimum-phase system with the same magnitude.
    ComplexVector folded ((size_t) size);
    folded[0] = cepstrum[0].real();

    for (int n = 1; n < half; ++n)
        folded[(size_t) n] = 2.0 * cepstrum[(size_t) n].real();

    folded[(size_t) half] = cepstrum[(size_t) half].real();

    forward (folded);

    for (auto& x : folded)
        x = std::exp (x);

    return folded;
}

} // namespace korvane
