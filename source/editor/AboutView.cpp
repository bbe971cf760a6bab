/*
 * Draws the about panel at any width by scaling fixed design rectangles by width / designWidth,
 * which is recomputed on every paint and layout. The word mark, emblem and text are painted
 * directly, and only the close button is a child component, placed in resized. The edition passed
 * at construction decides whether the word mark is cut off before its tag. The version and credit
 * strings are built once, on first use, and shared by every instance.
 */
#include "AboutView.h"

#include "TarnColours.h"

#include "rendering/EmbeddedImageCache.h"

#include <TarnUiResources.h>

namespace korvane
{

const juce::Rectangle<int> AboutView::wordmarkArea{ 40, 33, 309, 35 };
const juce::Rectangle<int> AboutView::versionArea{ 393, 48, 120, 19 };
const juce::Rectangle<int> AboutView::creditsArea{ 39, 112, 485, 266 };
const juce::Rectangle<int> AboutView::emblemArea{ 447, 323, 95, 76 };
const juce::Rectangle<int> AboutView::closeButtonArea{ 516, 27, 32, 32 };

const juce::String& AboutView::getVersionText()
{
    static const juce::String text = juce::String ("Version ") + TARN_VERSION_STRING;
    return text;
}

const juce::String& AboutView::getAboutText()
{
    // Empty entries become blank lines once the entries are joined with newlines, because
    // drawMultiLineText breaks the text at each newline.
    static const juce::String text =
        juce::StringArray{
            "Copyright 2026 Korvane. All rights reserved.",
            "",
            "",
            "Binaural room responses derived from the MIT KEMAR HRTF measurements",
            "by Bill Gardner and Keith Martin, MIT Media Lab, 1994.",
            "",
            "",
            "VST is a registered trademark of Steinberg Media Technologies GmbH.",
            "ASIO is a trademark and software of Steinberg Media Technologies GmbH.",
            "",
            "",
            "Product design: Liv Haraldsen",
            "Signal processing: Tomas Ekwueme",
            "User interface: Noor Vasquez",
            "Testing: Pell Marangoni",
        }
            .joinIntoString ("\n");
    return text;
}

AboutView::AboutView (const Edition& edition)
    : showsLiteTag (! edition.isFull())
    , wordmarkImage (EmbeddedImageCache::get (TarnUiResources::Plugin_Logo_png, TarnUiResources::Plugin_Logo_pngSize))
    , emblemImage (EmbeddedImageCache::get (TarnUiResources::Tarn_Logo_png, TarnUiResources::Tarn_Logo_pngSize))
{
    // The view starts at the design size, so scaled uses a factor of 1 until the owner resizes it.
    setBounds (0, 0, designWidth, designHeight);

    const auto closeImage =
        EmbeddedImageCache::get (TarnUiResources::Navigation_Close_png, TarnUiResources::Navigation_Close_pngSize);

    addAndMakeVisible (closeButton);
    // The button keeps its size and rescales the image, keeping its proportions. Hovering adds a
    // 20% white overlay and pressing a 20% black one, and an alpha threshold of zero makes every
    // point of the button clickable.
    closeButton.setImages (false,
                           true,
                           true,
                           closeImage,
                           1.0f,
                           TarnColours::transparent,
                           closeImage,
                           1.0f,
                           juce::Colours::white.withAlpha (0.2f),
                           closeImage,
                           1.0f,
                           juce::Colours::black.withAlpha (0.2f),
                           0.0f);
    closeButton.onClick = [this] { setVisible (false); };
}

AboutView::~AboutView() = default;

juce::Rectangle<int> AboutView::scaled (juce::Rectangle<int> designArea) const
{
    // Only the width sets the factor, so the layout keeps the design's proportions. At width 1170
    // the factor is 2, and closeButtonArea becomes 1032, 54, 64 x 64. Fractional edges are rounded
    // outward.
    const auto s = (double) getWidth() / (double) designWidth;
    return designArea.toDouble().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer();
}

void AboutView::paint (juce::Graphics& g)
{
    if (showsLiteTag)
    {
        g.drawImage (wordmarkImage, scaled (wordmarkArea).toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        // The saved state restores the clip when this block ends, so the emblem and text are not
        // cut to the word mark.
        const juce::Graphics::ScopedSaveState saved (g);
        // The picture is still drawn into the whole word mark area, so it is not squeezed. The
        // clip stops it at 192 design units, which drops the tag.
        g.reduceClipRegion (scaled (wordmarkArea.withWidth (wordmarkWithoutTagWidth)));
        g.drawImage (wordmarkImage, scaled (wordmarkArea).toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    g.drawImage (emblemImage, scaled (emblemArea).toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour (TarnColours::labelTextColour);
    g.setFont (juce::Font (textHeight));

    const auto credits = scaled (creditsArea);
    // The first line's baseline sits at the area's top, lines wrap at the area's width, and
    // creditsLeading is added between lines.
    g.drawMultiLineText (getAboutText(),
                         credits.getX(),
                         credits.getY(),
                         credits.getWidth(),
                         juce::Justification::topLeft,
                         creditsLeading);

    g.drawText (getVersionText(), scaled (versionArea), juce::Justification::topLeft, true);
}

void AboutView::resized()
{
    closeButton.setBounds (scaled (closeButtonArea));
}

} // namespace korvane
