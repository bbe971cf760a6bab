#pragma once

#include "rendering/SpeakerLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

/** Read-and-listen access to the plug-in's parameters by parameter ID, in real units unless a name says
    normalised.

    The getters must be called with an ID of one of the three parameters.
    Threading: message thread.
*/
class IProcessorStateProvider
{
public:
    virtual ~IProcessorStateProvider() = default;

    /** The real value (decibels, choice index, 0/1). */
    virtual float getParameterValue (juce::String parameterId) const = 0;
    virtual int getParameterValueAsInt (juce::String parameterId) const = 0;
    virtual float getNormalisedParameterValue (juce::String parameterId) const = 0;

    /** The current value as text; for "Channel Config" the selected layout's display name. */
    virtual juce::String getParameterText (juce::String parameterId) const = 0;
    virtual float getDefaultNormalisedValue (juce::String parameterId) const = 0;
    virtual bool getParameterValueAsBool (juce::String parameterId) const = 0;

    /** The layout "Channel Config" selects (the catalogue turns the choice into the layout). */
    virtual SpeakerLayoutID getSelectedLayoutId() const = 0;

    virtual void addParameterListener (juce::String parameterId,
                                       juce::AudioProcessorValueTreeState::Listener* listener) = 0;
    virtual void removeParameterListener (juce::String parameterId,
                                          juce::AudioProcessorValueTreeState::Listener* listener) = 0;
};

} // namespace korvane
