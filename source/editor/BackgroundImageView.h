#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

/** The lowest view of the editor: the dark or light skin picture, chosen by the "isDark" property of the
    plug-in instance's "ConfigState" tree and stretched over the whole view. Everything static in the editor
    (panels, captions, meter slots, the slider track, the value boxes, the diagram's grid and rings) is part
    of the picture, whose pixel size is the coordinate space of the editor's layout.

    Threading: message thread only; the tree is changed and observed there.
*/
class BackgroundImageView final : public juce::Component, public juce::ValueTree::Listener
{
public:
    /** settings is held by reference: its owner, the processor, outlives the view. */
    explicit BackgroundImageView (juce::ValueTree& settings);
    ~BackgroundImageView() override;

    /** The skin pictures' pixel size (the same for both skins). */
    int getImageWidth() const noexcept;
    int getImageHeight() const noexcept;

    void paint (juce::Graphics& g) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

private:
    /** Index 0 the light skin, index 1 the dark skin. */
    juce::Image skins[2];
    juce::ValueTree& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImageView)
};

} // namespace korvane
