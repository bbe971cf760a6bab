/*
 * Draws one speaker icon and turns presses into activity changes. The constructor fetches the
 * active and inactive pictures from the speaker's getters once and precomputes a brightened copy
 * of each. paint picks one of the four from the controller's activity state and mouse-over, and
 * hitTest samples the active picture's alpha so that only its opaque pixels take the mouse. The
 * mouse-move, enter and exit handlers repaint so that hover changes show.
 */
#include "SpeakerUI.h"

#include "services/ISpeakerActivityController.h"

namespace korvane
{
namespace
{
constexpr float hoverBrightness = 1.7f;

// An empty std::function yields a null image rather than throwing; hitTest then rejects every
// point.
juce::Image callGetter (const std::function<juce::Image()>& getter)
{
    return getter ? getter() : juce::Image();
}
} // namespace

const juce::Rectangle<float> SpeakerUI::badgeInPicture{ 22.0f, 20.0f, 98.0f, 60.0f };

// Members are initialised in declaration order: speaker comes before the images that read its
// getters, and each picture comes before the hover copy made from it.
SpeakerUI::SpeakerUI (SpeakerLayoutID layoutIdIn, const Speaker& speakerIn, ISpeakerActivityController& activityIn)
    : layoutId (layoutIdIn)
    , speaker (speakerIn)
    , activeImage (callGetter (speaker.getActiveImage))
    , activeHoverImage (createHoverImage (activeImage))
    , inactiveImage (callGetter (speaker.getInactiveImage))
    , inactiveHoverImage (createHoverImage (inactiveImage))
    , activity (&activityIn)
{
}

SpeakerUI::~SpeakerUI() = default;

juce::Image SpeakerUI::createHoverImage (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    // The pixels are brightened in a copy, so the source image keeps its look.
    auto copy = image.createCopy();
    juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).withMultipliedBrightness (hoverBrightness));

    return copy;
}

juce::Rectangle<float> SpeakerUI::getBadgeArea() const
{
    const juce::Rectangle<float> picture (pictureWidth, pictureHeight);
    // Mirrors paint's placement, which centres the picture and only ever shrinks it. For example,
    // a 71 x 50 icon draws the 142 x 100 picture at scale 0.5, so the badge lands at (11, 10) and
    // is 49 x 30.
    const auto drawn = juce::RectanglePlacement (juce::RectanglePlacement::onlyReduceInSize)
                           .appliedTo (picture, getLocalBounds().toFloat());
    const auto s = drawn.getWidth() / pictureWidth;

    return { drawn.getX() + badgeInPicture.getX() * s,
             drawn.getY() + badgeInPicture.getY() * s,
             badgeInPicture.getWidth() * s,
             badgeInPicture.getHeight() * s };
}

void SpeakerUI::paint (juce::Graphics& g)
{
    const auto active = activity->isSpeakerActive (layoutId, speaker.id);
    const auto over = isMouseOver (false);
    const auto& image = active ? (over ? activeHoverImage : activeImage) : (over ? inactiveHoverImage : inactiveImage);

    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::onlyReduceInSize);
}

bool SpeakerUI::hitTest (int x, int y)
{
    if (getWidth() <= 0 || getHeight() <= 0 || ! activeImage.isValid())
        return false;

    // The icon's bounds stretched over the whole picture, whatever part of it is drawn.
    const auto px = (int) ((float) x * (float) activeImage.getWidth() / (float) getWidth());
    const auto py = (int) ((float) activeImage.getHeight() * (float) y / (float) getHeight());

    return activeImage.getPixelAt (px, py).getAlpha() > hitAlphaThreshold;
}

void SpeakerUI::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void SpeakerUI::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void SpeakerUI::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void SpeakerUI::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isShiftDown())
    {
        activity->activateSpeaker (layoutId, speaker.id);
        return;
    }

    // An active speaker toggles its solo; an inactive one is soloed outright.
    if (activity->isSpeakerActive (layoutId, speaker.id))
        activity->toggleSpeakerSolo (layoutId, speaker.id);
    else
        activity->soloSpeaker (layoutId, speaker.id);

    repaint();
}

} // namespace korvane
