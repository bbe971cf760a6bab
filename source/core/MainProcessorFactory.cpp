#include "MainProcessorFactory.h"

#include "MainProcessor.h"

namespace korvane
{

std::unique_ptr<IMainProcessor>
    MainProcessorFactory::createMainProcessor (juce::AudioProcessor& hostProcessor,
                                               SpeakerActivityManager* speakerActivityManager,
                                               const juce::AudioProcessor::BusesLayout& busesLayout,
                                               SpeakerLayoutID layoutId)
{
    return std::make_unique<MainProcessor> (hostProcessor, speakerActivityManager, busesLayout, layoutId);
}

} // namespace korvane
