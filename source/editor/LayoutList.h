#pragma once

#include "LayoutListLookAndFeel.h"
#include "rendering/Edition.h"
#include "rendering/SpeakerLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane
{

class IAudioStateProvider;
class IProcessorStateController;
class MessageThreadNotifier;

/** The drop-down box of the input panel with which the user picks the speaker layout: it offers every layout of
    the edition that fits into the host's current input bus (item ID = layout ID + 1), shows the layout that
    "Channel Config" selects (ticked in the pop-up, which opens scrolled to it), and writes the user's pick into
    "Channel Config". A list of more than groupingThreshold layouts is grouped under section headings (getGroup),
    in the order of the groups, each group in the edition's order; a shorter one is a plain list in that order.
    Its texts scale with the editor (setScale, LayoutListLookAndFeel).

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
    LayoutList (IProcessorStateController& parameters,
                IAudioStateProvider& audioState,
                const Edition& edition = Edition::lite());
    ~LayoutList() override;

    void resized() override;

    /** The editor's width over the skin picture's, by which the box's and the pop-up's texts are scaled. */
    void setScale (float scale);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }

    /** The section heading a layout is listed under: "LFE" (only low-frequency speakers), "Cube" (the cube
        layouts), "Immersive / 22.2" (more than 16 speakers), "With height" (a height figure in its name, e.g.
        "7.1.4ch"), otherwise "Stereo & surround". getGroups lists them in their order in the list.
    */
    static juce::String getGroup (const SpeakerLayout& layout);
    static const juce::StringArray& getGroups();

    /** A longer list than this is grouped under headings. */
    static constexpr int groupingThreshold = 8;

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
    const Edition& edition;
    LayoutListLookAndFeel comboLookAndFeel;

    // Brings "Channel Config" changes from any thread to the message thread.
    std::unique_ptr<MessageThreadNotifier> selectionRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutList)
};

} // namespace korvane
