#pragma once

#include "rendering/ResponseSet.h"
#include "rendering/SpeakerLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace korvane
{

/** What a rendering chain is built for: one layout, one sample rate, host blocks of up to a number of samples,
    the host's input bus (which channel feeds which loudspeaker), and the responses: the embedded ones, or a set
    made for the listener (a SOFA file, a headphone EQ) for that layout and rate.
*/
struct ChainSettings
{
    SpeakerLayoutID layoutId = -1;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    juce::AudioChannelSet inputBus = juce::AudioChannelSet::stereo();
    std::shared_ptr<const ResponseSet> responses = nullptr; // null: the embedded responses

    bool isValid() const noexcept { return layoutId >= 0 && sampleRate > 0.0 && maximumBlockSize > 0; }

    bool operator== (const ChainSettings& other) const noexcept
    {
        return layoutId == other.layoutId && sampleRate == other.sampleRate
            && maximumBlockSize == other.maximumBlockSize && inputBus == other.inputBus && responses == other.responses;
    }

    bool operator!= (const ChainSettings& other) const noexcept { return ! operator== (other); }
};

/** A rendering chain for one speaker layout, as a factory produces it: it renders the loudspeaker feeds of a
    block (the channels of the host's input bus) to the two ears on channels 0 and 1.

    Threading: built and destroyed off the audio thread; process and reset on the audio thread (or while no
    audio is processed), never at the same time; neither allocates nor locks.
*/
class IMainProcessor
{
public:
    virtual ~IMainProcessor() = default;

    /** Renders the block in place; the buffer has at least two channels. */
    virtual void process (juce::AudioBuffer<float>& buffer) noexcept = 0;

    /** Forgets the signal so far and moves every fade to its end. */
    virtual void reset() noexcept {}

    virtual const ChainSettings& getSettings() const noexcept = 0;

    /** How long the chain rings on after its input stops, in samples. */
    virtual int getTailSamples() const noexcept { return 0; }
};

} // namespace korvane
