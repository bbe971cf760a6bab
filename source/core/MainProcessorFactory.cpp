/*
 * Builds MainProcessor chains for given settings, handing each one the factory's shared
 * parameters, speaker activity and optional head-tracking worker.
 */
#include "MainProcessorFactory.h"

#include "MainProcessor.h"

namespace korvane
{

MainProcessorFactory::MainProcessorFactory (const ChainParameters& parametersIn,
                                            SpeakerActivityManager* activity,
                                            HeadTrackingWorker* headTrackingIn)
    : parameters (parametersIn)
    , speakerActivityManager (activity)
    , headTracking (headTrackingIn)
{
}

std::unique_ptr<IMainProcessor> MainProcessorFactory::createMainProcessor (const ChainSettings& settings)
{
    // Exceptions from MainProcessor's constructor pass to the caller.
    return std::make_unique<MainProcessor> (settings, parameters, speakerActivityManager, headTracking);
}

} // namespace korvane
