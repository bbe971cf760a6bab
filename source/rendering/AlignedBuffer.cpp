#include "AlignedBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace korvane
{

AlignedBuffer::AlignedBuffer (std::size_t numFloats)
    : numElements (numFloats)
{
    allocatedBytes = roundUp (numFloats == 0 ? 1 : numFloats) * sizeof (float);
    auto* block = static_cast<float*> (std::aligned_alloc (alignment, allocatedBytes));

    if (block == nullptr)
        throw std::bad_alloc();

    std::memset (block, 0, allocatedBytes);
    storage.reset (block);
}

std::size_t AlignedBuffer::roundUp (std::size_t numFloats) noexcept
{
    constexpr auto floatsPerLine = alignment / sizeof (float);
    return (numFloats + floatsPerLine - 1) / floatsPerLine * floatsPerLine;
}

void AlignedBuffer::Release::operator() (float* block) const noexcept
{
    std::free (block);
}

} // namespace korvane
