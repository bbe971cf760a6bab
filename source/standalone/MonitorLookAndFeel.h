#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{
/**
    The look of the standalone monitor's own windows (the main window's title bar with its Options button, the
    audio settings window): the editor's palette in its dark and light skins, its typeface, and sizes that grow
    with the editor (scale 1 at the editor's opening size, 2 at the skin picture's size), so that every text
    fits where it is drawn.

    Fonts are the ones each text is drawn with: a test measures texts with the same functions. A label's own
    font is its size at scale 1 (JUCE's default, 15 pixels, for the labels of JUCE's components); a combo box's
    text is in the combo box's font, which follows its height.

    Threading: message thread.
*/
class MonitorLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    enum class Skin
    {
        dark,
        light
    };

    /** The palette of a skin. */
    struct Palette
    {
        juce::Colour windowBackground, titleBar, widgetBackground, outline, text, dimText, accent, onAccent;
    };

    static Palette getPalette (Skin skin);

    /** typeface: the editor's (nullptr for JUCE's default sans-serif). */
    explicit MonitorLookAndFeel (juce::Typeface::Ptr typeface);
    ~MonitorLookAndFeel() override;

    void setSkin (Skin newSkin);
    Skin getSkin() const noexcept { return skin; }
    const Palette& getPalette() const noexcept { return palette; }

    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** Sizes at scale 1, in pixels. */
    static constexpr int titleBarHeight = 30;
    static constexpr int itemHeight = 26;
    static constexpr float labelFontHeight = 15.0f;
    static constexpr float titleFontHeight = 16.0f;

    int getScaledTitleBarHeight() const noexcept;
    int getScaledItemHeight() const noexcept;
    juce::Font getTitleFont() const;

    /** The width a text button needs for its text at that height (text and its margins). */
    int getTextButtonWidthToFitText (juce::TextButton& button, int height) override;

    /** The horizontal margin on each side of a text button's text. */
    static int getTextButtonMargin (int buttonHeight) noexcept;

    juce::Font getLabelFont (juce::Label& label) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label& label) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g,
                         juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window,
                                     juce::Graphics& g,
                                     int width,
                                     int height,
                                     int titleSpaceX,
                                     int titleSpaceWidth,
                                     const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void drawLevelMeter (juce::Graphics& g, int width, int height, float level) override;

private:
    void applyColours();

    juce::Typeface::Ptr typeface;
    Skin skin = Skin::dark;
    Palette palette;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorLookAndFeel)
};
} // namespace korvane
