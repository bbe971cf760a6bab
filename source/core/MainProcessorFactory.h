#pragma once

#include "IMainProcessorFactory.h"

namespace korvane
{

class ChainParameters;
class HeadTrackingWorker;
class SpeakerActivityManager;

/** Creates MainProcessor chains that read the given parameters and speaker activity (and, with a worker, follow
    the head's orientation). */
class MainProcessorFactory final : public IMainProcessorFactory
{
public:
    MainProcessorFactory (const ChainParameters& parameters,
                          SpeakerActivityManager* speakerActivityManager,
                          HeadTrackingWorker* headTracking = nullptr);

    std::unique_ptr<IMainProcessor> createMainProcessor (const ChainSettings& settings) override;

private:
    const ChainParameters& parameters;
    SpeakerActivityManager* speakerActivityManager;
    HeadTrackingWorker* headTracking;
};

} // namespace korvane
