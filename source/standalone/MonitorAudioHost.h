#pragma once

#include "standalone/MonitorDeviceManager.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace korvane
{
/**
    Plays the processor through the monitor's audio device and keeps what the user chose: the audio settings
    ("audioSetup") and the processor's state ("filterState", base64) in the settings it is given, the same keys
    as JUCE's standalone wrapper.

    The device manager offers as many inputs as the processor's default input bus has channels (the JACK client
    always registers that many ports); the processor's bus follows the inputs that are active, as a host's track
    would. The input is never muted: it is what the monitor renders.

    Threading: message thread (the device's callback runs the processor on the audio thread, through JUCE's
    AudioProcessorPlayer).
*/
class MonitorAudioHost final
{
public:
    /** jackClientName: the name of the monitor's JACK client. */
    MonitorAudioHost (std::unique_ptr<juce::AudioProcessor> processor,
                      juce::PropertySet& settings,
                      const juce::String& jackClientName);
    ~MonitorAudioHost();

    /** Opens the saved audio device (or the default one), restores the saved state and starts playing. */
    void start();

    /** Whether the settings held an audio device choice when start() was called. */
    bool hadSavedAudioSetup() const noexcept { return hadSavedSetup; }

    /** Switches to JACK when a JACK server (or PipeWire's JACK layer) answers and JACK is not in use. */
    void preferJackWhenRunning();

    /** Writes the audio settings and the processor's state into the settings. */
    void saveSettings();

    bool saveStateTo (const juce::File& file) const;
    bool loadStateFrom (const juce::File& file);
    void resetToDefaultState();

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    MonitorDeviceManager& getDeviceManager() noexcept { return *deviceManager; }

    int getNumInputChannels() const noexcept { return numInputs; }
    int getNumOutputChannels() const noexcept { return numOutputs; }

    static constexpr const char* audioSetupKey = "audioSetup";
    static constexpr const char* stateKey = "filterState";

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::PropertySet& settings;
    const int numInputs, numOutputs;
    juce::MemoryBlock defaultState;
    std::unique_ptr<MonitorDeviceManager> deviceManager;
    std::unique_ptr<juce::AudioProcessorPlayer> player;
    bool hadSavedSetup = false;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorAudioHost)
};
} // namespace korvane
