#include "MainProcessorFactory.h"

#include "MainProcessor.h"

namespace korvane
{

MainProcessorFactory::MainProcessorFactory (const ChainParameters& parametersIn, SpeakerActivityManager* activity)
    : parameters (parametersIn)
    , speakerActivityManager (activity)
{
}

std::unique_ptr<IMainProcessor> MainProcessorFactory::createMainProcessor (const ChainSettings& settings)
{
    return std::make_unique<MainProcessor> (settings, parameters, speakerActivityManager);
}

} // namespace korvane
