#include "standalone/MonitorAudioHost.h"

namespace korvane
{
namespace
{
constexpr const char* jackTypeName = "JACK";

int defaultChannels (juce::AudioProcessor& processor, bool isInput)
{
    if (auto* bus = processor.getBus (isInput, 0))
        return bus->getDefaultLayout().size();

    return 0;
}
} // namespace

MonitorAudioHost::MonitorAudioHost (std::unique_ptr<juce::AudioProcessor> processorIn,
                                    juce::PropertySet& settingsIn,
                                    const juce::String& jackClientName)
    : processor (std::move (processorIn))
    , settings (settingsIn)
    , numInputs (defaultChannels (*processor, true))
    , numOutputs (defaultChannels (*processor, false))
    , deviceManager (std::make_unique<MonitorDeviceManager> (jackClientName, numInputs))
    , player (std::make_unique<juce::AudioProcessorPlayer>())
{
    processor->disableNonMainBuses();
    processor->getStateInformation (defaultState);
}

MonitorAudioHost::~MonitorAudioHost()
{
    player->setProcessor (nullptr);
    deviceManager->removeAudioCallback (player.get());
    deviceManager->closeAudioDevice();
}

void MonitorAudioHost::start()
{
    if (started)
        return;

    started = true;
    const auto savedSetup = settings.getXmlValue (audioSetupKey);
    hadSavedSetup = savedSetup != nullptr;

    deviceManager->addAudioCallback (player.get());
    deviceManager->initialise (numInputs, numOutputs, savedSetup.get(), true);

    juce::MemoryBlock state;
    if (state.fromBase64Encoding (settings.getValue (stateKey)) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), (int) state.getSize());

    player->setProcessor (processor.get());
}

void MonitorAudioHost::preferJackWhenRunning()
{
    if (deviceManager->getCurrentAudioDeviceType() == jackTypeName)
        return;

    for (auto* type : deviceManager->getAvailableDeviceTypes())
    {
        if (type->getTypeName() != jackTypeName)
            continue;

        type->scanForDevices();

        // The device list is empty unless a JACK server (or PipeWire's JACK layer) answers.
        if (! type->getDeviceNames (false).isEmpty())
            deviceManager->setCurrentAudioDeviceType (jackTypeName, true);
    }
}

void MonitorAudioHost::saveSettings()
{
    if (const auto setup = deviceManager->createStateXml())
        settings.setValue (audioSetupKey, setup.get());

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    settings.setValue (stateKey, state.toBase64Encoding());
}

bool MonitorAudioHost::saveStateTo (const juce::File& file) const
{
    if (! file.getParentDirectory().isDirectory())
        return false;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return file.replaceWithData (state.getData(), state.getSize());
}

bool MonitorAudioHost::loadStateFrom (const juce::File& file)
{
    juce::MemoryBlock state;

    if (! file.loadFileAsData (state) || state.getSize() == 0)
        return false;

    processor->setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

void MonitorAudioHost::resetToDefaultState()
{
    processor->setStateInformation (defaultState.getData(), (int) defaultState.getSize());
}
} // namespace korvane
