#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane
{

class IProcessorStateController;
class IAudioStateProvider;
class MessageThreadTask;

/** Keeps the layout choice within the host's input bus, in one direction only: when the selected layout has
    more loudspeakers than the main input bus has channels, "Channel Config" goes back to "Stereo". It never
    changes the bus layout and never selects any other layout.

    Threading: the check runs on the message thread: after a bus-layout change (asynchronous change message)
    and shortly after a change of "Channel Config", whose listener, called on whichever thread changed it (the
    audio thread for a host's in-process change), only raises a flag.
*/
class SpeakerLayoutConstrainer final : public juce::ChangeListener, public juce::AudioProcessorValueTreeState::Listener
{
public:
    SpeakerLayoutConstrainer (IAudioStateProvider& audioState, IProcessorStateController& apvtsManager);
    ~SpeakerLayoutConstrainer() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    void enforceConstraint();

    IAudioStateProvider& audioState;
    IProcessorStateController& apvtsManager;
    std::unique_ptr<MessageThreadTask> choiceChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutConstrainer)
};

} // namespace korvane
