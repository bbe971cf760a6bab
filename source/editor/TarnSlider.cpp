/*
 * A vertical fader bound to one APVTS parameter, drawn as a thumb image scaled to the slider's
 * width. valueToY and yToValue map the normalised value over the travel left beside the thumb's
 * height, with 1 at the top. Presses, drags and wheel moves inside the central grab band write
 * through ParameterGesture. Parameter changes from any thread reach repaint through
 * MessageThreadNotifier. The parameter is looked up by its ID on each read.
 */
#include "TarnSlider.h"

#include "MessageThreadNotifier.h"
#include "ParameterGesture.h"

#include "rendering/EmbeddedImageCache.h"

#include <TarnUiResources.h>

namespace korvane
{

TarnSlider::TarnSlider (juce::AudioProcessorValueTreeState& apvtsIn, juce::String parameterIDIn)
    : apvts (&apvtsIn)
    , parameterID (std::move (parameterIDIn))
    , thumbImage (EmbeddedImageCache::get (TarnUiResources::Slider_Thumb_png, TarnUiResources::Slider_Thumb_pngSize))
    , repaintRequests (std::make_unique<MessageThreadNotifier> (*this, [this] { repaint(); }))
{
    apvts->addParameterListener (parameterID, this);
}

TarnSlider::~TarnSlider()
{
    apvts->removeParameterListener (parameterID, this);
    // The listener is removed first, because parameterChanged dereferences repaintRequests.
    repaintRequests.reset();
}

float TarnSlider::getThumbScale() const noexcept
{
    // An image of zero width gives scale 0: no thumb size, and the travel becomes the whole
    // height.
    return thumbImage.getWidth() > 0 ? (float) getWidth() / (float) thumbImage.getWidth() : 0.0f;
}

float TarnSlider::getThumbHalfHeight() const noexcept
{
    return (float) thumbImage.getHeight() * getThumbScale() * 0.5f;
}

float TarnSlider::getTravel() const noexcept
{
    // Example: a 40 x 20 thumb image on a 20 x 110 slider has scale 0.5 and thumb height 10, so
    // the travel is 100.
    return juce::jmax (0.0f, (float) getHeight() - (float) thumbImage.getHeight() * getThumbScale());
}

float TarnSlider::valueToY (float normalisedValue) const noexcept
{
    const auto travel = getTravel();
    // With that example, value 1 gives y 5 (top), 0 gives 105 and 0.25 gives 80. The clamp keeps
    // out-of-range values on the track.
    return getThumbHalfHeight() + juce::jlimit (0.0f, travel, (1.0f - normalisedValue) * travel);
}

float TarnSlider::yToValue (float y) const noexcept
{
    const auto travel = getTravel();

    // With no travel every position reads 0, which also avoids dividing by zero.
    if (travel == 0.0f)
        return 0.0f;

    // Inverse of valueToY: y 80 gives (80 - 5) / 100 = 0.75, so value 0.25. Points outside the
    // track clamp to 0 or 1.
    return 1.0f - juce::jlimit (0.0f, 1.0f, (y - getThumbHalfHeight()) / travel);
}

float TarnSlider::getNormalisedValue() const
{
    auto* parameter = apvts->getParameter (parameterID);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void TarnSlider::write (float normalisedValue)
{
    ParameterGesture::write (*apvts, parameterID, normalisedValue);
}

bool TarnSlider::isInsideGrabBand (int x) const noexcept
{
    // A band grabWidth pixels wide, centred on the slider using integer halving of the width.
    return (float) std::abs (x - getWidth() / 2) <= (float) grabWidth * 0.5f;
}

void TarnSlider::paint (juce::Graphics& g)
{
    const auto f = getThumbScale();
    const auto thumbWidth = (float) thumbImage.getWidth() * f;
    const auto thumbHeight = (float) thumbImage.getHeight() * f;
    const auto centreY = valueToY (getNormalisedValue());

    const auto area =
        juce::Rectangle<float> (thumbWidth, thumbHeight).withCentre ({ (float) getWidth() * 0.5f, centreY });
    g.drawImage (thumbImage, area, juce::RectanglePlacement::stretchToFit);
}

void TarnSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! isInsideGrabBand (event.x))
        return;

    const auto y = (float) event.y;
    // A plain press jumps the thumb's centre to the pointer, so there is no offset.
    grabOffset = 0.0f;
    auto value = yToValue (y);

    if (event.mods.isCtrlDown())
    {
        if (auto* parameter = apvts->getParameter (parameterID))
            value = parameter->getDefaultValue();

        // Ctrl-press resets to the default and records the pointer's distance from the new thumb
        // centre. A following drag then moves the thumb relative to the pointer instead of jumping
        // to it.
        grabOffset = y - valueToY (value);
    }

    write (value);
    dragging = true;
}

void TarnSlider::mouseDrag (const juce::MouseEvent& event)
{
    // Drag events with no vertical movement since the press write nothing.
    if (dragging && event.getOffsetFromDragStart().y != 0)
        write (yToValue ((float) event.y - grabOffset));
}

void TarnSlider::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void TarnSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! isInsideGrabBand (event.x))
        return;

    write (ParameterGesture::applyWheel (getNormalisedValue(), wheel));
}

void TarnSlider::parameterChanged (const juce::String&, float)
{
    // Can arrive on any thread, so it only asks the notifier for a repaint on the message thread.
    repaintRequests->notify();
}

} // namespace korvane
