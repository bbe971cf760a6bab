#include "standalone/StandaloneMonitorApp.h"

#include <iostream>

namespace korvane
{
namespace
{
constexpr const char* audioSetupKey = "audioSetup";
constexpr const char* muteInputKey = "shouldMuteInput";
constexpr const char* jackTypeName = "JACK";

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
    const auto hasSavedAudioSetup = settings->containsKey (audioSetupKey);

    if (! settings->containsKey (muteInputKey))
        settings->setValue (muteInputKey, false);

    const auto background =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings, false);

    auto& deviceManager = mainWindow->getPluginHolder()->deviceManager;

    if (! hasSavedAudioSetup)
        preferJackWhenRunning (deviceManager);

    mainWindow->setVisible (true);
    reportAudioDevice (deviceManager);

    quitSignalWatcher = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });
}

void StandaloneMonitorApp::shutdown()
{
    quitSignalWatcher.reset();
    mainWindow.reset();
    appProperties.saveIfNeeded();
}

void StandaloneMonitorApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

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

void StandaloneMonitorApp::preferJackWhenRunning (juce::AudioDeviceManager& deviceManager)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != jackTypeName)
            continue;

        type->scanForDevices();

        // The device list is empty unless a JACK server (or PipeWire's JACK layer) answers.
        if (! type->getDeviceNames (true).isEmpty() && deviceManager.getCurrentAudioDeviceType() != jackTypeName)
            deviceManager.setCurrentAudioDeviceType (jackTypeName, true);
    }
}

void StandaloneMonitorApp::reportAudioDevice (juce::AudioDeviceManager& deviceManager)
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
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
