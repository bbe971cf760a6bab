#pragma once

#include "MatrixConvolver.h"
#include "ResponseCache.h"
#include "ResponseSet.h"
#include "SpeakerLayout.h"

#include <memory>
#include <vector>

namespace korvane
{

/** Renders the loudspeaker feeds of one layout to binaural stereo: feed i is convolved with speaker i's
    left-ear and right-ear responses (at the host's rate, from the ResponseCache), and the results are summed
    into the left and right outputs. No further gain, normalisation or division by the number of speakers;
    no latency.

    One instance serves one layout at one sample rate for its whole life. The work is done by one
    MatrixConvolver for all speakers and both ears, cut by the PartitionPlan chosen for the response length,
    the largest host block and the number of speakers.

    Threading: construct and destroy off the audio thread (resampling and FFT planning happen there).
    process and reset run on the audio thread, never at the same time; they neither allocate nor lock.
*/
class BinauralProcessor
{
public:
    /** Builds the renderer with the embedded responses, or with a set made for that layout and rate; throws
        std::runtime_error "Invalid SpeakerLayoutID is specified." for a layout outside the catalogue's 0 to 41, or
        another std::runtime_error for a set of another layout, rate or length, std::bad_alloc if out of memory.
    */
    BinauralProcessor (SpeakerLayoutID layoutId,
                       double sampleRate,
                       int maximumBlockSize,
                       std::shared_ptr<const ResponseSet> responseSet = nullptr);
    ~BinauralProcessor();

    /** Renders numSamples of the speakers' feeds (inputs[i] is speaker i's, in the layout's channel order; null
        for a silent feed) into left and right, which may be the buffers of inputs 0 and 1.
    */
    void process (const float* const* inputs, float* left, float* right, int numSamples) noexcept;

    /** Forgets the signal so far: silence in gives silence out at once. */
    void reset() noexcept;

    SpeakerLayoutID getLayoutId() const noexcept { return layoutId; }
    int getNumSpeakers() const noexcept { return numSpeakers; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The responses' length at this rate: how long the render rings on after its input stops. */
    int getResponseLength() const noexcept { return responseLength; }

    const MatrixConvolver& getEngine() const noexcept { return *engine; }

    /** The partitions chosen for a layout of numSpeakers speakers at that rate and largest block. */
    static PartitionPlan choosePlan (int numSpeakers, double sampleRate, int maximumBlockSize);

private:
    const SpeakerLayoutID layoutId;
    const double sampleRate;
    int numSpeakers = 0;
    int responseLength = 0;
    std::vector<std::shared_ptr<const RenderedResponse>> responses;
    std::vector<const float*> inputPointers;
    std::vector<float> silence;
    std::unique_ptr<MatrixConvolver> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralProcessor)
};

} // namespace korvane
