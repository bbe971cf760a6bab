#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane
{

class IAudioStateProvider;
class IProcessorStateController;
class MessageThreadNotifier;

/** The drop-down box of the input panel with which the user picks the speaker layout: it offers every
    catalogue layout that fits into the host's current input bus (item ID = layout ID + 1), shows the layout
    that "Channel Config" selects, and writes the user's pick into "Channel Config" by name.

    Threading: everything runs on the message thread except parameterChanged, which arrives on whichever thread
    changed "Channel Config" and only asks for the selection to be updated on the message thread (see
    MessageThreadNotifier). The parameter interface and the audio state must outlive the list.
*/
class LayoutList final :
    public juce::Component,
    public juce::ChangeListener,
    public juce::AudioProcessorValueTreeState::Listener
{
public:
    LayoutList (IProcessorStateController& parameters, IAudioStateProvider& audioState);
    ~LayoutList() override;

    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }

    /** The colours of the drop-down and its pop-up menu. */
    static const juce::Colour boxColour;
    static const juce::Colour highlightedTextColour;

private:
    void rebuildItems();
    void selectCurrentLayout();
    void onComboBoxChanged();

    juce::ComboBox comboBox;
    IProcessorStateController* parameters;
    IAudioStateProvider* audioState;
    juce::LookAndFeel_V4 comboLookAndFeel;

    // Brings "Channel Config" changes from any thread to the message thread.
    std::unique_ptr<MessageThreadNotifier> selectionRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutList)
};

} // namespace korvane
