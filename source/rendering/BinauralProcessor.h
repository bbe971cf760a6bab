#pragma once

#include "OnOffCrossfade.h"
#include "SpeakerLayout.h"
#include "core/ProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace korvane
{

/** Renders the loudspeaker feeds of one layout to binaural stereo: input channel i is convolved with speaker
    i's left-ear and right-ear responses, and the results are summed into the left and right outputs. A
    bypass switch crossfades over 50 ms between that render and the unprocessed first two input channels
    (fully bypassed, the output is those channels exactly, without delay).

    One instance serves one layout for its whole life.
    Threading: prepareToPlay, releaseResources, reset and settleEngines run on the thread that prepares the
    rendering chain, never during processBlock. processBlock and setBypassed run on the audio thread; they
    neither allocate nor lock.
*/
class BinauralProcessor final : public ProcessorBase
{
public:
    explicit BinauralProcessor (SpeakerLayoutID layoutId);
    ~BinauralProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;
    void reset() override;

    /** True selects the dry signal, false the binaural render; a change crossfades over 50 ms. [audio thread] */
    void setBypassed (bool shouldBeBypassed) noexcept;

    /** Starts in that state without a crossfade, e.g. a new chain built while the rendering is off.
        [while not processing]
    */
    void setBypassedImmediately (bool shouldBeBypassed) noexcept;

    /** [preparing thread, while no audio thread uses this processor] Runs one block of silence through the
        engines, so that they install the responses they load in the background. Returns true once every
        engine renders its own response (its crossfade from the placeholder response finished) and the
        engines' partition phases have been staggered; until then, rendering would still use placeholders.
    */
    bool settleEngines();

    /** The partitioning chosen at the last preparation: JUCE's non-uniform head size, 0 for uniform. */
    int getHeadSize() const noexcept { return headSize; }

    int getNumEngines() const noexcept { return (int) engines.size(); }

private:
    void runSilence (juce::dsp::Convolution& engine, int numSamples);

    std::vector<std::unique_ptr<juce::dsp::Convolution>> engines;
    OnOffCrossfade crossfade;
    std::atomic<bool> bypassed{ false };
    juce::AudioBuffer<float> monoScratch;
    juce::AudioBuffer<float> stereoBuffer;
    juce::AudioBuffer<float> dryBuffer;
    const SpeakerLayoutID layoutId;

    double preparedSampleRate = 0.0;
    int headSize = 0;
    int samplesSinceLoaded = -1;
    bool settled = false;
    juce::AudioBuffer<float> silence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralProcessor)
};

} // namespace korvane
