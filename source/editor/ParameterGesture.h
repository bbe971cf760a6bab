#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane::ParameterGesture
{

/** [message thread] Writes a normalised value to the parameter as one change gesture for the host:
    begin, set and notify, end. Does nothing when the state has no parameter with that ID.
*/
inline void write (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, float normalisedValue)
{
    if (auto* parameter = state.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

/** How far one unit of mouse-wheel travel moves a normalised value. */
inline constexpr float wheelStep = 0.15f;

/** The normalised value after a wheel move, within 0 to 1. */
inline float applyWheel (float normalisedValue, const juce::MouseWheelDetails& wheel)
{
    const auto delta = wheel.deltaY * wheelStep;
    return juce::jlimit (0.0f, 1.0f, normalisedValue + (wheel.isReversed ? -delta : delta));
}

} // namespace korvane::ParameterGesture
