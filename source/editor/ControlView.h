#pragma once

#include "ControlViewListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

/** The strip along the bottom of the speaker diagram: the skin switch with its "Mode" caption, an
    information button and a help button. The skin switch flips the "isDark" property of the plug-in
    instance's "ConfigState" tree and always shows the picture of the current skin; the two buttons only tell
    the listeners.

    Laid out in design units of a strip 377 units wide, scaled to the view's width.
    Threading: message thread only.
*/
class ControlView final : public juce::Component, public juce::ValueTree::Listener
{
public:
    /** settings is a copy that refers to the shared "ConfigState" tree. The value tree state is accepted for
        symmetry with the other views; none of the strip's controls uses it.
    */
    ControlView (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree settings);
    ~ControlView() override;

    void addListener (ControlViewListener* listener);
    void removeListener (ControlViewListener* listener);

    void resized() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::Label& getModeLabel() noexcept { return modeLabel; }
    juce::ImageButton& getSkinSwitch() noexcept { return skinSwitch; }
    juce::ImageButton& getInfoButton() noexcept { return infoButton; }
    juce::ImageButton& getHelpButton() noexcept { return helpButton; }

    /** Width of the strip in design units. */
    static constexpr double designWidth = 377.0;

private:
    void toggleSkin();
    void updateSkinSwitch();

    juce::ValueTree settings;
    juce::Label modeLabel;
    juce::ImageButton skinSwitch;
    juce::ImageButton infoButton;
    juce::ImageButton helpButton;
    juce::Image lightActiveImage;
    juce::Image darkActiveImage;
    juce::ListenerList<ControlViewListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlView)
};

} // namespace korvane
