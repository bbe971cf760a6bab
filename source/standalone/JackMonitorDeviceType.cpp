#include "standalone/JackMonitorDeviceType.h"

#include "standalone/JackLibrary.h"
#include "standalone/JackMonitorDevice.h"

namespace korvane
{
namespace
{
constexpr const char* jackTypeName = "JACK";
constexpr const char* scanningClientName = "Tarn device scan";
constexpr const char* soundCardClientName = "system";

/** The names of the clients that own ports of that direction, in the server's order, without the monitor's. */
juce::StringArray
    findClients (const JackLibrary& jack, jack_client_t* client, unsigned long direction, const juce::String& ownName)
{
    juce::StringArray names;

    if (const char** ports = jack.getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, direction))
    {
        for (auto** port = ports; *port != nullptr; ++port)
        {
            const auto owner = juce::String (juce::CharPointer_UTF8 (*port)).upToFirstOccurrenceOf (":", false, false);

            if (owner != ownName && owner != scanningClientName)
                names.addIfNotAlreadyThere (owner);
        }

        jack.free (ports);
    }

    return names;
}
} // namespace

JackMonitorDeviceType::JackMonitorDeviceType (const juce::String& clientNameIn, int numInputPortsIn)
    : juce::AudioIODeviceType (jackTypeName)
    , clientName (clientNameIn)
    , numInputPorts (numInputPortsIn)
{
}

JackMonitorDeviceType::~JackMonitorDeviceType()
{
    cancelPendingUpdate();
}

void JackMonitorDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();

    const auto* jack = JackLibrary::get();
    if (jack == nullptr)
        return;

    jack_status_t status{};
    auto* scanner = jack->clientOpen (scanningClientName, JackNoStartServer, &status);
    if (scanner == nullptr)
        return;

    outputNames = findClients (*jack, scanner, JackPortIsInput, clientName);
    outputNames.move (outputNames.indexOf (soundCardClientName), 0);
    outputNames.add (JackMonitorDevice::freeOutputsName);

    inputNames = findClients (*jack, scanner, JackPortIsOutput, clientName);
    inputNames.insert (0, JackMonitorDevice::freeInputsName);

    jack->clientClose (scanner);
}

juce::StringArray JackMonitorDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackMonitorDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackMonitorDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* jackDevice = dynamic_cast<JackMonitorDevice*> (device))
        return asInput ? inputNames.indexOf (jackDevice->getInputClientName())
                       : outputNames.indexOf (jackDevice->getOutputClientName());

    return -1;
}

bool JackMonitorDeviceType::hasSeparateInputsAndOutputs() const
{
    return true;
}

juce::AudioIODevice* JackMonitorDeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String& inputDeviceName)
{
    const auto* jack = JackLibrary::get();

    if (jack == nullptr || (! outputNames.contains (outputDeviceName) && ! inputNames.contains (inputDeviceName)))
        return nullptr;

    return new JackMonitorDevice (*jack,
                                  clientName,
                                  numInputPorts,
                                  outputDeviceName,
                                  inputDeviceName,
                                  [this] { triggerAsyncUpdate(); });
}

void JackMonitorDeviceType::handleAsyncUpdate()
{
    // The device manager looks for its device in the lists: after the server has gone they are empty, so it
    // closes the device and falls back to another one.
    scanForDevices();
    callDeviceChangeListeners();
}
} // namespace korvane
