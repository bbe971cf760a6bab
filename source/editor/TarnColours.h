#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane::TarnColours
{

/** The editor's palette. */
inline const juce::Colour labelTextColour{ 0xFF726A72 };
inline const juce::Colour inkColour{ 0xFF222222 };
inline const juce::Colour indicatorColour{ 0xFFFF9898 };
inline const juce::Colour controlColour{ 0xFF9BA6AF };
inline const juce::Colour disabledColour{ 0xFF7C7C7C };
inline const juce::Colour hoverFillColour = juce::Colours::transparentWhite.withAlpha (0.05f);
inline const juce::Colour pressedFillColour = juce::Colours::transparentBlack.withAlpha (0.2f);
inline const juce::Colour panelColour{ 0xFFE5EAF0 };
inline const juce::Colour transparent = juce::Colours::transparentWhite;

/** Markers in a label's component name that choose its text colour, tested in this order. */
inline constexpr const char* defaultDrawMarker = "@default-draw";
inline constexpr const char* titleMarker = "@title";
inline constexpr const char* indicatorMarker = "@indicator";
inline constexpr const char* controlMarker = "@control";

} // namespace korvane::TarnColours
