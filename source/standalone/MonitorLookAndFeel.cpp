#include "standalone/MonitorLookAndFeel.h"

#include <cmath>

namespace korvane
{
namespace
{
/** Text buttons: their font is this share of their height, their text's margin on each side that share. */
constexpr float buttonFontShare = 0.52f;
constexpr float buttonMarginShare = 0.5f;

/** Combo boxes: the font is this share of the box's height. */
constexpr float comboFontShare = 0.56f;

/** Pop-up menus at scale 1. */
constexpr float popupMenuFontHeight = 16.0f;

/** The labels' space around their text at scale 1. */
constexpr int labelHorizontalBorder = 5;
constexpr int labelVerticalBorder = 1;

/** Outlines of buttons, at scale 1. */
constexpr float outlineThickness = 1.5f;

/** A title bar button (close or minimise): its symbol in the skin's text colour, the accent when pointed at. */
class TitleBarButton final : public juce::Button
{
public:
    TitleBarButton (const juce::String& name, bool isClose)
        : juce::Button (name)
        , drawsCross (isClose)
    {
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto* lookAndFeel = dynamic_cast<MonitorLookAndFeel*> (&getLookAndFeel());
        const auto palette = lookAndFeel != nullptr ? lookAndFeel->getPalette()
                                                    : MonitorLookAndFeel::getPalette (MonitorLookAndFeel::Skin::dark);
        auto colour = highlighted || down ? palette.accent : palette.text;
        g.setColour (down ? colour.withAlpha (0.7f) : colour);

        const auto side = (float) juce::jmin (getWidth(), getHeight()) * 0.3f;
        const auto centre = getLocalBounds().toFloat().getCentre();
        const auto thickness = juce::jmax (1.5f, side / 6.0f);

        if (drawsCross)
        {
            g.drawLine (centre.x - side / 2, centre.y - side / 2, centre.x + side / 2, centre.y + side / 2, thickness);
            g.drawLine (centre.x - side / 2, centre.y + side / 2, centre.x + side / 2, centre.y - side / 2, thickness);
        }
        else
        {
            g.drawLine (centre.x - side / 2, centre.y + side / 2, centre.x + side / 2, centre.y + side / 2, thickness);
        }
    }

private:
    const bool drawsCross;
};
} // namespace

MonitorLookAndFeel::Palette MonitorLookAndFeel::getPalette (Skin skin)
{
    if (skin == Skin::dark)
        return { juce::Colour (0xFF22262C), juce::Colour (0xFF16191D), juce::Colour (0xFF2C3239),
                 juce::Colour (0xFF4A535E), juce::Colour (0xFFE3E8EE), juce::Colour (0xFFAAB4BF),
                 juce::Colour (0xFF3CC8D8), juce::Colour (0xFF0F1418) };

    return {
        juce::Colour (0xFFE5EAF0), juce::Colour (0xFFD2D9E1), juce::Colour (0xFFF7F9FB), juce::Colour (0xFF9AA5B1),
        juce::Colour (0xFF222222), juce::Colour (0xFF4A4F57), juce::Colour (0xFF0E7482), juce::Colour (0xFFFFFFFF)
    };
}

MonitorLookAndFeel::MonitorLookAndFeel (juce::Typeface::Ptr typefaceIn)
    : typeface (std::move (typefaceIn))
{
    if (typeface != nullptr)
        setDefaultSansSerifTypeface (typeface);

    setSkin (Skin::dark);
}

MonitorLookAndFeel::~MonitorLookAndFeel() = default;

void MonitorLookAndFeel::setSkin (Skin newSkin)
{
    skin = newSkin;
    palette = getPalette (skin);
    applyColours();
}

void MonitorLookAndFeel::setScale (float newScale)
{
    scale = juce::jmax (0.5f, newScale);
}

void MonitorLookAndFeel::applyColours()
{
    const auto& p = palette;
    setColourScheme ({ p.windowBackground,
                       p.widgetBackground,
                       p.widgetBackground,
                       p.outline,
                       p.text,
                       p.accent,
                       p.onAccent,
                       p.accent,
                       p.text });

    setColour (juce::ResizableWindow::backgroundColourId, p.windowBackground);
    setColour (juce::DocumentWindow::textColourId, p.text);
    setColour (juce::Label::textColourId, p.text);
    setColour (juce::TextButton::textColourOffId, p.text);
    setColour (juce::TextButton::textColourOnId, p.text);
    setColour (juce::TextButton::buttonColourId, p.widgetBackground);
    setColour (juce::TextButton::buttonOnColourId, p.widgetBackground);
    setColour (juce::ComboBox::backgroundColourId, p.widgetBackground);
    setColour (juce::ComboBox::textColourId, p.text);
    setColour (juce::ComboBox::outlineColourId, p.outline);
    setColour (juce::ComboBox::arrowColourId, p.accent);
    setColour (juce::ListBox::backgroundColourId, p.widgetBackground);
    setColour (juce::ListBox::outlineColourId, p.outline);
    setColour (juce::ListBox::textColourId, p.text);
    setColour (juce::ToggleButton::textColourId, p.text);
    setColour (juce::ToggleButton::tickColourId, p.accent);
    setColour (juce::ToggleButton::tickDisabledColourId, p.dimText);
    setColour (juce::PopupMenu::backgroundColourId, p.widgetBackground);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, p.onAccent);
    setColour (juce::ScrollBar::thumbColourId, p.outline);
}

