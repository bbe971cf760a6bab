#pragma once

#include "IProcessorStateProvider.h"

namespace korvane
{

/** Write-and-gesture access to the plug-in's parameters by parameter ID.

    Every operation does nothing when no parameter has the ID. The typed setters (int and choice) require the
    parameter to be of that JUCE type.
    Threading: message thread.
*/
class IProcessorStateController : public IProcessorStateProvider
{
public:
    /** Sets a real value (snapped to a legal value) and notifies the host. */
    virtual void setParameterValue (juce::String parameterId, float value) = 0;
    virtual void setIntParameterValue (juce::String parameterId, int value) = 0;

    /** Selects the choice with exactly that name; an unknown name changes nothing. */
    virtual void setChoiceByName (juce::String parameterId, juce::String name) = 0;

    /** Selects an offered layout in "Channel Config" (notifying the host); nothing for one not offered. */
    virtual void selectLayout (SpeakerLayoutID layoutId) = 0;
    virtual void setChoiceIndex (juce::String parameterId, int index) = 0;

    virtual void beginParameterChangeGesture (juce::String parameterId) = 0;
    virtual void endParameterChangeGesture (juce::String parameterId) = 0;

    virtual void setNormalisedParameterValue (juce::String parameterId, float value) = 0;
    virtual void setBoolParameterValue (juce::String parameterId, bool value) = 0;
};

} // namespace korvane
