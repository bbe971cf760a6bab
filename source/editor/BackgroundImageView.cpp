#include "BackgroundImageView.h"

#include "SkinSettings.h"

#include "rendering/EmbeddedImageCache.h"

#include <TarnUiResources.h>

namespace korvane
{

BackgroundImageView::BackgroundImageView (juce::ValueTree& settingsIn)
    : skins{ EmbeddedImageCache::get (TarnUiResources::Light_Mode_Skin_png, TarnUiResources::Light_Mode_Skin_pngSize),
             EmbeddedImageCache::get (TarnUiResources::Dark_Mode_Skin_png, TarnUiResources::Dark_Mode_Skin_pngSize) }
    , settings (settingsIn)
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
    g.drawImage (skins[isDark ? 1 : 0], getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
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
