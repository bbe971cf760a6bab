#pragma once

#include "HeadTrackingWorker.h"
#include "IMainProcessor.h"
#include "rendering/BinauralProcessor.h"
#include "rendering/GainProcessor.h"
#include "rendering/OnOffCrossfade.h"

#include <array>
#include <memory>
#include <vector>

namespace korvane
{

class ChainParameters;
class SpeakerActivityManager;

/** The rendering chain for one speaker layout, as plain DSP objects called in order for every block. Each
    loudspeaker is fed by the host channel getSpeakerChannels picks for it, found when the chain is built.

    1. channels that feed no loudspeaker of the layout are silenced;
    2. the master gain ("Master Gain", ramped over 30 ms) is applied to the loudspeakers' feeds;
    3. each loudspeaker's on/off fade (100 ms, from the SpeakerActivityManager) is applied to its feed;
    4. the BinauralProcessor renders the feeds to the two ears, on channels 0 and 1; with head tracking (full
       edition) the change that the head's orientation makes to the early part of the responses is added
       (HeadTrackedConvolver, kept turned by the HeadTrackingWorker; nothing while the head is straight ahead).
       While the head rests the worker hands the chain an engine with the change folded in (EngineExchange): the
       chain runs it beside its own until its history is whole (the responses' length), crossfades to it over the
       convolver's crossfade (holding the convolver's sets meanwhile), swaps it in and rebases the convolver, which
       goes silent; an engine that the head has moved away from while it warmed up is given back unused;
    5. the on/off crossfade ("Tarn On", 50 ms) mixes that render with the dry pair as it was after 3: the host's
       first two channels (getDryChannels), each to its ear where it feeds a loudspeaker, else silence.

    A new chain starts in the state the parameters ask for: at the master gain, switched on or off, without a
    ramp, so that its first block is already the steady render.
    Threading: built and destroyed off the audio thread; process and reset on the audio thread; neither
    allocates nor locks.
*/
class MainProcessor final : public IMainProcessor
{
public:
    /** Throws std::runtime_error for a layout outside the catalogue, std::bad_alloc if out of memory. */
    MainProcessor (const ChainSettings& settings,
                   const ChainParameters& parameters,
                   SpeakerActivityManager* speakerActivityManager,
                   HeadTrackingWorker* headTracking = nullptr);
    ~MainProcessor() override;

    void process (juce::AudioBuffer<float>& buffer) noexcept override;
    void reset() noexcept override;
    const ChainSettings& getSettings() const noexcept override { return settings; }
    int getTailSamples() const noexcept override { return binaural->getResponseLength(); }

    const BinauralProcessor& getBinauralProcessor() const noexcept { return *binaural; }

    /** The head-tracked change of the early responses, or null without head tracking. */
    const HeadTrackedConvolver* getEarlyChange() const noexcept { return headTracking.convolver.get(); }

private:
    void processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void renderIncomingEngine (juce::AudioBuffer<float>& buffer, int numSamples, bool swapping) noexcept;

    const ChainSettings settings;
    const ChainParameters& parameters;
    SpeakerActivityManager* speakerActivityManager;

    GainProcessor gain;
    std::unique_ptr<BinauralProcessor> binaural;
    OnOffCrossfade crossfade;

    juce::AudioBuffer<float> dry;
    std::vector<int> speakerChannels; // the bus channel of each loudspeaker, -1 for none
    std::array<int, 2> dryChannels; // the bus channels "Tarn On" off plays to each ear, -1 for silence
    std::vector<bool> isFeed; // per bus channel: does it feed a loudspeaker?
    std::vector<const float*> feeds;
    const HeadTrackingWorker::Attachment headTracking; // shared with the worker, which offers sets and engines
    juce::AudioBuffer<float> earlyOutput;

    // An engine for a resting head on its way in (owned by the exchange until it is swapped in).
    BinauralProcessor* incoming = nullptr;
    std::uint32_t incomingBase = 0;
    int incomingWarmed = 0; // samples it has run
    int incomingFaded = 0; // samples of the crossfade to it so far
    std::uint64_t setsWhenTaken = 0;
    juce::AudioBuffer<float> incomingOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainProcessor)
};

} // namespace korvane
