#pragma once

namespace korvane
{

/** How the binaural engines partition their responses for one preparation, chosen from the block size and
    the response's length at the host rate.

    Uniform partitioning costs one partition per response block in every callback, which is cheapest when
    the host's blocks are long compared with the response. With short blocks, a head of uniform partitions
    plus one long-partition tail (JUCE's non-uniform mode, still zero latency) is far cheaper on average, but
    each engine computes its whole tail in the callback in which its tail partition fills. The binaural
    processor therefore staggers the engines' tail phases so that those callbacks differ (see
    getTailPhaseOffset).
*/
class ConvolutionPartitioning
{
public:
    /** The head size in samples for JUCE's non-uniform mode, or 0 for uniform partitioning. */
    static int chooseHeadSize (double sampleRate, int blockSize, int responseLengthAtHostRate);

    /** Samples of silence to run through engine index (of numEngines) after it has loaded, so that its tail
        partition fills in a different callback from the other engines'.
    */
    static int getTailPhaseOffset (int headSize, int engineIndex, int numEngines);
};

} // namespace korvane
