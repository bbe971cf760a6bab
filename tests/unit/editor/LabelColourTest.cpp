/*
 * Checks how labels are drawn while the shared application state is held: a marker after "@" in a
 * label's name picks its text colour, and the "default-draw" marker hands the label to the stock
 * drawing. Each test draws a label to an image and compares the set of its fully opaque pixel
 * colours with the colours it expects.
 */
#include "editor/SharedApplicationState.h"
#include "editor/TarnColours.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
/** The colours of the opaque pixels a label draws (its glyphs' inner pixels carry the text colour). */
std::set<juce::uint32> opaqueColours (juce::Label& label)
{
    const auto shot = test::snapshot (label);
    std::set<juce::uint32> colours;

    // Only fully opaque pixels count, because anti-aliased glyph edges blend the text with what
    // lies beneath and would add colours of their own.
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (const auto c = shot.getPixelAt (x, y); c.getAlpha() == 255)
                colours.insert (c.getARGB());

    return colours;
}

// The look and feel installed while any processor exists draws labels in a colour chosen by their name.
TEST (LabelColours, NameMarkersChooseTheTextColour)
{
    // Held to the end of the test so that the shared state exists while every label draws.
    const auto shared = SharedApplicationState::getInstance();

    struct Case
    {
        const char* name;
        std::optional<juce::Colour> ownColour;
        juce::Colour expected;
    };

    // Set as the label's own colour in some cases. Where the expected colour differs from it, the
    // marker has overridden the label's own colour.
    const juce::Colour elsewhere (0xFF10A040);
    const Case cases[] = {
        { "GainVolumeLabel@indicator", elsewhere, TarnColours::indicatorColour },
        { "Both@control@indicator", std::nullopt, TarnColours::indicatorColour },
        { "Both@indicator@control", std::nullopt, TarnColours::indicatorColour },
        { "SkinMode@control", std::nullopt, TarnColours::controlColour },
        { "Heading@title", elsewhere, TarnColours::inkColour },
        { "Plain", std::nullopt, TarnColours::labelTextColour },
        { "Plain", elsewhere, elsewhere },
        { "indicator", std::nullopt, TarnColours::labelTextColour }, // no "@": no marker
    };

    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setColour (juce::Label::textColourId, juce::Colours::yellow); // never inherited
        juce::Label label (c.name, "HHHH");
        parent.addAndMakeVisible (label);
        label.setBounds (0, 0, 160, 40);

        if (c.ownColour.has_value())
            label.setColour (juce::Label::textColourId, *c.ownColour);

        // The expected set holds exactly one colour, so any second opaque colour fails the case,
        // such as the parent's yellow if it were inherited.
        EXPECT_EQ (opaqueColours (label), std::set<juce::uint32>{ c.expected.getARGB() })
            << c.name << (c.ownColour.has_value() ? " with its own colour" : "");
    }
}

TEST (LabelColours, DefaultDrawMarkerHandsTheLabelToTheStockDrawing)
{
    const auto shared = SharedApplicationState::getInstance();
    juce::Label label ("Stock@default-draw@title", "HHHH");
    label.setBounds (0, 0, 160, 40);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::darkblue);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    const auto colours = opaqueColours (label);
    EXPECT_TRUE (colours.count (juce::Colours::darkblue.getARGB()) == 1) << "background filled";
    EXPECT_TRUE (colours.count (juce::Colours::white.getARGB()) == 1) << "own text colour";
    EXPECT_TRUE (colours.count (TarnColours::inkColour.getARGB()) == 0) << "\"@title\" ignored";
}

} // namespace
} // namespace korvane
