#pragma once

#include <cstddef>
#include <memory>

namespace korvane
{

/** A zero-initialised block of floats whose start is aligned to 64 bytes (a cache line, and what the vector
    kernels and FFTW's SIMD codelets want), allocated once and never resized.

    Threading: construction allocates and belongs off the audio thread; the data may then be used on any one
    thread at a time.
*/
class AlignedBuffer
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedBuffer() = default;

    /** Allocates numFloats floats (rounded up to whole cache lines), all zero; throws std::bad_alloc. */
    explicit AlignedBuffer (std::size_t numFloats);

    float* data() noexcept { return storage.get(); }
    const float* data() const noexcept { return storage.get(); }

    /** The number of floats asked for. */
    std::size_t size() const noexcept { return numElements; }

    /** The bytes actually allocated. */
    std::size_t getAllocatedBytes() const noexcept { return allocatedBytes; }

    /** The number of floats that occupy whole cache lines and hold at least numFloats. */
    static std::size_t roundUp (std::size_t numFloats) noexcept;

private:
    struct Release
    {
        void operator() (float* block) const noexcept;
    };

    std::unique_ptr<float, Release> storage;
    std::size_t numElements = 0;
    std::size_t allocatedBytes = 0;
};

} // namespace korvane
