#include "BackgroundImageView.h"

#include "services/SkinSettings.h"

#include "rendering/EmbeddedImageCache.h"

#include <TarnUiResources.h>

namespace korvane
{
namespace
{
// In picture pixels: the word " Lite" of the title, and the background right of it that covers it.
const juce::Rectangle<int> liteWordArea{ 312, 30, 54, 32 };
constexpr int liteCoverOffset = 60;

// In picture pixels: the part of the input panel that the full edition draws anew, and a column of the bare panel
// (its colour changes from top to bottom only) that is stretched over it first.
const juce::Rectangle<int> inputPanelArea{ 64, 224, 280, 724 };
constexpr int barePanelColumnX = 62;

/** A dark well sunk into the panel, as the skins draw their meter slots and value boxes: a light lower lip, a
    dark upper lip, the fill and a shadow cast inside from its upper edge.
*/
void drawRecess (juce::Graphics& g,
                 juce::Rectangle<float> area,
                 float corner,
                 juce::Colour fill,
                 float depth,
                 bool isDark)
{
    const auto lowerLip = juce::Rectangle<float> (area.getX() - 1.0f,
                                                  area.getY() - 0.5f,
                                                  area.getWidth() + 2.0f,
                                                  area.getHeight() + 2.5f);
    g.setColour (juce::Colours::white.withAlpha (isDark ? 0.07f : 0.95f));
    g.fillRoundedRectangle (lowerLip, corner + 1.0f);

    const auto upperLip = juce::Rectangle<float> (area.getX() - 1.0f,
                                                  area.getY() - 1.5f,
                                                  area.getWidth() + 2.0f,
                                                  area.getHeight() + 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (upperLip, corner + 1.0f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);

    // The inner shadow: the shadow of everything around the well, seen through it.
    juce::Path well;
    well.addRoundedRectangle (area, corner);
    juce::Path surround;
    surround.addRectangle (area.expanded (40.0f));
    surround.addRoundedRectangle (area, corner);
    surround.setUsingNonZeroWinding (false);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (well);
    juce::DropShadow (juce::Colours::black.withAlpha (depth), 8, { 0, 3 }).drawForPath (g, surround);
}

void drawValueBox (juce::Graphics& g, juce::Rectangle<float> face, bool isDark)
{
    drawRecess (g, face.expanded (4.0f), 10.0f, juce::Colour (0xFF151A20), 0.7f, isDark);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF1B2027),
                                                       face.getY(),
                                                       juce::Colour (0xFF14181D),
                                                       face.getBottom()));
    g.fillRoundedRectangle (face, 7.0f);

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (face.reduced (0.5f), 6.5f, 1.0f);
}
} // namespace

const juce::Rectangle<float> BackgroundImageView::channelMeterWell{ 72.0f, 232.0f, 264.0f, 636.0f };
const juce::Rectangle<float> BackgroundImageView::wideLayoutBox{ 72.0f, 892.0f, 264.0f, 44.0f };

BackgroundImageView::BackgroundImageView (juce::ValueTree& settingsIn, const Edition& edition)
    : skins{ EmbeddedImageCache::get (TarnUiResources::Light_Mode_Skin_png, TarnUiResources::Light_Mode_Skin_pngSize),
             EmbeddedImageCache::get (TarnUiResources::Dark_Mode_Skin_png, TarnUiResources::Dark_Mode_Skin_pngSize) }
    , settings (settingsIn)
    , fullEdition (edition.isFull())
{
    setBufferedToImage (true);
    settings.addListener (this);
}

BackgroundImageView::~BackgroundImageView()
{
    settings.removeListener (this);
}

int BackgroundImageView::getImageWidth() const noexcept
{
    return skins[0].getWidth();
}

int BackgroundImageView::getImageHeight() const noexcept
{
    return skins[0].getHeight();
}

void BackgroundImageView::paint (juce::Graphics& g)
{
    const auto isDark = (bool) settings.getProperty (SkinSettings::isDarkProperty);
    const auto& skin = skins[isDark ? 1 : 0];
    g.drawImage (skin, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    if (! fullEdition || ! skin.isValid())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) skin.getWidth(),
                                                  (float) getHeight() / (float) skin.getHeight()));

    const auto cover = liteWordArea.translated (liteCoverOffset, 0);
    g.drawImage (skin,
                 liteWordArea.getX(),
                 liteWordArea.getY(),
                 liteWordArea.getWidth(),
                 liteWordArea.getHeight(),
                 cover.getX(),
                 cover.getY(),
                 cover.getWidth(),
                 cover.getHeight());

    g.drawImage (skin,
                 inputPanelArea.getX(),
                 inputPanelArea.getY(),
                 inputPanelArea.getWidth(),
                 inputPanelArea.getHeight(),
                 barePanelColumnX,
                 inputPanelArea.getY(),
                 1,
                 inputPanelArea.getHeight());

    drawRecess (g, channelMeterWell, 12.0f, juce::Colour (0xFF0F1317), 0.8f, isDark);
    drawValueBox (g, wideLayoutBox, isDark);
}

void BackgroundImageView::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    repaint();
}

void BackgroundImageView::valueTreeRedirected (juce::ValueTree&)
{
    repaint();
}

} // namespace korvane
