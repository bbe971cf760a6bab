#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace korvane::test
{
/** Counts the value changes and the gestures (begun and ended) of one parameter, from any thread, for as long
    as it lives.
*/
struct ParameterChangeCounter final : public juce::AudioProcessorParameter::Listener
{
    explicit ParameterChangeCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~ParameterChangeCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }

    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> changes{ 0 }, begins{ 0 }, ends{ 0 };
};
} // namespace korvane::test
