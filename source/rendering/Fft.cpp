#include "Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

/*  FFTW's double-precision interface under the names of our private copy (korvane_fftw_plan_dft_1d and so on,
    cmake/PrivateFftw.cmake), so that no other FFTW user in the host's process can free our plans or change them
    with its wisdom.
*/
#define KORVANE_PRIVATE_FFTW_DOUBLE(name) FFTW_CONCAT (korvane_fftw_, name)

extern "C"
{
    FFTW_DEFINE_API (KORVANE_PRIVATE_FFTW_DOUBLE, double, fftw_complex)
}

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;

std::atomic<bool> reproducible{ false };

/** FFTW's planner is not thread-safe; plans are made and destroyed under its lock. It keeps memory of its own
    until a cleanup, which runs when the process ends or the bundle is unloaded (after every plan made: each plan
    is made after this object). */
struct Planner
{
    std::mutex lock;

    ~Planner() { korvane_fftw_cleanup(); }
};

std::mutex& plannerLock()
{
    static Planner planner;
    return planner.lock;
}
} // namespace

struct Fft::Plans
{
    explicit Plans (int n)
    {
        complexBuffer = korvane_fftw_alloc_complex ((size_t) n);
        realBuffer = korvane_fftw_alloc_real ((size_t) n);
        halfBuffer = korvane_fftw_alloc_complex ((size_t) n / 2 + 1);

        if (complexBuffer == nullptr || realBuffer == nullptr || halfBuffer == nullptr)
            throw std::bad_alloc();

        flags = FFTW_ESTIMATE | (reproducible.load() ? FFTW_NO_SIMD : 0u);

        const std::lock_guard<std::mutex> guard (plannerLock());
        forwardRealPlan = korvane_fftw_plan_dft_r2c_1d (n, realBuffer, halfBuffer, flags);
        inverseRealPlan = korvane_fftw_plan_dft_c2r_1d (n, halfBuffer, realBuffer, flags);
    }

    /** The complex transforms, planned when first used (most users need only the real ones). */
    void planComplex (int n)
    {
        if (forwardComplex != nullptr)
            return;

        const std::lock_guard<std::mutex> guard (plannerLock());
        forwardComplex = korvane_fftw_plan_dft_1d (n, complexBuffer, complexBuffer, FFTW_FORWARD, flags);
        inverseComplex = korvane_fftw_plan_dft_1d (n, complexBuffer, complexBuffer, FFTW_BACKWARD, flags);
    }

    ~Plans()
    {
        {
            const std::lock_guard<std::mutex> guard (plannerLock());
            if (forwardComplex != nullptr)
            {
                korvane_fftw_destroy_plan (forwardComplex);
                korvane_fftw_destroy_plan (inverseComplex);
            }

            korvane_fftw_destroy_plan (forwardRealPlan);
            korvane_fftw_destroy_plan (inverseRealPlan);
        }

        korvane_fftw_free (complexBuffer);
        korvane_fftw_free (realBuffer);
        korvane_fftw_free (halfBuffer);
    }

    unsigned flags = FFTW_ESTIMATE;
    fftw_complex* complexBuffer = nullptr;
    double* realBuffer = nullptr;
    fftw_complex* halfBuffer = nullptr;
    korvane_fftw_plan forwardComplex = nullptr;
    korvane_fftw_plan inverseComplex = nullptr;
    korvane_fftw_plan forwardRealPlan = nullptr;
    korvane_fftw_plan inverseRealPlan = nullptr;
};

int nextPowerOfTwo (int n)
{
    int p = 1;

    while (p < n)
        p *= 2;

    return p;
}

void Fft::setReproducible (bool shouldBeReproducible)
{
    reproducible = shouldBeReproducible;
}

Fft::Fft (int sizeToUse)
    : size (sizeToUse)
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two >= 2");

    plans = new Plans (size);
}

Fft::~Fft()
{
    delete plans;
}

void Fft::forward (ComplexVector& data) const
{
    if ((int) data.size() != size)
        throw std::invalid_argument ("FFT buffer has the wrong size");

    plans->planComplex (size);
    std::memcpy (plans->complexBuffer, data.data(), sizeof (fftw_complex) * (size_t) size);
    korvane_fftw_execute (plans->forwardComplex);
    const auto* result = reinterpret_cast<const std::complex<double>*> (plans->complexBuffer);
    std::copy (result, result + size, data.begin());
}

