#pragma once

#include "CustomizableMouseListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace korvane
{

class MessageThreadNotifier;

/** The value read-out of a parameter (its current value as text) that can be dragged and scrolled: dragging
    up by 200 pixels covers the parameter's whole normalised range, a press with Ctrl makes the drag count from
    the default value. Every write is one change gesture for the host.

    Threading: everything runs on the message thread except parameterChanged, which may arrive on any thread
    (the host automates the gain from the audio thread) and only asks for the text to be updated on the message
    thread (see MessageThreadNotifier). The value tree state must outlive the view.
*/
class DraggableLabelView final : public juce::Component, public juce::AudioProcessorValueTreeState::Listener
{
public:
    DraggableLabelView (juce::AudioProcessorValueTreeState& apvts, juce::String parameterID);
    ~DraggableLabelView() override;

    /** The read-out; the owner sets its name and justification. */
    juce::Label label;

    void resized() override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The listener through which the label's mouse events arrive. */
    juce::MouseListener& getLabelMouseListener() noexcept { return mouseListener; }

    /** Pixels of vertical drag that cover the whole normalised range. */
    static constexpr double pixelsForFullRange = 200.0;

private:
    void updateText();
    void write (float normalisedValue);
    float getNormalisedValue() const;

    std::atomic<float> dragStartValue{ 0.0f };
    CustomizableMouseListener mouseListener;
    juce::String parameterID;
    juce::AudioProcessorValueTreeState* apvts;

    // Brings parameter changes from any thread to the message thread.
    std::unique_ptr<MessageThreadNotifier> textRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableLabelView)
};

} // namespace korvane
