// tarn-screenshots OUTPUT_DIR
//
// Creates the plug-in processor and its editor in this process, once per edition, drives them into a series of
// scenes (both skins, each Lite layout and three of the full edition's on their own input buses, soloed speakers,
// moving meters, the layout list's pop-up, the about panel) and writes each scene as a PNG at the editor's
// opening size (826 x 539) and at the skin picture's size (1652 x 1078). Everything is drawn with
// Component::createComponentSnapshot, so no display is needed.

#include "core/ApvtsManager.h"
#include "core/PluginProcessor.h"
#include "editor/ChannelMeterListView.h"
#include "editor/LayoutList.h"
#include "editor/LevelMeterView.h"
#include "editor/PluginEditor.h"
#include "rendering/LayoutChannelSets.h"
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
    const char* layout; // UTF-8
    std::vector<const char*> soloed; // speaker labels; the first is soloed, the others are added
    float gainDb;
    std::vector<float> inputAmplitudes; // peak amplitude of the sine fed to each input channel
    bool showAbout = false; // the about panel stays open: these scenes come last
    bool showLayoutMenu = false; // the layout list's pop-up, opened inside the editor for the picture
    float yawDegrees = 0.0f; // the full edition's head, turned to the left by this much
    bool showHeadTracking = false; // the head tracker's panel stays open: after the about panel
};

const std::vector<Scene> liteScenes{
    { "light-stereo", false, "Stereo", {}, 0.0f, { 0.5f, 0.18f } },
    { "dark-stereo", true, "Stereo", {}, 0.0f, { 0.5f, 0.18f } },
    { "dark-stereo-left-soloed", true, "Stereo", { "L30" }, -6.0f, { 0.35f, 0.35f } },
    { "light-stereo-clipping", false, "Stereo", {}, 9.0f, { 1.2f, 0.7f } },
    { "light-lfe", false, "LFE", {}, 0.0f, { 0.3f, 0.0f } },
    { "dark-lfe", true, "LFE", {}, -12.0f, { 0.3f, 0.0f } },
    { "dark-lfe2ch-right-soloed", true, "LFE2ch", { "LFER40" }, 0.0f, { 0.25f, 0.6f } },
    { "light-lfe2ch", false, "LFE2ch", {}, 0.0f, { 0.25f, 0.6f } },
    { "dark-about", true, "Stereo", {}, 0.0f, { 0.5f, 0.18f }, true },
    { "light-about", false, "Stereo", {}, 0.0f, { 0.5f, 0.18f }, true },
};

/** Input levels that differ from channel to channel (-34 dB to -10 dB), one channel over full scale when asked. */
std::vector<float> mixedAmplitudes (int numChannels, int clippingChannel = -1)
{
    std::vector<float> amplitudes;

    for (int c = 0; c < numChannels; ++c)
        amplitudes.push_back (c == clippingChannel ? 1.2f : 0.02f + 0.3f * (float) ((c * 7) % 11) / 10.0f);

    return amplitudes;
}

const char* const layout714 = "7.1.4ch (Tp 30\xc2\xb0)";

const std::vector<Scene> fullScenes{
    { "full-light-5.1ch", false, "5.1ch", {}, -6.0f, mixedAmplitudes (6) },
    { "full-dark-5.1ch-clipping", true, "5.1ch", {}, -18.0f, mixedAmplitudes (6, 2) },
    { "full-light-7.1.4ch", false, layout714, {}, -9.0f, mixedAmplitudes (12) },
    { "full-dark-7.1.4ch", true, layout714, {}, -9.0f, mixedAmplitudes (12) },
    { "full-dark-7.1.4ch-height-soloed", true, layout714, { "HL30", "HR30" }, -3.0f, mixedAmplitudes (12) },
    { "full-light-7.1.4ch-head-turned", false, layout714, {}, -9.0f, mixedAmplitudes (12), false, false, 40.0f },
    { "full-light-22.2ch", false, "22.2ch", {}, -12.0f, mixedAmplitudes (24) },
    { "full-dark-22.2ch", true, "22.2ch", {}, -12.0f, mixedAmplitudes (24) },
    { "full-light-22.2ch-top-soloed", false, "22.2ch", { "TpFC" }, 0.0f, mixedAmplitudes (24) },
    { "full-dark-22.2ch-layout-list", true, "22.2ch", {}, -12.0f, mixedAmplitudes (24), false, true },
    { "full-light-about", false, "22.2ch", {}, -12.0f, mixedAmplitudes (24), true },
    { "full-light-head-tracking", false, layout714, {}, -9.0f, mixedAmplitudes (12), false, false, 0.0f, true },
};

/** Feeds the processor sines in real time while the message loop runs its timers (rendering chain updates,
    level analysis, meters).
*/
class AudioFeeder
{
public:
    explicit AudioFeeder (AudioPluginAudioProcessor& processorIn)
        : processor (processorIn)
    {
    }

