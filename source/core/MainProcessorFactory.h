#pragma once

#include "IMainProcessorFactory.h"

namespace korvane
{

class ChainParameters;
class SpeakerActivityManager;

/** Creates MainProcessor chains that read the given parameters and speaker activity. */
class MainProcessorFactory final : public IMainProcessorFactory
{
public:
    MainProcessorFactory (const ChainParameters& parameters, SpeakerActivityManager* speakerActivityManager);

    std::unique_ptr<IMainProcessor> createMainProcessor (const ChainSettings& settings) override;

private:
    const ChainParameters& parameters;
    SpeakerActivityManager* speakerActivityManager;
};

} // namespace korvane
