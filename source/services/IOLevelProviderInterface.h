#pragma once

#include <juce_core/juce_core.h>

namespace korvane
{

/** Read access to the latest per-channel linear peak levels of the plug-in's input and output.

    Threading: message thread.
*/
class IOLevelProviderInterface
{
public:
    virtual ~IOLevelProviderInterface() = default;

    virtual void getInputLevels (juce::Array<float>& levels) = 0;
    virtual void getOutputLevels (juce::Array<float>& levels) = 0;

    /** The same as getInputLevels; the entry the meter views use. */
    virtual void readInputLevels (juce::Array<float>& levels) = 0;

    /** The same as getOutputLevels; the entry the meter views use. */
    virtual void readOutputLevels (juce::Array<float>& levels) = 0;
};

} // namespace korvane
