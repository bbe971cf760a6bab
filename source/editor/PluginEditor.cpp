/*
 * Builds the editor's views in z-order, picks the input panel by edition, and places every view by
 * scaling fixed skin-picture rectangles by the window's width over the picture's. The window keeps
 * the picture's aspect ratio, opens at its minimum size and may grow until the picture fills the
 * display's user area. The about and head tracking panels share one overlay whose content is
 * swapped on each click.
 */
#include "PluginEditor.h"

#include "SharedApplicationState.h"

#include "rendering/EmbeddedImageCache.h"

#include "AboutView.h"
#include "BackgroundImageView.h"
#include "ChannelMeterListView.h"
#include "ControlView.h"
#include "DraggableLabelView.h"
#include "HeadTrackingView.h"
#include "LayoutList.h"
#include "LevelMeterView.h"
#include "ListenerView.h"
#include "ModalView.h"
#include "SpeakerLayoutView.h"
#include "TarnColours.h"
#include "TarnSlider.h"
#include "core/ApvtsManager.h"
#include "core/PluginProcessor.h"
#include "services/ListenerResponseService.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"
#include "services/UserGuide.h"

#include <cmath>

namespace korvane
{
namespace
{
constexpr const char* gainLabelName = "GainVolumeLabel@indicator";

// Where the views sit, in pixels of the skin picture.
const juce::Rectangle<float> speakerLayoutArea{ 400.0f, 84.0f, 798.0f, 960.0f };
const juce::Rectangle<float> gainSliderArea{ 1312.0f, 250.0f, 124.0f, 634.0f };
const juce::Rectangle<float> inputMeterArea{ 174.0f, 274.0f, 56.0f, 574.0f };
const juce::Rectangle<float> outputMeterArea{ 1450.0f, 274.0f, 56.0f, 574.0f };
const juce::Rectangle<float> controlViewArea{ 420.0f, 900.0f, 754.0f, 124.0f };
const juce::Rectangle<float> gainLabelArea{ 1340.0f, 892.0f, 180.0f, 40.0f };
const juce::Rectangle<float> layoutListArea{ 106.0f, 892.0f, 196.0f, 44.0f };

/** Space between the full edition's meter well and the channel meters in it, in pixels of the skin picture. */
constexpr float channelMeterInset = 12.0f;

/** Width of the slider's grab band, in pixels of the skin picture. */
constexpr float gainSliderGrabWidth = 48.0f;

// Scales every edge by the same factor, then rounds outwards to cover each partly touched pixel;
// at scale 0.5 the gain slider area 1312, 250, 124, 634 becomes 656, 125, 62, 317.
juce::Rectangle<int> scaleContaining (juce::Rectangle<float> area, float scale)
{
    return juce::Rectangle<float> (area.getX() * scale,
                                   area.getY() * scale,
                                   area.getWidth() * scale,
                                   area.getHeight() * scale)
        .getSmallestIntegerContainer();
}

int roundHalfAwayFromZero (double value)
{
    return (int) std::round (value);
}

// Measures against the display that contains the point 0, 0; std::nullopt when JUCE knows no such
// display.
std::optional<juce::Rectangle<int>> findUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect ({ 0, 0, 1, 1 }))
        return display->userArea;

    return std::nullopt;
}
} // namespace

