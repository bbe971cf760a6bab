#pragma once

#include "standalone/MonitorAudioHost.h"
#include "standalone/MonitorWindow.h"
#include "standalone/QuitSignalWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korvane
{
class SharedApplicationState;

/**
    The standalone headphone monitor: the full edition's processor and editor in a window of its own, playing
    through JACK or ALSA.

    - Through JACK it always offers its 24 inputs in_1 ... in_24, free for any patchbay connection, whatever the
      sound card has (JackMonitorDevice); the layout is the user's choice in the editor, or follows the number
      of inputs made active under Options (six of them a 5.1 bus, and so on).
    - Its input is what it renders, so it is never muted.
    - With no saved audio settings it prefers a running JACK server (or PipeWire's JACK layer), so that any
      program's output can be routed into it; otherwise ALSA's default device.
    - Its audio settings, the processor's state and the window's position are kept in
      ~/.config/Tarn Processor.settings, written when it quits, also on SIGTERM, SIGINT or SIGHUP.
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
    void reportAudioDevice();

    juce::ApplicationProperties appProperties;
    std::shared_ptr<SharedApplicationState> sharedState;
    std::unique_ptr<MonitorAudioHost> host;
    std::unique_ptr<MonitorWindow> mainWindow;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
};
} // namespace korvane
