#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

class MessageThreadNotifier;

/** The vertical gain slider: a thumb picture, scaled to the slider's width, that travels over the track of the
    skin picture (normalised value 1 at the top, 0 at the bottom). It reads and writes the parameter's
    normalised value directly, one change gesture per mouse event, and reacts to the mouse only inside a
    vertical band (the grab width) centred on the slider. A press moves the thumb under the pointer; a press
    with Ctrl resets the parameter to its default and a following drag moves the thumb from there.

    Threading: everything runs on the message thread except parameterChanged, which may arrive on any thread
    (the host automates the gain from the audio thread) and only asks for a repaint on the message thread (see
    MessageThreadNotifier). The value tree state must outlive the slider.
*/
class TarnSlider final : public juce::Component, public juce::AudioProcessorValueTreeState::Listener
{
public:
    TarnSlider (juce::AudioProcessorValueTreeState& apvts, juce::String parameterID);
    ~TarnSlider() override;

    /** Width in pixels of the band, centred on the slider, that takes presses and wheel moves. */
    void setGrabWidth (int newGrabWidth) noexcept { grabWidth = newGrabWidth; }
    int getGrabWidth() const noexcept { return grabWidth; }

    /** The y of the thumb centre for a normalised value, and back. */
    float valueToY (float normalisedValue) const noexcept;
    float yToValue (float y) const noexcept;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    bool isInsideGrabBand (int x) const noexcept;
    float getThumbScale() const noexcept;
    float getThumbHalfHeight() const noexcept;
    float getTravel() const noexcept;
    float getNormalisedValue() const;
    void write (float normalisedValue);

    bool dragging = false;
    float grabOffset = 0.0f;
    juce::AudioProcessorValueTreeState* apvts;
    juce::String parameterID;
    juce::Image thumbImage;
    int grabWidth = 0;

    // Brings parameter changes from any thread to the message thread.
    std::unique_ptr<MessageThreadNotifier> repaintRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnSlider)
};

} // namespace korvane
