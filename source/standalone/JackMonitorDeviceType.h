#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace korvane
{
/**
    The "JACK" audio system of the standalone monitor: its devices are JackMonitorDevice clients with a fixed
    number of input ports. The output "devices" are the server's clients that have inputs ("system", the sound
    card's playback ports, first), plus JackMonitorDevice::freeOutputsName; the input "devices" are
    JackMonitorDevice::freeInputsName first (the default: nothing is connected to the inputs), then the clients
    that have outputs, whose outputs are connected to the inputs in order when the device opens.

    Without libjack or without a running server, both lists are empty.

    Threading: message thread, like every JUCE device type; a device's notice that the server has gone arrives
    on any thread and is passed on to the listeners on the message thread.
*/
class JackMonitorDeviceType final : public juce::AudioIODeviceType, private juce::AsyncUpdater
{
public:
    /** clientName: the monitor's JACK client name; numInputPorts: its in_1 ... in_N. */
    JackMonitorDeviceType (const juce::String& clientName, int numInputPorts);
    ~JackMonitorDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    void handleAsyncUpdate() override;

    const juce::String clientName;
    const int numInputPorts;
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackMonitorDeviceType)
};
} // namespace korvane