int MonitorLookAndFeel::getScaledTitleBarHeight() const noexcept
{
    return juce::roundToInt ((float) titleBarHeight * scale);
}

int MonitorLookAndFeel::getScaledItemHeight() const noexcept
{
    return juce::roundToInt ((float) itemHeight * scale);
}

juce::Font MonitorLookAndFeel::getTitleFont() const
{
    return juce::Font (titleFontHeight * scale);
}

int MonitorLookAndFeel::getTextButtonMargin (int buttonHeight) noexcept
{
    return juce::roundToInt ((float) buttonHeight * buttonMarginShare);
}

int MonitorLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int height)
{
    const auto textWidth = getTextButtonFont (button, height).getStringWidthFloat (button.getButtonText());
    return (int) std::ceil (textWidth) + 2 * getTextButtonMargin (height);
}

juce::Font MonitorLookAndFeel::getLabelFont (juce::Label& label)
{
    // A combo box's text is set in the combo box's font.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr)
        return label.getFont();

    // Other labels give their font at scale 1 (JUCE's default, 15 pixels, is labelFontHeight).
    return label.getFont().withHeight (label.getFont().getHeight() * scale);
}

juce::BorderSize<int> MonitorLookAndFeel::getLabelBorderSize (juce::Label& label)
{
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr)
        return label.getBorderSize();

    const auto horizontal = juce::roundToInt ((float) labelHorizontalBorder * scale);
    const auto vertical = juce::roundToInt ((float) labelVerticalBorder * scale);
    return { vertical, horizontal, vertical, horizontal };
}

juce::Font MonitorLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * comboFontShare);
}

juce::Font MonitorLookAndFeel::getPopupMenuFont()
{
    return juce::Font (popupMenuFontHeight * scale);
}

juce::Font MonitorLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ((float) buttonHeight * buttonFontShare);
}

void MonitorLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const auto thickness = outlineThickness * scale;
    const auto area = button.getLocalBounds().toFloat().reduced (thickness);
    const auto corner = area.getHeight() * 0.5f;

    auto fill = palette.widgetBackground;
    if (shouldDrawButtonAsDown || button.getToggleState())
        fill = palette.accent.withAlpha (0.35f);
    else if (shouldDrawButtonAsHighlighted)
        fill = palette.accent.withAlpha (0.18f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (button.isEnabled() ? palette.accent : palette.outline);
    g.drawRoundedRectangle (area, corner, thickness);
}

void MonitorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto margin = getTextButtonMargin (button.getHeight());
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.isEnabled() ? palette.text : palette.dimText);
    g.drawText (button.getButtonText(),
                button.getLocalBounds().reduced (margin, 0),
                juce::Justification::centred,
                true);
}

void MonitorLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&,
                                                     juce::Graphics& g,
                                                     int width,
                                                     int height,
                                                     int,
                                                     int,
                                                     const juce::Image*,
                                                     bool)
{
    // Only the bar: the windows show their title in a label of their own, which the tests can measure.
    g.setColour (palette.titleBar);
    g.fillRect (0, 0, width, height);
    g.setColour (palette.outline);
    g.fillRect (0, height - 1, width, 1);
}

void MonitorLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    // Blocks like JUCE's, lit in the accent colour up to the level, the others in the outline colour.
    constexpr int numBlocks = 7;
    const auto gap = juce::jmax (1.0f, scale);
    const auto blockWidth = ((float) width - gap * (float) (numBlocks - 1)) / (float) numBlocks;
    const auto lit = juce::roundToInt (juce::jlimit (0.0f, 1.0f, level) * (float) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        g.setColour (i < lit ? palette.accent : palette.outline.withAlpha (0.5f));
        g.fillRect (juce::Rectangle<float> ((float) i * (blockWidth + gap), 0.0f, blockWidth, (float) height));
    }
}

juce::Button* MonitorLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
        return new TitleBarButton ("close", true);

    if (buttonType == juce::DocumentWindow::minimiseButton)
        return new TitleBarButton ("minimise", false);

    return LookAndFeel_V4::createDocumentWindowButton (buttonType);
}
} // namespace korvane
