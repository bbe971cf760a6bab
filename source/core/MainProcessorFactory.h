#pragma once

#include "IMainProcessorFactory.h"

namespace korvane
{

/** Creates MainProcessor chains. Stateless. */
class MainProcessorFactory final : public IMainProcessorFactory
{
public:
    std::unique_ptr<IMainProcessor> createMainProcessor (juce::AudioProcessor& hostProcessor,
                                                         SpeakerActivityManager* speakerActivityManager,
                                                         const juce::AudioProcessor::BusesLayout& busesLayout,
                                                         SpeakerLayoutID layoutId) override;
};

} // namespace korvane