void Fft::inverse (ComplexVector& data) const
{
    if ((int) data.size() != size)
        throw std::invalid_argument ("FFT buffer has the wrong size");

    plans->planComplex (size);
    std::memcpy (plans->complexBuffer, data.data(), sizeof (fftw_complex) * (size_t) size);
    korvane_fftw_execute (plans->inverseComplex);
    const double scale = 1.0 / size;
    const auto* result = reinterpret_cast<const std::complex<double>*> (plans->complexBuffer);

    for (int i = 0; i < size; ++i)
        data[(size_t) i] = result[i] * scale;
}

ComplexVector Fft::forwardRealHalf (const double* signal, int length) const
{
    const int n = std::min (std::max (length, 0), size);
    std::memcpy (plans->realBuffer, signal, sizeof (double) * (size_t) n);
    std::memset (plans->realBuffer + n, 0, sizeof (double) * (size_t) (size - n));
    korvane_fftw_execute (plans->forwardRealPlan);
    const auto* result = reinterpret_cast<const std::complex<double>*> (plans->halfBuffer);
    return ComplexVector (result, result + size / 2 + 1);
}

ComplexVector Fft::forwardReal (const std::vector<double>& signal) const
{
    auto spectrum = forwardRealHalf (signal.data(), (int) signal.size());
    spectrum.resize ((size_t) size);

    for (int k = 1; k < size / 2; ++k)
        spectrum[(size_t) (size - k)] = std::conj (spectrum[(size_t) k]);

    return spectrum;
}

std::vector<double> Fft::inverseReal (const ComplexVector& spectrum) const
{
    if ((int) spectrum.size() < size / 2 + 1)
        throw std::invalid_argument ("FFT buffer has the wrong size");

    std::memcpy (plans->halfBuffer, spectrum.data(), sizeof (fftw_complex) * (size_t) (size / 2 + 1));
    korvane_fftw_execute (plans->inverseRealPlan);
    const double scale = 1.0 / size;
    std::vector<double> out ((size_t) size);

    for (int i = 0; i < size; ++i)
        out[(size_t) i] = plans->realBuffer[i] * scale;

    return out;
}

ComplexVector Fft::minimumPhaseHalf (const std::vector<double>& logMagnitude, double delaySamples) const
{
    const int half = size / 2;

    if ((int) logMagnitude.size() != half + 1)
        throw std::invalid_argument ("log magnitude needs size / 2 + 1 bins");

    // The real cepstrum of the (real, even) log magnitude ...
    for (int k = 0; k <= half; ++k)
    {
        plans->halfBuffer[k][0] = logMagnitude[(size_t) k];
        plans->halfBuffer[k][1] = 0.0;
    }

    korvane_fftw_execute (plans->inverseRealPlan);

    // ... folded onto positive quefrencies: the causal part of the log spectrum is that of the
    // minimum-phase system with the same magnitude.
    const double scale = 1.0 / size;
    double* cepstrum = plans->realBuffer;
    cepstrum[0] *= scale;

    for (int n = 1; n < half; ++n)
        cepstrum[n] *= 2.0 * scale;

    cepstrum[half] *= scale;

    for (int n = half + 1; n < size; ++n)
        cepstrum[n] = 0.0;

    korvane_fftw_execute (plans->forwardRealPlan);

    ComplexVector spectrum ((size_t) half + 1);
    const double phaseStep = -2.0 * pi * delaySamples / size;

    for (int k = 0; k <= half; ++k)
    {
        // exp (a + j b), without std::exp's checks for infinities (the cepstrum is finite).
        const double magnitude = std::exp (plans->halfBuffer[k][0]);
        const double phase = plans->halfBuffer[k][1] + phaseStep * k;
        spectrum[(size_t) k] = { magnitude * std::cos (phase), magnitude * std::sin (phase) };
    }

    return spectrum;
}

ComplexVector Fft::minimumPhaseFromLogMagnitude (const std::vector<double>& logMagnitude) const
{
    auto spectrum = minimumPhaseHalf (logMagnitude);
    spectrum.resize ((size_t) size);

    for (int k = 1; k < size / 2; ++k)
        spectrum[(size_t) (size - k)] = std::conj (spectrum[(size_t) k]);

    return spectrum;
}

} // namespace korvane
