#pragma once

#include "rendering/Edition.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

/** The lowest view of the editor: the dark or light skin picture, chosen by the "isDark" property of the
    plug-in instance's "ConfigState" tree and stretched over the whole view. Everything static in the editor
    (panels, captions, meter slots, the slider track, the value boxes, the diagram's grid and rings) is part
    of the picture, whose pixel size is the coordinate space of the editor's layout.

    The pictures show the Lite edition. For the full edition the view draws over them, in picture pixels: the
    title without " Lite" (the background beside it copied over the word), a meter well across the input panel
    in place of its two-bar meter slot and scale (channelMeterWell, for the channel meter list), and a wider
    value box for the layout list (wideLayoutBox).

    Threading: message thread only; the tree is changed and observed there.
*/
class BackgroundImageView final : public juce::Component, public juce::ValueTree::Listener
{
public:
    /** settings is held by reference: its owner, the processor, outlives the view. */
    explicit BackgroundImageView (juce::ValueTree& settings, const Edition& edition = Edition::lite());
    ~BackgroundImageView() override;

    /** The skin pictures' pixel size (the same for both skins). */
    int getImageWidth() const noexcept;
    int getImageHeight() const noexcept;

    void paint (juce::Graphics& g) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** The full edition's meter well and layout box, in picture pixels. */
    static const juce::Rectangle<float> channelMeterWell;
    static const juce::Rectangle<float> wideLayoutBox;

private:
    /** Index 0 the light skin, index 1 the dark skin. */
    juce::Image skins[2];
    juce::ValueTree& settings;
    const bool fullEdition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImageView)
};

} // namespace korvane
