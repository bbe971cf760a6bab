#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

/** A JUCE parameter that tells the host it cannot be automated. */
template <typename ParameterType>
class UnautomatableParameter : public ParameterType
{
public:
    using ParameterType::ParameterType;

    bool isAutomatable() const override { return false; }
};

} // namespace korvane
