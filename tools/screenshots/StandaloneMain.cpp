// tarn-standalone-screenshots OUTPUT_DIR
//
// Opens the standalone monitor's real windows in this process (the main window with its title bar and the audio
// settings window, as the program opens them) on the display, with the monitor's JACK device open when a JACK
// server answers, and writes each window as a PNG: both skins, at the editor's opening size (826 x 539) and at
// the skin picture's size (1652 x 1078). Each picture is JUCE's snapshot of the top-level window, title bar
// included. Run it through tools/screenshots/standalone-screenshots.sh, which starts Xvfb and a JACK server with
// a two-input dummy sound card for it.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/SharedApplicationState.h"
#include "editor/TarnLookAndFeel.h"
#include "services/ParameterIds.h"
#include "services/SkinSettings.h"
#include "standalone/MonitorAudioHost.h"
#include "standalone/MonitorWindow.h"
#include "standalone/XErrorTolerance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
using namespace korvane;

constexpr const char* layout714 = "7.1.4ch (Tp 30\xc2\xb0)";

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void chooseLayout (AudioPluginAudioProcessor& processor, const char* name)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
            processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::channelConfig)))
        if (const auto index = choice->choices.indexOf (juce::CharPointer_UTF8 (name)); index >= 0)
            *choice = index;
}

int writeWindow (juce::Component& window, const juce::File& file)
{
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);

    if (! writePng (image, file))
    {
        std::cerr << "tarn-standalone-screenshots: cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << file.getFullPathName() << std::endl;
    return 0;
}

int run (const juce::File& folder)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "tarn-standalone-screenshots: no display; run it under xvfb-run" << std::endl;
        return 1;
    }

    const auto sharedState = AudioPluginAudioProcessorEditor::acquireSharedState();
    auto owned =
        std::make_unique<AudioPluginAudioProcessor> (Edition::full(), juce::AudioChannelSet::discreteChannels (24));
    auto& processor = *owned;
    juce::PropertySet settings;
    MonitorAudioHost host (std::move (owned), settings, "Tarn Processor");
    host.start();
    host.preferJackWhenRunning();

    if (auto* device = host.getDeviceManager().getCurrentAudioDevice())
        std::cout << "audio device: " << device->getTypeName() << " \"" << device->getName() << "\"" << std::endl;
    else
        std::cerr << "tarn-standalone-screenshots: no audio device (the settings show none)" << std::endl;

    chooseLayout (processor, layout714);
    MonitorWindow window ("Tarn Processor",
                          host,
                          processor.getConfigState(),
                          sharedState->getLookAndFeel(),
                          settings,
                          {});
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    window.showAudioSettings();

    auto* editor = window.getEditor();
    const auto minimumWidth = editor->getConstrainer()->getMinimumWidth();
    const auto minimumHeight = editor->getConstrainer()->getMinimumHeight();
    auto result = 0;

    for (const auto isDark : { true, false })
        for (const auto scale : { 1, 2 })
        {
            processor.getConfigState().setProperty (SkinSettings::isDarkProperty, isDark, nullptr);
            editor->setSize (scale * minimumWidth, scale * minimumHeight);
            runMessageLoopFor (300);

            const auto suffix = juce::String (isDark ? "dark-" : "light-") + juce::String (editor->getWidth()) + "x"
                + juce::String (editor->getHeight()) + ".png";
            result |= writeWindow (window, folder.getChildFile ("standalone-" + suffix));

            if (auto* settingsWindow = window.getAudioSettingsWindow())
                result |= writeWindow (*settingsWindow, folder.getChildFile ("standalone-settings-" + suffix));
        }

    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tarn-standalone-screenshots OUTPUT_DIR" << std::endl;
        return 2;
    }

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "tarn-standalone-screenshots: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    XErrorTolerance::install();
    return run (folder);
}
