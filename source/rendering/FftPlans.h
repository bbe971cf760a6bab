#pragma once

/** A plan of the engine's private copy of FFTW (cmake/PrivateFftw.cmake: FFTW's symbols renamed korvane_fftwf_...). */
struct korvane_fftwf_plan_s;

namespace korvane
{

/** The process-wide cache of FFTW plans for real transforms: one forward (real to complex) and one inverse
    (complex to real) plan per transform size, made once on first request and kept until the process ends.

    Every plan is made out of place on 64-byte aligned arrays, and is executed through FFTW's new-array
    interface on other arrays of that alignment (AlignedBuffer gives it), so that every engine of the process
    shares the same plans and the same rounding. A transform is unnormalised: inverse (forward (x)) is size * x.

    The plans come from a private copy of FFTW linked into our code under other symbol names: no other code in
    the host's process can reach it, so another FFTW user's fftwf_cleanup() cannot free our plans and the wisdom
    it imports or makes cannot change them (nor the bits of a render).

    Threading: get plans under one process-wide mutex, the only way into our copy's planner (which is not
    thread-safe); it may take a while (FFTW measures candidate algorithms the first time a size is asked for)
    and belongs off the audio thread. Executing a Transform is thread-safe and real-time safe.
*/
class FftPlans
{
public:
    /** One transform size's pair of plans; a plain handle, copied freely, valid until the process ends. */
    class Transform
    {
    public:
        int getSize() const noexcept { return size; }

        /** size real samples in, size / 2 + 1 interleaved complex bins (2 * (size / 2 + 1) floats) out; the
            input is left untouched. Both arrays 64-byte aligned and distinct.
        */
        void forward (float* input, float* spectrum) const noexcept;

        /** size / 2 + 1 interleaved complex bins in, size real samples out; the spectrum is overwritten.
            Both arrays 64-byte aligned and distinct.
        */
        void inverse (float* spectrum, float* output) const noexcept;

    private:
        friend class FftPlans;

        void destroy() noexcept;

        korvane_fftwf_plan_s* forwardPlan = nullptr;
        korvane_fftwf_plan_s* inversePlan = nullptr;
        int size = 0;
    };

    /** The plans for real transforms of size points (even, at least 2); throws std::invalid_argument for any
        other size and std::bad_alloc if FFTW cannot plan it.
    */
    static Transform get (int size);

    /** How hard FFTW searches for fast algorithms for sizes not planned yet. Measuring takes up to a second
        per large size the first time and picks the faster algorithms, which then differ from process to
        process (and so do the last bits of a render); estimating takes a millisecond or two and plans the
        same way in every process, so that a file rendered twice gives the same bytes, at a cost of up to a
        third more time in transforms of 1024 points and more. Estimating is the default.
    */
    enum class Rigour
    {
        estimate,
        measure
    };

    static void setRigour (Rigour rigour);

private:
    struct PlanCache;
    static PlanCache& getCache();
};

} // namespace korvane
