#pragma once

#include "IMainProcessor.h"
#include "MainProcessorGraph.h"
#include "rendering/SpeakerLayout.h"

#include <memory>

namespace korvane
{

class SpeakerActivityManager;

/** The rendering chain for one speaker layout: silences input channels the layout does not use, applies each
    speaker's on/off fade, feeds the master gain and the "Tarn On" switch into the graph and runs it.

    Threading: constructed, prepared and destroyed on the message thread (or the host's preparation thread),
    never while processBlock runs; processBlock on the audio thread, without allocating or locking.
*/
class MainProcessor final : public IMainProcessor
{
public:
    MainProcessor (juce::AudioProcessor& hostProcessor,
                   SpeakerActivityManager* speakerActivityManager,
                   const BusesLayout& busesLayout,
                   SpeakerLayoutID layoutId);
    ~MainProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using IMainProcessor::processBlock;
    void reset() override;

    bool settleEngines() override;

    /** The linear gain for a "Master Gain" value: silent at the bottom of the range, at most 2.0. */
    static float gainForDecibels (float decibels) noexcept;

    const MainProcessorGraph& getGraph() const noexcept { return *graph; }

private:
    std::unique_ptr<MainProcessorGraph>
        buildGraph (double sampleRate, int maximumBlockSize, int numInputs, int numOutputs) const;

    juce::AudioProcessor& hostProcessor;
    SpeakerActivityManager* speakerActivityManager = nullptr;
    std::unique_ptr<MainProcessorGraph> graph;
    juce::AudioParameterFloat* masterGainParameter = nullptr;
    juce::AudioParameterBool* tarnOnParameter = nullptr;
    SpeakerLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainProcessor)
};

} // namespace korvane
