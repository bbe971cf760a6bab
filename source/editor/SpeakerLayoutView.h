#pragma once

#include "services/ISpeakerActivityProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane
{

class IProcessorStateProvider;
class ISpeakerActivityController;

/** The speaker diagram: one SpeakerUI per loudspeaker of the layout that "Channel Config" selects, placed
    around the listener at the speaker's catalogue position. The grid, rings and headphone symbol under the
    icons belong to the background picture; this view draws nothing but its icons.

    The view is 480 design units high at any size; the listener sits on its vertical centre line, 38 units
    above its horizontal centre line, and an icon is 71 x 50 units.

    Threading: everything runs on the message thread except parameterChanged, which arrives on whichever thread
    changed "Channel Config" and only asks for a rebuild on the message thread (see MessageThreadNotifier).
    The parameter interface and the activity state must outlive the view.
*/
class SpeakerLayoutView final :
    public juce::Component,
    public juce::AudioProcessorValueTreeState::Listener,
    public ISpeakerActivityProvider::Listener
{
public:
    SpeakerLayoutView (IProcessorStateProvider& parameters, ISpeakerActivityController& activity);
    ~SpeakerLayoutView() override;

    void resized() override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void speakerActivityChanged (SpeakerLayoutID layoutId) override;

    /** Height of the view in design units. */
    static constexpr float designHeight = 480.0f;

private:
    void rebuildSpeakerIcons();

    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutView)
};

} // namespace korvane
