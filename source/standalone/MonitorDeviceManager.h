#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace korvane
{
/**
    The standalone monitor's audio device manager: JUCE's audio systems, with the monitor's own JACK client
    (JackMonitorDeviceType, a fixed set of input ports) in place of JUCE's JACK device.

    Threading: message thread, like JUCE's AudioDeviceManager.
*/
class MonitorDeviceManager final : public juce::AudioDeviceManager
{
public:
    /** clientName: the JACK client's name; numJackInputs: its input ports in_1 ... in_N. */
    MonitorDeviceManager (const juce::String& clientName, int numJackInputs);
    ~MonitorDeviceManager() override;

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    const juce::String clientName;
    const int numJackInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorDeviceManager)
};
} // namespace korvane
