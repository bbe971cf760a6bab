#include "standalone/MonitorDeviceManager.h"

#include "standalone/JackMonitorDeviceType.h"

namespace korvane
{
MonitorDeviceManager::MonitorDeviceManager (const juce::String& clientNameIn, int numJackInputsIn)
    : clientName (clientNameIn)
    , numJackInputs (numJackInputsIn)
{
}

MonitorDeviceManager::~MonitorDeviceManager() = default;

void MonitorDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    auto ownJack = std::make_unique<JackMonitorDeviceType> (clientName, numJackInputs);

    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == ownJack->getTypeName())
        {
            types.set (i, ownJack.release(), true);
            return;
        }

    types.add (ownJack.release());
}
} // namespace korvane
