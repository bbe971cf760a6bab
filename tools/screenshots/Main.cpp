// tarn-screenshots OUTPUT_DIR
//
// Creates the plug-in processor and its editor in this process, drives them into a series of scenes (both
// skins, each offered layout, soloed speakers, moving meters, the about panel) and writes each scene as a PNG
// at the editor's opening size (826 x 539) and at the skin picture's size (1652 x 1078). Everything is drawn
// with Component::createComponentSnapshot, so no display is needed.

#include "core/ApvtsManager.h"
#include "core/PluginProcessor.h"
#include "editor/LevelMeterView.h"
#include "editor/PluginEditor.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using namespace korvane;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** One picture: the state of the plug-in to show. */
struct Scene
{
    const char* name;
    bool isDark;
    const char* layout;
    std::vector<const char*> soloed; // speaker labels; the first is soloed, the others are added
    float gainDb;
    std::vector<float> inputAmplitudes; // peak amplitude of the sine fed to each input channel
    bool showAbout; // the about panel stays open: these scenes come last
};

const std::vector<Scene> scenes{
    { "light-stereo", false, "Stereo", {}, 0.0f, { 0.5f, 0.18f }, false },
    { "dark-stereo", true, "Stereo", {}, 0.0f, { 0.5f, 0.18f }, false },
    { "dark-stereo-left-soloed", true, "Stereo", { "L30" }, -6.0f, { 0.35f, 0.35f }, false },
    { "light-stereo-clipping", false, "Stereo", {}, 9.0f, { 1.2f, 0.7f }, false },
    { "light-lfe", false, "LFE", {}, 0.0f, { 0.3f, 0.0f }, false },
    { "dark-lfe", true, "LFE", {}, -12.0f, { 0.3f, 0.0f }, false },
    { "dark-lfe2ch-right-soloed", true, "LFE2ch", { "LFER40" }, 0.0f, { 0.25f, 0.6f }, false },
    { "light-lfe2ch", false, "LFE2ch", {}, 0.0f, { 0.25f, 0.6f }, false },
    { "dark-about", true, "Stereo", {}, 0.0f, { 0.5f, 0.18f }, true },
    { "light-about", false, "Stereo", {}, 0.0f, { 0.5f, 0.18f }, true },
};

/** Feeds the processor sines in real time while the message loop runs its timers (rendering chain updates,
    level analysis, meters).
*/
class AudioFeeder
{
public:
    explicit AudioFeeder (AudioPluginAudioProcessor& processorIn)
        : processor (processorIn)
        , buffer (2, blockSize)
    {
    }

    void run (const std::vector<float>& amplitudes, double seconds)
    {
        const auto numBlocks = (int) std::ceil (seconds * sampleRate / blockSize);
        const auto blockMs = (int) std::lround (1000.0 * blockSize / sampleRate);

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const auto amplitude = channel < (int) amplitudes.size() ? amplitudes[(size_t) channel] : 0.0f;
                const auto frequency = 220.0 * (channel + 1);

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto t = (double) (position + i) / sampleRate;
                    buffer.setSample (channel,
                                      i,
                                      amplitude
                                          * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * t));
                }
            }

            processor.processBlock (buffer, midi);
            position += blockSize;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (blockMs);
        }
    }

private:
    AudioPluginAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};

void applyScene (AudioPluginAudioProcessor& processor, const Scene& scene)
{
    auto& parameters = processor.getApvtsManager();
    parameters.setChoiceByName (ParameterIds::channelConfig, scene.layout);
    parameters.setParameterValue (ParameterIds::masterGain, scene.gainDb);
    processor.getConfigState().setProperty ("isDark", scene.isDark, nullptr);

    const auto& layout = getSpeakerLayoutByName (scene.layout);
    auto& activity = processor.getSpeakerActivityManager();

    // Every speaker on again, then the scene's solo and additions.
    for (const auto& speaker : layout.speakers)
        activity.activateSpeaker (layout.id, speaker.id);

    for (size_t i = 0; i < scene.soloed.size(); ++i)
    {
        for (const auto& speaker : layout.speakers)
        {
            if (speaker.name != scene.soloed[i])
                continue;

            if (i == 0)
                activity.soloSpeaker (layout.id, speaker.id);
            else
                activity.activateSpeaker (layout.id, speaker.id);
        }
    }
}

/** Clicks every level meter of the editor, as a user does to put out the over lamps of the previous scene. */
void resetOverLamps (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
    {
        if (auto* meter = dynamic_cast<LevelMeterView*> (child))
        {
            const auto now = juce::Time::getCurrentTime();
            const juce::Point<float> centre (0.5f * (float) meter->getWidth(), 0.5f * (float) meter->getHeight());
            meter->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                                centre,
                                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation,
                                                juce::MouseInputSource::defaultRotation,
                                                juce::MouseInputSource::defaultTiltX,
                                                juce::MouseInputSource::defaultTiltY,
                                                meter,
                                                meter,
                                                now,
                                                centre,
                                                now,
                                                1,
                                                false));
        }
    }
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

int run (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::cerr << "tarn-screenshots: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    auto* editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (processor->createEditorIfNeeded());

    if (editor == nullptr)
    {
        std::cerr << "tarn-screenshots: the processor made no editor" << std::endl;
        return 1;
    }

    editor->setVisible (true);
    AudioFeeder feeder (*processor);
    auto result = 0;

    for (const auto& scene : scenes)
    {
        applyScene (*processor, scene);

        // The layout change rebuilds the rendering chain and the meters; then the meters follow the signal.
        feeder.run (scene.inputAmplitudes, 1.2);
        resetOverLamps (*editor);
        feeder.run (scene.inputAmplitudes, 0.2);

        if (scene.showAbout)
            editor->aboutButtonClicked (nullptr);

        for (const auto& [width, height] : { std::pair{ 826, 539 }, std::pair{ 1652, 1078 } })
        {
            editor->setSize (width, height);
            feeder.run (scene.inputAmplitudes, 0.1);

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (juce::String (scene.name) + "-" + juce::String (width) + "x"
                                                   + juce::String (height) + ".png");

            if (writePng (image, file))
            {
                std::cout << file.getFullPathName() << std::endl;
            }
            else
            {
                std::cerr << "tarn-screenshots: cannot write " << file.getFullPathName() << std::endl;
                result = 1;
            }
        }

        editor->setSize (826, 539);
    }

    processor->editorBeingDeleted (editor);
    delete editor;
    processor->releaseResources();
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tarn-screenshots OUTPUT_DIR\n"
                     "Renders the editor in this process (no display needed) and writes PNG screenshots of both\n"
                     "skins, each offered layout, soloed speakers, moving meters and the about panel, at 826 x 539\n"
                     "and 1652 x 1078, into OUTPUT_DIR.\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
}
