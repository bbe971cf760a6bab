#include "standalone/StandaloneMonitorApp.h"

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/SharedApplicationState.h"
#include "editor/TarnLookAndFeel.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <iostream>

namespace korvane
{
namespace
{
juce::String describe (juce::AudioIODevice& device)
{
    return device.getTypeName() + " device \"" + device.getName() + "\", "
        + juce::String (device.getActiveInputChannels().countNumberOfSetBits()) + " inputs, "
        + juce::String (device.getActiveOutputChannels().countNumberOfSetBits()) + " outputs, "
        + juce::String (device.getCurrentSampleRate(), 0) + " Hz, "
        + juce::String (device.getCurrentBufferSizeSamples()) + " samples";
}
} // namespace

StandaloneMonitorApp::StandaloneMonitorApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

StandaloneMonitorApp::~StandaloneMonitorApp() = default;

const juce::String StandaloneMonitorApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneMonitorApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

bool StandaloneMonitorApp::moreThanOneInstanceAllowed()
{
    return true;
}

void StandaloneMonitorApp::anotherInstanceStarted (const juce::String&) {}

void StandaloneMonitorApp::initialise (const juce::String&)
{
    auto* settings = appProperties.getUserSettings();

    // The editor's look and feel lives as long as the application, whatever happens to the processor.
    sharedState = AudioPluginAudioProcessorEditor::acquireSharedState();

    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
    auto* tarnProcessor = dynamic_cast<AudioPluginAudioProcessor*> (processor.get());
    jassert (tarnProcessor != nullptr);
    const auto skinState = tarnProcessor->getConfigState();

    host = std::make_unique<MonitorAudioHost> (std::move (processor), *settings, getApplicationName());
    host->start();

    if (! host->hadSavedAudioSetup())
        host->preferJackWhenRunning();

    mainWindow = std::make_unique<MonitorWindow> (getApplicationName(),
                                                  *host,
                                                  skinState,
                                                  sharedState->getLookAndFeel(),
                                                  *settings,
                                                  [this] { systemRequestedQuit(); });
    mainWindow->setVisible (true);
    reportAudioDevice();

    quitSignalWatcher = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });
}

void StandaloneMonitorApp::shutdown()
{
    quitSignalWatcher.reset();

    if (host != nullptr)
        host->saveSettings();

    mainWindow.reset();
    host.reset();
    sharedState.reset();
    appProperties.saveIfNeeded();
}

void StandaloneMonitorApp::systemRequestedQuit()
{
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    quit();
}

void StandaloneMonitorApp::reportAudioDevice()
{
    if (auto* device = host->getDeviceManager().getCurrentAudioDevice())
    {
        std::cout << getApplicationName() << ": playing through " << describe (*device) << std::endl;
        return;
    }

    const juce::String message = "No audio device could be opened. " + getApplicationName()
        + " runs without sound until you choose a device under Options.";
    std::cerr << getApplicationName() << ": " << message << std::endl;

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("No audio device")
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}
} // namespace korvane

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new korvane::StandaloneMonitorApp();
}