const juce::Rectangle<float> AudioPluginAudioProcessorEditor::listenerArea{ 420.0f, 6.0f, 760.0f, 74.0f };
const juce::Rectangle<float> AudioPluginAudioProcessorEditor::headTrackingButtonArea{ 1196.0f, 18.0f, 252.0f, 48.0f };

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processorIn,
                                                                  ApvtsManager& apvtsManagerIn)
    : juce::AudioProcessorEditor (processorIn)
    , processor (processorIn)
    , apvtsManager (&apvtsManagerIn)
    , helpPageOpener ([] (const juce::URL& page) { page.launchInDefaultBrowser(); })
{
    auto& valueTreeState = apvtsManager->getValueTreeState();
    const auto& edition = apvtsManager->getEdition();

    setOpaque (true);

    // Added in z-order, bottom to top.
    backgroundView = std::make_unique<BackgroundImageView> (processor.getConfigState(), edition);
    addAndMakeVisible (*backgroundView);

    speakerLayoutView = std::make_unique<SpeakerLayoutView> (*apvtsManager, processor.getSpeakerActivityManager());
    addAndMakeVisible (*speakerLayoutView);

    // The lambda owns one HeadTracker::Reading and is mutable, so that same object is passed to
    // getHeadOrientation on every call.
    if (processor.getHeadTracker() != nullptr)
        speakerLayoutView->setHeadOrientationSource (
            [&processorRef = processor, reading = HeadTracker::Reading()]() mutable
            { return processorRef.getHeadOrientation (reading); });

    // Exactly one of inputMeter and channelMeters is made, and resized tests inputMeter for null
    // to choose the input panel's layout, so the two must stay in step.
    if (edition.isFull())
    {
        channelMeters = std::make_unique<ChannelMeterListView> (processor.getLevelProvider(), *apvtsManager);
        addAndMakeVisible (*channelMeters);
    }
    else
    {
        inputMeter = std::make_unique<LevelMeterView> (processor.getLevelProvider(), LevelMeterView::Source::input);
        addAndMakeVisible (*inputMeter);
    }

    outputMeter = std::make_unique<LevelMeterView> (processor.getLevelProvider(), LevelMeterView::Source::output);
    addAndMakeVisible (*outputMeter);

    // The listener controls need both the full edition and a listener response service; with
    // either missing, listenerView stays null and resized skips it.
    if (auto* listener = processor.getListenerResponses(); listener != nullptr && edition.isFull())
    {
        listenerView = std::make_unique<ListenerView> (*listener);
        addAndMakeVisible (*listenerView);
    }

    layoutList = std::make_unique<LayoutList> (*apvtsManager, processor, edition);
    addAndMakeVisible (*layoutList);

    gainLabel = std::make_unique<DraggableLabelView> (valueTreeState, ParameterIds::masterGain);
    addAndMakeVisible (*gainLabel);
    gainLabel->label.setName (gainLabelName);
    gainLabel->label.setJustificationType (juce::Justification::centred);

    gainSlider = std::make_unique<TarnSlider> (valueTreeState, ParameterIds::masterGain);
    addAndMakeVisible (*gainSlider);

    modalView = std::make_unique<ModalView>();
    addChildComponent (*modalView);

    aboutView = std::make_unique<AboutView> (edition);

    // The panel and its header button exist only when the processor has a head tracker; resized
    // tests the button for null.
    if (auto* tracker = processor.getHeadTracker())
    {
        headTrackingView = std::make_unique<HeadTrackingView> (*tracker, processor.getConfigState());
        // Text in the strip's control colour, which reads on both skins' headers.
        headTrackingButton = std::make_unique<juce::HyperlinkButton> (headTrackingButtonText, juce::URL());
        headTrackingButton->setColour (juce::HyperlinkButton::textColourId, TarnColours::controlColour);
        // The head tracking and about panels take turns as the overlay's content; setContent
        // detaches whichever was shown before.
        headTrackingButton->onClick = [this]
        {
            modalView->setContent (headTrackingView.get());
            modalView->show();
        };
        addAndMakeVisible (*headTrackingButton);
    }

    controlView = std::make_unique<ControlView> (valueTreeState, processor.getConfigState());
    addAndMakeVisible (*controlView);
    controlView->addListener (this);

    const auto imageWidth = backgroundView->getImageWidth();
    const auto imageHeight = backgroundView->getImageHeight();
    const auto limits = calculateSizeLimits (imageWidth, imageHeight, findUserArea());

    // The fixed ratio keeps every later resize in the picture's shape, so the single width-based
    // scale in resized fits both axes.
    getConstrainer()->setFixedAspectRatio ((double) imageWidth / (double) imageHeight);
    setResizable (true, true);
    setResizeLimits (limits.minimumWidth, limits.minimumHeight, limits.maximumWidth, limits.maximumHeight);
    // Opens at the minimum size: for a 1652 x 1078 picture that is 826 x 539.
    setSize (limits.minimumWidth, limits.minimumHeight);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // The about and head tracking views are destroyed before the overlay in reverse declaration
    // order, so the overlay lets go of them first.
    modalView->setContent (nullptr);
    controlView->removeListener (this);
    // The members go in reverse order of declaration; each view unregisters from its service itself.
}

// Runs after every view is gone, because pictureRelease is declared first and so destroyed last.
AudioPluginAudioProcessorEditor::PictureRelease::~PictureRelease()
{
    EmbeddedImageCache::releaseUnused();
}

