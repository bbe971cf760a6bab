#pragma once

#include "IMainProcessor.h"
#include "rendering/SpeakerLayout.h"

#include <memory>

namespace korvane
{

class SpeakerActivityManager;

/** Creates rendering chains for the graceful update. */
class IMainProcessorFactory
{
public:
    virtual ~IMainProcessorFactory() = default;

    virtual std::unique_ptr<IMainProcessor> createMainProcessor (juce::AudioProcessor& hostProcessor,
                                                                 SpeakerActivityManager* speakerActivityManager,
                                                                 const juce::AudioProcessor::BusesLayout& busesLayout,
                                                                 SpeakerLayoutID layoutId) = 0;
};

} // namespace korvane
