#include "ConvolutionPartitioning.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace korvane
{

int ConvolutionPartitioning::chooseHeadSize (double, int blockSize, int responseLengthAtHostRate)
{
    const auto block = juce::nextPowerOfTwo (juce::jmax (1, blockSize));

    // With blocks of a 64th of the response or more, uniform partitioning is the cheaper (measured with
    // benchmarks/: 48 kHz / 128, 96 kHz / 512, 192 kHz / 512).
    if (block * 64 >= responseLengthAtHostRate)
        return 0;

    // The head costs about 2H/3B bins per sample, the tail about L/H: the balance lies near sqrt(1.5 L B).
    // Each engine computes its whole tail in one callback, and that callback's cost grows with the tail's
    // FFT size, so the head size is the power of two at or below the balance. It spans at least four blocks,
    // so that four staggered tails fall in different callbacks.
    const auto balanced = std::sqrt (1.5 * (double) responseLengthAtHostRate * (double) block);
    const auto headSize = juce::nextPowerOfTwo ((int) std::floor (balanced) + 1) / 2;
    return juce::jlimit (4 * block, juce::jmax (4 * block, responseLengthAtHostRate / 2), headSize);
}

int ConvolutionPartitioning::getTailPhaseOffset (int headSize, int engineIndex, int numEngines)
{
    if (headSize <= 0 || numEngines <= 0)
        return 0;

    return (int) (((juce::int64) headSize * (engineIndex % numEngines)) / numEngines);
}

} // namespace korvane
