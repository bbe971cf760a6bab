#pragma once

#include "ISpeakerActivityController.h"
#include "rendering/Edition.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace korvane
{

/** Per-speaker on/off state of every layout the edition offers ("Stereo", "LFE", "LFE2ch" in the Lite), with the
    100 ms fade of each speaker, and its XML document for the plug-in state.

    The map and its vectors get their shape in the constructor and never change it, so element addresses stay
    valid and other threads read them without a lock.
    Threading: message thread for the controller operations, restoreFromXml, isSpeakerActive and listeners;
    audio thread for the mutable getSpeakerActivities and nextGainRamp; any thread for createXml.
*/
class SpeakerActivityManager final : public ISpeakerActivityController
{
public:
    explicit SpeakerActivityManager (const Edition& edition = Edition::lite());
    ~SpeakerActivityManager();

    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;
    bool isSpeakerActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const override;
    SpeakerActivityView<const SpeakerActivity> getSpeakerActivities (SpeakerLayoutID layoutId) const override;

    void soloSpeaker (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    void activateSpeaker (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    void toggleSpeakerSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) override;

    /** [audio thread] The layout's activities, for advancing their fades. */
    virtual SpeakerActivityView<SpeakerActivity> getSpeakerActivities (SpeakerLayoutID layoutId);

    /** [audio thread] Advances the speaker's fade by one block of numSamples and returns the gains at the
        block's start and end. A full swing takes 0.1 s whatever the block size.
    */
    virtual GainRamp nextGainRamp (SpeakerActivity& activity, double sampleRate, int numSamples);

    const Edition& getEdition() const noexcept { return edition; }

    /** Moves every speaker's fade to its end at once (1 for an active speaker, 0 for one switched off), so
        that a freshly prepared plug-in renders at full level from its first block. [while not processing]
    */
    void settleFades() noexcept;

    /** The "SPEAKER-ACTIVITY" document of every layout's flags. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Applies such a document's flags; anything it does not recognise is skipped. Calls no listener. */
    void restoreFromXml (const juce::XmlElement& element);

private:
    std::vector<SpeakerActivity>* findLayout (SpeakerLayoutID layoutId) const;
    void notifyListeners (SpeakerLayoutID layoutId);

    const Edition& edition;
    std::map<SpeakerLayoutID, std::unique_ptr<std::vector<SpeakerActivity>>> activities;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerActivityManager)
};

} // namespace korvane
