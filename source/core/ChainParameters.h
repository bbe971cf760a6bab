#pragma once

#include "rendering/Edition.h"
#include "rendering/HeadOrientation.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

/** Typed, lock-free reads of the parameters for the rendering chain: "Tarn On" as a switch, "Master Gain" in
    decibels, "Channel Config" as the SpeakerLayoutID it selects (through the edition's list of offered layouts,
    the one place where a choice becomes a layout) and the full edition's "Yaw", "Pitch" and "Roll" as a
    HeadOrientation.

    The parameter objects are found once, by position and ID, in the processor's parameter list.
    Threading: any thread, the audio thread included; the reads are atomic loads.
*/
class ChainParameters
{
public:
    explicit ChainParameters (juce::AudioProcessor& processor, const Edition& edition = Edition::lite());

    bool isTarnOn() const noexcept;
    float getMasterGainDb() const noexcept;
    SpeakerLayoutID getLayoutId() const noexcept;

    /** The head's orientation that "Yaw", "Pitch" and "Roll" set (straight ahead in the Lite edition, which has
        none of them). A head tracker's orientation composes with it: see services/HeadTracker.
    */
    HeadOrientation getHeadOrientation() const noexcept;

private:
    const Edition& edition;
    juce::AudioParameterBool* tarnOn = nullptr;
    juce::AudioParameterFloat* masterGain = nullptr;
    juce::AudioParameterChoice* channelConfig = nullptr;
    juce::AudioParameterFloat* yaw = nullptr;
    juce::AudioParameterFloat* pitch = nullptr;
    juce::AudioParameterFloat* roll = nullptr;
};

} // namespace korvane
