/*
 * Shows a parameter's value as text and turns drags and wheel turns on the label into normalised
 * writes through ParameterGesture. A press only stores the starting value. Each drag event
 * recomputes the value from that start and the total vertical distance, while the wheel steps from
 * the current value. Parameter changes from any thread reach updateText through the
 * MessageThreadNotifier.
 */
#include "DraggableLabelView.h"

#include "MessageThreadNotifier.h"
#include "ParameterGesture.h"
#include "TarnColours.h"

namespace korvane
{

DraggableLabelView::DraggableLabelView (juce::AudioProcessorValueTreeState& apvtsIn, juce::String parameterIDIn)
    : label (juce::String(), juce::String())
    , parameterID (std::move (parameterIDIn))
    , apvts (&apvtsIn)
    , textRequests (std::make_unique<MessageThreadNotifier> (*this, [this] { updateText(); }))
{
    apvts->addParameterListener (parameterID, this);

    addAndMakeVisible (label);
    label.addMouseListener (&mouseListener, false);

    label.setColour (juce::Label::textColourId, TarnColours::indicatorColour);
    label.setJustificationType (juce::Justification::centred);

    mouseListener.onMouseDown = [this] (const juce::MouseEvent& event)
    {
        auto* parameter = apvts->getParameter (parameterID);

        if (parameter == nullptr)
            return;

        // Nothing is written on the press itself, so a Ctrl-click without movement leaves the
        // parameter alone.
        dragStartValue = event.mods.isCtrlDown() ? parameter->getDefaultValue() : parameter->getValue();
    };

    mouseListener.onMouseDrag = [this] (const juce::MouseEvent& event)
    {
        // Dragging up gives a negative distance. From a start of 0.5, 50 pixels up gives 0.75, and
        // 150 pixels down gives -0.25, which is clamped to 0.
        const auto value =
            (double) dragStartValue.load() - (double) event.getDistanceFromDragStartY() / pixelsForFullRange;
        write ((float) juce::jlimit (0.0, 1.0, value));
    };

    mouseListener.onMouseWheelMove = [this] (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
    { write (ParameterGesture::applyWheel (getNormalisedValue(), wheel)); };

    updateText();
}

DraggableLabelView::~DraggableLabelView()
{
    // The parameter listener goes before the notifier is destroyed, so a late parameterChanged
    // can't reach a deleted notifier.
    label.removeMouseListener (&mouseListener);
    apvts->removeParameterListener (parameterID, this);
    textRequests.reset();
}

void DraggableLabelView::resized()
{
    label.setBounds (getLocalBounds());
}

void DraggableLabelView::parameterChanged (const juce::String& changedID, float)
{
    if (changedID == parameterID)
        textRequests->notify();
}

void DraggableLabelView::updateText()
{
    // An unknown parameter ID leaves the text as it was.
    if (auto* parameter = apvts->getParameter (parameterID))
        label.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
}

float DraggableLabelView::getNormalisedValue() const
{
    auto* parameter = apvts->getParameter (parameterID);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void DraggableLabelView::write (float normalisedValue)
{
    ParameterGesture::write (*apvts, parameterID, normalisedValue);
}

} // namespace korvane
