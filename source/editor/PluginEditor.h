#pragma once

#include "ControlViewListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvane
{

class SharedApplicationState;

class AboutView;
class ApvtsManager;
class AudioPluginAudioProcessor;
class BackgroundImageView;
class ChannelMeterListView;
class ControlView;
class DraggableLabelView;
class HeadTrackingView;
class LayoutList;
class LevelMeterView;
class ListenerView;
class ModalView;
class SpeakerLayoutView;
class TarnSlider;

/** The plug-in's window. It creates the views, wires each to the processor service it shows, and lays them
    out on a resizable window of fixed aspect ratio: all geometry is written in the pixels of the skin picture
    (1652 x 1078) and scaled to the window's width. It draws nothing itself; the lowest child is the background
    picture. It opens the about panel and the documentation page when the control strip asks, and in the full
    edition the head tracker's panel (HeadTrackingView) from a button in the header.

    The two editions differ in the input panel only: the Lite edition shows the skin's two-bar input meter
    (LevelMeterView) and a layout list in the skin's value box; the full edition, whose layouts have up to 24
    loudspeakers, shows a labelled meter row per loudspeaker (ChannelMeterListView) in a well across the panel
    and a wider layout list (both drawn over the skin by BackgroundImageView), and in the title bar the listener's
    SOFA file and headphone EQ (ListenerView).

    Threading: message thread only. The processor and its services outlive the editor.
*/
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor, public ControlViewListener
{
public:
    AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor, ApvtsManager& apvtsManager);
    ~AudioPluginAudioProcessorEditor() override;

    /** The process-wide state every editor draws with (the look and feel installed as JUCE's default). Each
        processor holds it from its construction to its destruction, so that it outlives the processor's editors.
    */
    static std::shared_ptr<SharedApplicationState> acquireSharedState();

    void resized() override;

    /** Draws nothing: the background view covers the whole (opaque) editor. JUCE requires an opaque component
        to override paint.
    */
    void paint (juce::Graphics& g) override;

    void aboutButtonClicked (ControlView* view) override;
    void helpButtonClicked (ControlView* view) override;

    /** The minimum and maximum window sizes. */
    struct SizeLimits
    {
        int minimumWidth = 0;
        int minimumHeight = 0;
        int maximumWidth = 0;
        int maximumHeight = 0;
    };

    /** The size limits for pictures of that size on a display with that user area; without a display
        (std::nullopt, e.g. no X server) the user area is taken to hold the picture at its full size.
    */
    static SizeLimits
        calculateSizeLimits (int imageWidth, int imageHeight, std::optional<juce::Rectangle<int>> userArea);

    /** The window's height at its minimum (and opening) size. */
    static constexpr int minimumHeight = 539;

    /** The vendor's pages of the two editions, opened by the help button when the bundle carries no user guide
        (see UserGuide).
    */
    static constexpr const char* helpPageAddress = "https://korvane.example.com/tarn-processor-lite/";
    static constexpr const char* fullEditionHelpPageAddress = "https://korvane.example.com/tarn-processor/";

    /** The full edition's button in the header that opens the head tracker's panel. */
    static constexpr const char* headTrackingButtonText = "Head tracking";

    /** Replaces what the help button does with the guide's address (by default: open it in the desktop's
        browser), e.g. to see the address without starting a browser.
    */
    void setHelpPageOpener (std::function<void (const juce::URL&)> opener);

    /** The full edition's SOFA and headphone EQ controls (null in the Lite edition). */
    ListenerView* getListenerView() noexcept { return listenerView.get(); }

    /** Where the full edition's SOFA and headphone EQ controls sit, in pixels of the skin picture: the title bar
        over the diagram. */
    static const juce::Rectangle<float> listenerArea;

    /** Where the full edition's head tracking button sits, in pixels of the skin picture: the title bar, right of
        the SOFA and headphone EQ controls. */
    static const juce::Rectangle<float> headTrackingButtonArea;

private:
    /** Lets the shared picture cache drop the editor's pictures once every view holding them is gone. */
    struct PictureRelease
    {
        ~PictureRelease();
    };

    PictureRelease pictureRelease; // destroyed after every view
    AudioPluginAudioProcessor& processor;
    ApvtsManager* apvtsManager;
    std::function<void (const juce::URL&)> helpPageOpener;
    std::unique_ptr<BackgroundImageView> backgroundView;
    std::unique_ptr<TarnSlider> gainSlider;
    std::unique_ptr<LayoutList> layoutList;
    std::unique_ptr<SpeakerLayoutView> speakerLayoutView;
    std::unique_ptr<LevelMeterView> inputMeter; // Lite edition
    std::unique_ptr<ChannelMeterListView> channelMeters; // full edition
    std::unique_ptr<LevelMeterView> outputMeter;
    std::unique_ptr<ListenerView> listenerView; // full edition
    std::unique_ptr<ModalView> modalView;
    std::unique_ptr<AboutView> aboutView;
    std::unique_ptr<HeadTrackingView> headTrackingView; // full edition
    std::unique_ptr<juce::HyperlinkButton> headTrackingButton; // full edition, in the header
    std::unique_ptr<ControlView> controlView;
    std::unique_ptr<DraggableLabelView> gainLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};

} // namespace korvane
