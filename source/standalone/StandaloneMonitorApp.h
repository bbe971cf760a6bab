#pragma once

#include "standalone/QuitSignalWatcher.h"

// JUCE's standalone window is a header meant to follow its module headers and its plug-in factory.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace korvane
{
/**
    The standalone headphone monitor: JUCE's standalone window around the full edition's processor, with the
    choices a monitor needs.

    - Its input is what it renders, so it is not muted (JUCE's standalone mutes the input of an effect by default
      to avoid feedback from a microphone); the switch stays under Options.
    - With no saved audio settings it prefers a running JACK server (or PipeWire's JACK layer), so that any
      program's output can be routed into it; otherwise ALSA's default device.
    - Its audio settings and the processor's state are kept in ~/.config/Tarn Processor.settings, written when it
      quits, also on SIGTERM, SIGINT or SIGHUP.
    - Without an audio device it starts all the same and says so, on stderr and in a message box.
*/
class StandaloneMonitorApp final : public juce::JUCEApplication
{
public:
    StandaloneMonitorApp();
    ~StandaloneMonitorApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void preferJackWhenRunning (juce::AudioDeviceManager& deviceManager);
    void reportAudioDevice (juce::AudioDeviceManager& deviceManager);

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
};
} // namespace korvane
