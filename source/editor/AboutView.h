#pragma once

#include "rendering/Edition.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

/** The about panel: word mark, version line, credits, emblem and a close button, laid out for 585 x 427
    pixels. It draws no background (the modal view's panel lies behind it); its close button hides it, which
    closes the overlay that presents it. The word mark's picture ends in a "LITE" tag, which the full edition's
    panel leaves out (it draws the picture up to wordmarkWithoutTagWidth).

    Threading: message thread only.
*/
class AboutView final : public juce::Component
{
public:
    explicit AboutView (const Edition& edition = Edition::lite());
    ~AboutView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ImageButton& getCloseButton() noexcept { return closeButton; }

    /** "Version " and the plug-in's version. */
    static const juce::String& getVersionText();

    /** The credits: four blocks separated by two empty lines. */
    static const juce::String& getAboutText();

    static constexpr int designWidth = 585;
    static constexpr int designHeight = 427;
    static constexpr float textHeight = 15.0f;
    static constexpr float creditsLeading = 3.0f;

    /** Design rectangles, scaled with the view's width. */
    static const juce::Rectangle<int> wordmarkArea;
    static const juce::Rectangle<int> versionArea;
    static const juce::Rectangle<int> creditsArea;
    static const juce::Rectangle<int> emblemArea;
    static const juce::Rectangle<int> closeButtonArea;

    /** The part of the word mark before its "LITE" tag, in design units from the word mark's left edge. */
    static constexpr int wordmarkWithoutTagWidth = 192;

private:
    juce::Rectangle<int> scaled (juce::Rectangle<int> designArea) const;

    const bool showsLiteTag;
    juce::Image wordmarkImage;
    juce::Image emblemImage;
    juce::ImageButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutView)
};

} // namespace korvane