    void run (const std::vector<float>& amplitudes, double seconds)
    {
        const auto numChannels =
            juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

        if (buffer.getNumChannels() != numChannels)
            buffer.setSize (numChannels, blockSize);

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

/** The full edition plays each layout on the input bus of its speaker arrangement, as a host's track of that
    format gives it; the processor is released and prepared again around the change, as hosts do.
*/
void setInputBusFor (AudioPluginAudioProcessor& processor, const SpeakerLayout& layout)
{
    const auto bus = getLayoutChannelSet (layout.id);

    if (processor.getBus (true, 0)->getCurrentLayout() == bus)
        return;

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (bus);
    buses.outputBuses.add (juce::AudioChannelSet::stereo());

    processor.releaseResources();

    if (! processor.setBusesLayout (buses))
        std::cerr << "tarn-screenshots: the processor refused the bus " << bus.getDescription() << std::endl;

    processor.prepareToPlay (sampleRate, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the bus change's messages
}

void applyScene (AudioPluginAudioProcessor& processor, const Scene& scene)
{
    const auto layoutName = juce::String::fromUTF8 (scene.layout);
    const auto& layout = getSpeakerLayoutByName (layoutName);

    if (processor.getApvtsManager().getEdition().isFull())
        setInputBusFor (processor, layout);

    auto& parameters = processor.getApvtsManager();
    parameters.setChoiceByName (ParameterIds::channelConfig, layoutName);
    parameters.setParameterValue (ParameterIds::masterGain, scene.gainDb);

    if (processor.getApvtsManager().getEdition().isFull())
        parameters.setParameterValue (ParameterIds::yaw, scene.yawDegrees);
    processor.getConfigState().setProperty ("isDark", scene.isDark, nullptr);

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
        if (dynamic_cast<LevelMeterView*> (child) != nullptr || dynamic_cast<ChannelMeterListView*> (child) != nullptr)
        {
            auto* meter = child;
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

/** True when JUCE sees a display: a pop-up menu places itself on one, even inside the editor. */
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Opens the layout list's pop-up as a click does, but inside the editor (a host shows it as a window of its own,
    which a snapshot of the editor would not contain), and leaves it open.
*/
void showLayoutMenu (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
    {
        auto* list = dynamic_cast<LayoutList*> (child);

        if (list == nullptr)
            continue;

        auto& box = list->getComboBox();
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));

        if (label == nullptr)
            return;

        auto menu = *box.getRootMenu();

        for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
            if (item.getItem().itemID != 0)
                item.getItem().isTicked = item.getItem().itemID == box.getSelectedId();

        auto& lookAndFeel = box.getLookAndFeel();
        menu.setLookAndFeel (&lookAndFeel);
        menu.showMenuAsync (lookAndFeel.getOptionsForComboBoxPopupMenu (box, *label).withParentComponent (&editor));
    }
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

int renderEdition (const Edition& edition, const std::vector<Scene>& scenes, const juce::File& folder)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor> (edition);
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
        if (scene.showLayoutMenu && ! hasDisplay())
        {
            std::cerr << "tarn-screenshots: no display, so no picture of the layout list's pop-up (" << scene.name
                      << "); run the tool under xvfb-run -a for it" << std::endl;
            continue;
        }

        applyScene (*processor, scene);

        // The layout change rebuilds the rendering chain and the meters; then the meters follow the signal.
        feeder.run (scene.inputAmplitudes, 1.2);
        resetOverLamps (*editor);
        feeder.run (scene.inputAmplitudes, 0.2);

        if (scene.showAbout)
            editor->aboutButtonClicked (nullptr);

        if (scene.showHeadTracking)
            for (auto* child : editor->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr
                    && button->getButtonText() == AudioPluginAudioProcessorEditor::headTrackingButtonText)
                {
                    button->triggerClick();
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                }

        for (const auto& [width, height] : { std::pair{ 826, 539 }, std::pair{ 1652, 1078 } })
        {
            editor->setSize (width, height);
            feeder.run (scene.inputAmplitudes, 0.1);

            // Snapped at once: a menu without keyboard focus (there is none here) closes on its next timer tick.
            if (scene.showLayoutMenu)
                showLayoutMenu (*editor);

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (juce::String (scene.name) + "-" + juce::String (width) + "x"
                                                   + juce::String (height) + ".png");

            if (scene.showLayoutMenu)
                juce::PopupMenu::dismissAllActiveMenus();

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

int run (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::cerr << "tarn-screenshots: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    const auto lite = renderEdition (Edition::lite(), liteScenes, folder);
    const auto full = renderEdition (Edition::full(), fullScenes, folder);
    return lite != 0 ? lite : full;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tarn-screenshots OUTPUT_DIR\n"
                     "Renders the editors of both editions in this process (no display needed) and writes PNG\n"
                     "screenshots of both skins, the Lite layouts and 5.1, 7.1.4 and 22.2 in the full edition,\n"
                     "soloed speakers, moving meters, the layout list and the about panel, at 826 x 539 and\n"
                     "1652 x 1078, into OUTPUT_DIR.\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
}
