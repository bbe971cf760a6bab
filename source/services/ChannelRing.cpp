#include "ChannelRing.h"

namespace korvane
{

ChannelRing::ChannelRing (int size)
    : buffer (1, juce::jmax (1, size))
    , fifo (juce::jmax (1, size))
{
    buffer.clear();
}

void ChannelRing::setSize (int size)
{
    const auto newSize = juce::jmax (1, size);
    fifo.setTotalSize (newSize);
    buffer.setSize (1, newSize);
    buffer.clear();
}

void ChannelRing::write (const float* samples, int numSamples) noexcept
{
    const auto scope = fifo.write (numSamples);

    if (scope.blockSize1 > 0)
        buffer.copyFrom (0, scope.startIndex1, samples, scope.blockSize1);

    if (scope.blockSize2 > 0)
        buffer.copyFrom (0, scope.startIndex2, samples + scope.blockSize1, scope.blockSize2);
}

int ChannelRing::read (float* destination, int maxSamples) noexcept
{
    const auto scope = fifo.read (maxSamples);

    if (scope.blockSize1 > 0)
        juce::FloatVectorOperations::copy (destination, buffer.getReadPointer (0, scope.startIndex1), scope.blockSize1);

    if (scope.blockSize2 > 0)
        juce::FloatVectorOperations::copy (destination + scope.blockSize1,
                                           buffer.getReadPointer (0, scope.startIndex2),
                                           scope.blockSize2);

    return scope.blockSize1 + scope.blockSize2;
}

} // namespace korvane
