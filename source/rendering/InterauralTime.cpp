#include "InterauralTime.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double coarseStepSeconds = 20.0e-6;
constexpr double finestStepSeconds = 0.05e-6;
constexpr int butterworthOrder = 4;

/** sum_k w_k Re (conj (L_k) R_k e^(j 2 pi f_k lag)): the low-passed cross-correlation at lag. */
double correlationAt (const std::vector<std::complex<double>>& weightedCross, double binHz, double lag)
{
    // The rotation e^(j 2 pi f_k lag) by recurrence, in plain real arithmetic (std::complex's product checks for
    // infinities and is several times slower).
    const double stepRe = std::cos (2.0 * pi * binHz * lag), stepIm = std::sin (2.0 * pi * binHz * lag);
    double re = 1.0, im = 0.0, sum = 0.0;

    for (const auto& x : weightedCross)
    {
        sum += x.real() * re - x.imag() * im;
        const double nextRe = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = nextRe;
    }

    return sum;
}
} // namespace

double InterauralTime::fromSpectra (const std::complex<double>* left,
                                    const std::complex<double>* right,
                                    int numBins,
                                    double binHz)
{
    const int bins = std::min (numBins, (int) std::ceil (highestBinHz / binHz) + 1);
    std::vector<std::complex<double>> weightedCross ((size_t) std::max (bins, 0));

    for (int k = 0; k < bins; ++k)
    {
        const double ratio = k * binHz / lowPassHz;
        const double power = 1.0 / (1.0 + std::pow (ratio, 2.0 * butterworthOrder));
        const auto l = left[k], r = right[k];
        weightedCross[(size_t) k] = (k == 0 ? 0.5 : 1.0) * power
            * std::complex<double> (l.real() * r.real() + l.imag() * r.imag(),
                                    l.real() * r.imag() - l.imag() * r.real());
    }

    // Coarse search over the whole range, then halving steps around the best lag.
    double best = 0.0;
    double bestValue = correlationAt (weightedCross, binHz, 0.0);

    for (double lag = -maxLagSeconds; lag <= maxLagSeconds; lag += coarseStepSeconds)
    {
        const double value = correlationAt (weightedCross, binHz, lag);

        if (value > bestValue)
        {
            bestValue = value;
            best = lag;
        }
    }

    for (double step = 0.5 * coarseStepSeconds; step >= finestStepSeconds; step *= 0.5)
    {
        for (const double candidate : { best - step, best + step })
        {
            const double value = correlationAt (weightedCross, binHz, candidate);

            if (value > bestValue)
            {
                bestValue = value;
                best = candidate;
            }
        }
    }

    return best;
}

double InterauralTime::measure (const std::vector<double>& left, const std::vector<double>& right, double sampleRate)
{
    // Zero-padded by the largest lag, so that the circular correlation equals the linear one at every lag looked
    // at. The transforms are kept per size and thread: planning and first touching the buffers cost more than the
    // transforms.
    const int length = (int) std::max (left.size(), right.size());
    const int lagSamples = (int) std::ceil (maxLagSeconds * sampleRate);
    const int size = nextPowerOfTwo (length + lagSamples + 1);
    thread_local std::map<int, std::unique_ptr<Fft>> transforms;
    auto& transform = transforms[size];

    if (transform == nullptr)
        transform = std::make_unique<Fft> (size);

    const Fft& fft = *transform;
    const auto l = fft.forwardRealHalf (left.data(), (int) left.size());
    const auto r = fft.forwardRealHalf (right.data(), (int) right.size());
    return fromSpectra (l.data(), r.data(), (int) l.size(), sampleRate / fft.getSize());
}

} // namespace korvane
