/*
 * Overrides LookAndFeel_V4 drawing for buttons, text editors, labels and alert windows with the
 * TarnColours palette. Buttons are a rounded outline inset by 2 pixels, filled according to press
 * and hover. Labels take their colour from the first marker found in their name and a font sized
 * from their height. Alert windows are built as TarnAlertWindow in palette colours with up to
 * three buttons.
 */
#include "TarnLookAndFeel.h"

#include "TarnAlertWindow.h"
#include "TarnColours.h"

namespace korvane
{

TarnLookAndFeel::TarnLookAndFeel()
{
    // drawLabel falls back on this through findColour when a label has no marker and no colour of
    // its own.
    setColour (juce::Label::textColourId, TarnColours::labelTextColour);
}

TarnLookAndFeel::~TarnLookAndFeel() = default;

void TarnLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                            juce::Button& button,
                                            const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted,
                                            bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // Inset by 2 on each side so the 2-pixel stroke, centred on the path, stays inside the bounds.
    // For example, a 100 x 30 button gets area (2, 2, 96, 26) with corner 13, making its ends
    // semicircles. jmax stops tiny buttons from getting negative sizes.
    const juce::Rectangle<float> area (bounds.getX() + 2.0f,
                                       bounds.getY() + 2.0f,
                                       juce::jmax (0.0f, bounds.getWidth() - 4.0f),
                                       juce::jmax (0.0f, bounds.getHeight() - 4.0f));
    const auto corner = area.getHeight() * 0.5f;

    auto fill = TarnColours::transparent;

    // Disabled buttons stay transparent whatever the mouse does; pressed wins over hover.
    if (button.isEnabled())
    {
        if (shouldDrawButtonAsDown)
            fill = TarnColours::pressedFillColour;
        else if (shouldDrawButtonAsHighlighted)
            fill = TarnColours::hoverFillColour;
    }

    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);

    g.setColour (button.isEnabled() ? TarnColours::inkColour : TarnColours::disabledColour);
    g.drawRoundedRectangle (area, corner, 2.0f);
}

juce::Font TarnLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Example: a 33-pixel button gets a font about 13.2 high.
    return juce::Font ((float) buttonHeight * 0.36363637f * 1.1f);
}

void TarnLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.isEnabled() ? TarnColours::inkColour : TarnColours::disabledColour);
    // The final true shortens text that does not fit with an ellipsis.
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void TarnLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (TarnColours::inkColour);
    // The 2-pixel outline lies inside the editor's bounds.
    g.drawRect (0, 0, width, height, 2);
}

juce::AlertWindow* TarnLookAndFeel::createAlertWindow (const juce::String& title,
                                                       const juce::String& message,
                                                       const juce::String& button1,
                                                       const juce::String& button2,
                                                       const juce::String& button3,
                                                       juce::MessageBoxIconType iconType,
                                                       int numButtons,
                                                       juce::Component* associatedComponent)
{
    auto* window = new TarnAlertWindow (title, message, iconType, associatedComponent);
    window->setOpaque (false);
    window->setColour (juce::AlertWindow::textColourId, TarnColours::inkColour);
    window->setColour (juce::AlertWindow::backgroundColourId, TarnColours::panelColour);
    window->setColour (juce::AlertWindow::outlineColourId, TarnColours::transparent);

    // The button texts are held in an array so the loop can pick them by index.
    const juce::String* texts[] = { &button1, &button2, &button3 };

    // Caps at the three texts that exist; a numButtons of zero or less adds no button. Each button
    // returns its index.
    for (int i = 0; i < juce::jmin (numButtons, 3); ++i)
        window->addButton (*texts[i], i, juce::KeyPress(), juce::KeyPress());

    return window;
}

int TarnLookAndFeel::getLabelFontHeight (int labelHeight) noexcept
{
    // The result is truncated: a 19-pixel label gives 17.6, so 17.
    return (int) ((float) labelHeight * 0.84210527f * 1.1f);
}

void TarnLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto colour = label.findColour (juce::Label::textColourId, false);
    const auto name = label.getName();

    // "@default-draw" bypasses the colour and font below entirely and uses the V4 drawing.
    if (name.contains (TarnColours::defaultDrawMarker))
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // First match wins, so a name holding both "@title" and "@control" draws in ink.
    if (name.contains (TarnColours::titleMarker))
        colour = TarnColours::inkColour;
    else if (name.contains (TarnColours::indicatorMarker))
        colour = TarnColours::indicatorColour;
    else if (name.contains (TarnColours::controlMarker))
        colour = TarnColours::controlColour;

    g.setColour (colour);
    g.setFont (juce::Font ((float) getLabelFontHeight (label.getHeight())));
    // getText (false) draws the label's stored text, not what an open editor holds.
    g.drawText (label.getText (false), label.getLocalBounds().toFloat(), label.getJustificationType(), true);
}

} // namespace korvane
