#include "LayoutListLookAndFeel.h"

namespace korvane
{

LayoutListLookAndFeel::LayoutListLookAndFeel() = default;

LayoutListLookAndFeel::~LayoutListLookAndFeel() = default;

juce::Font LayoutListLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (comboFontHeight * scale);
}

juce::Font LayoutListLookAndFeel::getPopupMenuFont()
{
    return juce::Font (popupFontHeight * scale);
}

void LayoutListLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto indent = juce::roundToInt (textIndent * scale);

    label.setBounds (1, 1, box.getWidth() - juce::roundToInt (arrowZoneWidth * scale), box.getHeight() - 2);
    label.setBorderSize ({ 1, indent, 1, indent });
    label.setFont (getComboBoxFont (box));
}

void LayoutListLookAndFeel::drawComboBox (juce::Graphics& g,
                                          int width,
                                          int height,
                                          bool,
                                          int,
                                          int,
                                          int,
                                          int,
                                          juce::ComboBox& box)
{
    const juce::Rectangle<int> bounds (0, 0, width, height);
    const auto corner = 6.0f * scale;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), corner);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f, 0.5f), corner, 1.0f);

    // A chevron in the right-hand zone, as the stock look draws it at half the picture's size.
    const juce::Rectangle<float> zone ((float) width - arrowZoneWidth * scale, 0.0f, 40.0f * scale, (float) height);
    const auto inset = 6.0f * scale;
    juce::Path chevron;
    chevron.startNewSubPath (zone.getX() + inset, zone.getCentreY() - 4.0f * scale);
    chevron.lineTo (zone.getCentreX(), zone.getCentreY() + 6.0f * scale);
    chevron.lineTo (zone.getRight() - inset, zone.getCentreY() - 4.0f * scale);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (chevron, juce::PathStrokeType (4.0f * scale));
}

juce::Font LayoutListLookAndFeel::fitFont (const juce::Font& font, const juce::String& text, float width)
{
    const auto textWidth = font.getStringWidthFloat (text);

    if (textWidth <= width || textWidth <= 0.0f)
        return font;

    // Smaller until the text fits (with a little room to spare) when squeezed as far as the label allows, but no
    // smaller than the ratio.
    const auto ratio = juce::jmax (minimumFitRatio, 0.97f * width / (textWidth * minimumHorizontalScale));
    return font.withHeight (font.getHeight() * juce::jmin (1.0f, ratio));
}

void LayoutListLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
        return;

    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto text = label.getText();
    const auto font = fitFont (getLabelFont (label), text, (float) area.getWidth());

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawFittedText (text, area, label.getJustificationType(), 1, minimumHorizontalScale);
}

} // namespace korvane
