#include "FftPlans.h"

#include "AlignedBuffer.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

/*  FFTW's single-precision interface under the names of our private copy (korvane_fftwf_plan_dft_r2c_1d and so
    on, cmake/PrivateFftw.cmake): the header's own declarations, made again with another prefix.
*/
#define KORVANE_PRIVATE_FFTW(name) FFTW_CONCAT (korvane_fftwf_, name)

extern "C"
{
    FFTW_DEFINE_API (KORVANE_PRIVATE_FFTW, float, fftwf_complex)
}

namespace korvane
{
/** The cached plans, destroyed (under the lock) with FFTW's planner when the process ends or the bundle is
    unloaded. */
struct FftPlans::PlanCache
{
    std::mutex lock;
    std::map<int, FftPlans::Transform> transforms;
    FftPlans::Rigour rigour = FftPlans::Rigour::estimate;

    ~PlanCache()
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto& entry : transforms)
            entry.second.destroy();

        // FFTW's planner keeps its own memory until a cleanup; the copy is ours alone, and a bundle that the host
        // unloads must not leave it behind.
        korvane_fftwf_cleanup();
    }
};

FftPlans::PlanCache& FftPlans::getCache()
{
    static PlanCache cache;
    return cache;
}

void FftPlans::Transform::forward (float* input, float* spectrum) const noexcept
{
    korvane_fftwf_execute_dft_r2c (forwardPlan, input, reinterpret_cast<fftwf_complex*> (spectrum));
}

void FftPlans::Transform::inverse (float* spectrum, float* output) const noexcept
{
    korvane_fftwf_execute_dft_c2r (inversePlan, reinterpret_cast<fftwf_complex*> (spectrum), output);
}

void FftPlans::Transform::destroy() noexcept
{
    if (forwardPlan != nullptr)
        korvane_fftwf_destroy_plan (forwardPlan);

    if (inversePlan != nullptr)
        korvane_fftwf_destroy_plan (inversePlan);

    forwardPlan = nullptr;
    inversePlan = nullptr;
}

FftPlans::Transform FftPlans::get (int size)
{
    if (size < 2 || size % 2 != 0)
        throw std::invalid_argument ("FFT sizes must be even and at least 2");

    auto& cache = getCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    const auto found = cache.transforms.find (size);

    if (found != cache.transforms.end())
        return found->second;

    // The planning arrays have the alignment of every array the plans will later be executed on.
    const auto numBins = (std::size_t) size / 2 + 1;
    AlignedBuffer samples ((std::size_t) size);
    AlignedBuffer spectrum (2 * numBins);
    const auto flags = (cache.rigour == Rigour::measure ? FFTW_MEASURE : FFTW_ESTIMATE);
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (spectrum.data());

    Transform transform;
    transform.size = size;
    transform.forwardPlan = korvane_fftwf_plan_dft_r2c_1d (size, samples.data(), complexSpectrum, flags);
    transform.inversePlan = korvane_fftwf_plan_dft_c2r_1d (size, complexSpectrum, samples.data(), flags);

    if (transform.forwardPlan == nullptr || transform.inversePlan == nullptr)
    {
        transform.destroy();
        throw std::bad_alloc();
    }

    cache.transforms.emplace (size, transform);
    return transform;
}

void FftPlans::setRigour (Rigour rigour)
{
    auto& cache = getCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    cache.rigour = rigour;
}

} // namespace korvane
