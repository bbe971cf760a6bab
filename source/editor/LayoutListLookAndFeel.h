#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

/** The look and feel of the layout list's drop-down and its pop-up menu: JUCE's stock look, with every size
    (the box's text, its arrow and margins, the menu's items and section headings) in pixels of the skin picture,
    multiplied by the editor's scale (its width over the picture's), so that the list grows with the window like
    the rest of the editor. At the opening size (scale 0.5) it draws as JUCE's stock look does. A name too long
    for the box is drawn smaller, down to minimumFitRatio of the box's font, and squeezed, rather than cut.

    Threading: message thread.
*/
class LayoutListLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    LayoutListLookAndFeel();
    ~LayoutListLookAndFeel() override;

    /** The editor's width over the skin picture's; 0.5 at the opening size. */
    void setScale (float newScale) noexcept { scale = newScale; }
    float getScale() const noexcept { return scale; }

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getPopupMenuFont() override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBox (juce::Graphics& g,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox& box) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** The font a label draws that text with into that width: its own font, or a smaller one for a longer text. */
    static juce::Font fitFont (const juce::Font& font, const juce::String& text, float width);

    /** Sizes in pixels of the skin picture. */
    static constexpr float comboFontHeight = 32.0f;
    static constexpr float popupFontHeight = 34.0f;
    static constexpr float arrowZoneWidth = 60.0f;
    static constexpr float textIndent = 10.0f;

    static constexpr float minimumFitRatio = 0.6f;
    static constexpr float minimumHorizontalScale = 0.85f;

private:
    float scale = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutListLookAndFeel)
};

} // namespace korvane