AudioPluginAudioProcessorEditor::SizeLimits
    AudioPluginAudioProcessorEditor::calculateSizeLimits (int imageWidth,
                                                          int imageHeight,
                                                          std::optional<juce::Rectangle<int>> userArea)
{
    const auto w = (double) imageWidth;
    const auto h = (double) imageHeight;
    const auto aspect = w / h;

    // Without a display (no X server) the picture counts as fitting at its full size.
    const auto availableWidth = userArea.has_value() ? (double) userArea->getWidth() : w;
    const auto availableHeight = userArea.has_value() ? (double) userArea->getHeight() : h;

    // Shrinks to fit the width, then further if the height still overflows: 1652 x 1078 on a 1440
    // x 900 area gives s = 1440/1652, a height near 940, too tall, so s = 900/1078 and the maximum
    // is 1379 x 900.
    auto s = 1.0;

    if (w > availableWidth)
        s = availableWidth / w;

    if (s * h > availableHeight)
        s = availableHeight / h;

    // The maximum never drops below the minimum height, so a display smaller than the minimum
    // leaves the window one fixed size.
    const auto maximumHeight = juce::jmax (s * h, (double) minimumHeight);

    // Both widths come from heights through the aspect ratio, so each limit keeps the picture's
    // shape up to rounding.
    return { roundHalfAwayFromZero (aspect * minimumHeight),
             minimumHeight,
             roundHalfAwayFromZero (aspect * maximumHeight),
             roundHalfAwayFromZero (maximumHeight) };
}

void AudioPluginAudioProcessorEditor::resized()
{
    const auto bounds = getLocalBounds();
    backgroundView->setBounds (bounds);

    // One factor for both axes works only because the aspect ratio is fixed; an 826-wide window
    // over a 1652-wide picture gives 0.5.
    const auto scale = (float) bounds.getWidth() / (float) backgroundView->getImageWidth();

    speakerLayoutView->setBounds (scaleContaining (speakerLayoutArea, scale));
    gainSlider->setBounds (scaleContaining (gainSliderArea, scale));
    gainSlider->setGrabWidth ((int) std::round (gainSliderGrabWidth * scale));
    outputMeter->setBounds (scaleContaining (outputMeterArea, scale));
    controlView->setBounds (scaleContaining (controlViewArea, scale));
    gainLabel->setBounds (scaleContaining (gainLabelArea, scale));
    layoutList->setScale (scale);

    if (inputMeter != nullptr)
    {
        inputMeter->setBounds (scaleContaining (inputMeterArea, scale));
        layoutList->setBounds (scaleContaining (layoutListArea, scale));
    }
    else
    {
        // The full edition's input panel: the channel meters inside the well, the layout list on the wider box.
        channelMeters->setBounds (
            scaleContaining (BackgroundImageView::channelMeterWell.reduced (channelMeterInset), scale));
        layoutList->setBounds (scaleContaining (BackgroundImageView::wideLayoutBox, scale));
    }

    if (headTrackingButton != nullptr)
        headTrackingButton->setBounds (scaleContaining (headTrackingButtonArea, scale));

    if (listenerView != nullptr)
    {
        listenerView->setBounds (scaleContaining (listenerArea, scale));
        listenerView->setScale (scale);
    }

    // The overlay spans the whole editor so its scrim dims everything and catches presses meant
    // for the views behind it.
    modalView->setBounds (bounds);
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics&) {}

void AudioPluginAudioProcessorEditor::aboutButtonClicked (ControlView*)
{
    modalView->setContent (aboutView.get());
    modalView->show();
}

void AudioPluginAudioProcessorEditor::helpButtonClicked (ControlView*)
{
    // Picks the page by edition; the opener receives the address UserGuide::forRunningModule
    // returns for it, by default launching the desktop browser.
    const juce::URL vendorPage (apvtsManager->getEdition().isFull() ? fullEditionHelpPageAddress : helpPageAddress);
    helpPageOpener (UserGuide::forRunningModule (vendorPage).getAddress());
}

void AudioPluginAudioProcessorEditor::setHelpPageOpener (std::function<void (const juce::URL&)> opener)
{
    helpPageOpener = std::move (opener);
}

std::shared_ptr<SharedApplicationState> AudioPluginAudioProcessorEditor::acquireSharedState()
{
    return SharedApplicationState::getInstance();
}

} // namespace korvane
