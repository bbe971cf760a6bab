#pragma once

#include "rendering/Edition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace korvane
{

class IProcessorStateController;
class IAudioStateProvider;
class MessageThreadTask;

/** Keeps the layout choice within the host's input bus: when the selected layout has more loudspeakers than the
    main input bus has channels, "Channel Config" goes back to "Stereo". It never changes the bus layout.

    In an edition that follows the track (the full one), a new bus whose speaker arrangement names a layout (a
    5.1 or 7.1.4 track) selects that layout, unless the user has chosen another layout since the last such
    selection and that layout fits the new bus.

    Threading: the check runs on the message thread: after a bus-layout change (asynchronous change message)
    and shortly after a change of "Channel Config", whose listener, called on whichever thread changed it (the
    audio thread for a host's in-process change), only raises a flag.
*/
class SpeakerLayoutConstrainer final : public juce::ChangeListener, public juce::AudioProcessorValueTreeState::Listener
{
public:
    SpeakerLayoutConstrainer (IAudioStateProvider& audioState,
                              IProcessorStateController& apvtsManager,
                              const Edition& edition = Edition::lite());
    ~SpeakerLayoutConstrainer() override;

    /** A restored state chose the layout: it is the user's choice, which a later bus only changes if it does not
        fit. [any thread]
    */
    void choiceRestored() noexcept { followingTheTrack = false; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    void choiceChanged();
    void noteUsersChoice();
    void enforceConstraint();
    bool fitsTheBus (SpeakerLayoutID layoutId) const;
    void select (SpeakerLayoutID layoutId);

    IAudioStateProvider& audioState;
    IProcessorStateController& apvtsManager;
    const Edition& edition;
    std::unique_ptr<MessageThreadTask> choiceChanges;
    std::atomic<bool> followingTheTrack{ true };
    SpeakerLayoutID lastSelected = -1;
    SpeakerLayoutID usersChoice = -1; // the full edition's last choice by the user or a state, until it is replaced

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutConstrainer)
};

} // namespace korvane
