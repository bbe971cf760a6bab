/*
 * Builds the bottom strip's four children and lays them out by scaling fixed design rectangles to
 * the current width. It keeps the skin switch's picture in step with the shared settings tree.
 * Clicking the switch only writes the inverted isDark property. The picture changes when the tree
 * reports that property back through valueTreePropertyChanged, so a change made anywhere else
 * updates the switch the same way. The info and help buttons pass their clicks to every registered
 * ControlViewListener.
 */
#include "ControlView.h"

#include "TarnColours.h"
#include "services/SkinSettings.h"

#include "rendering/EmbeddedImageCache.h"

#include <TarnUiResources.h>

namespace korvane
{
namespace
{
constexpr const char* modeCaption = "Mode";
constexpr const char* modeLabelName = "SkinMode@control";

// Design rectangles in a strip 377 units wide.
const juce::Rectangle<double> modeLabelArea{ 161.0, 25.0, 45.0, 16.0 };
// Starts 1.72 units above the strip's top edge, so its scaled bounds begin at a negative y: at a
// width of 377 pixels the y rounds to -2.
const juce::Rectangle<double> skinSwitchArea{ 180.28, -1.72, 121.44, 75.44 };
const juce::Rectangle<double> infoButtonArea{ 309.0, 25.0, 20.0, 20.0 };
const juce::Rectangle<double> helpButtonArea{ 339.0, 25.0, 20.0, 20.0 };

/** The smallest integer rectangle that contains the scaled rectangle. */
juce::Rectangle<int> scaleContaining (juce::Rectangle<double> area, double scale)
{
    // Floors the left and top and ceils the right and bottom edges. At a width of 500 (scale
    // 1.3263), modeLabelArea spans 213.53 to 273.21, which gives x 213 and width 61.
    return juce::Rectangle<double> (area.getX() * scale,
                                    area.getY() * scale,
                                    area.getWidth() * scale,
                                    area.getHeight() * scale)
        .getSmallestIntegerContainer();
}

/** Each scaled value taken to single precision and rounded on its own. */
juce::Rectangle<int> scaleRounding (juce::Rectangle<double> area, double scale)
{
    // Unlike scaleContaining, the width and height are rounded on their own rather than derived
    // from rounded edges. At width 500, skinSwitchArea becomes x 239, y -2, width 161, height 100.
    return { juce::roundToInt ((float) (area.getX() * scale)),
             juce::roundToInt ((float) (area.getY() * scale)),
             juce::roundToInt ((float) (area.getWidth() * scale)),
             juce::roundToInt ((float) (area.getHeight() * scale)) };
}

juce::Image loadImage (const char* data, int size)
{
    return EmbeddedImageCache::get (data, size);
}

void setButtonImages (juce::ImageButton& button, const juce::Image& image, float overlayAlpha)
{
    // The same picture serves normal, hover and pressed states; hovering tints it white and
    // pressing tints it black, both at overlayAlpha. A hit-test threshold of 0 lets the whole
    // bounds take clicks, not only opaque pixels.
    button.setImages (false,
                      true,
                      true,
                      image,
                      1.0f,
                      TarnColours::transparent,
                      image,
                      1.0f,
                      juce::Colours::white.withAlpha (overlayAlpha),
                      image,
                      1.0f,
                      juce::Colours::black.withAlpha (overlayAlpha),
                      0.0f);
}
} // namespace

// Both skin pictures are kept as members because updateSkinSwitch reapplies one of them on every
// isDark change; the icon pictures are needed only once, here.
ControlView::ControlView (juce::AudioProcessorValueTreeState&, juce::ValueTree settingsIn)
    : settings (std::move (settingsIn))
    , lightActiveImage (loadImage (TarnUiResources::Light_Mode_Active_png, TarnUiResources::Light_Mode_Active_pngSize))
    , darkActiveImage (loadImage (TarnUiResources::Dark_Mode_Active_png, TarnUiResources::Dark_Mode_Active_pngSize))
{
    const auto infoImage = loadImage (TarnUiResources::Info_Icon_png, TarnUiResources::Info_Icon_pngSize);
    const auto helpImage = loadImage (TarnUiResources::Help_Icon_png, TarnUiResources::Help_Icon_pngSize);

    addAndMakeVisible (modeLabel);
    addAndMakeVisible (skinSwitch);
    addAndMakeVisible (infoButton);
    addAndMakeVisible (helpButton);

    // The strip itself lets presses through to what lies behind it; its children take them.
    setInterceptsMouseClicks (false, true);

    modeLabel.setText (modeCaption, juce::dontSendNotification);
    modeLabel.setJustificationType (juce::Justification::centredLeft);
    modeLabel.setName (modeLabelName);

    // Shows the current skin before any change arrives; after this only valueTreePropertyChanged
    // calls it.
    updateSkinSwitch();

    setButtonImages (infoButton, infoImage, 0.2f);
    setButtonImages (helpButton, helpImage, 0.2f);

    skinSwitch.onClick = [this] { toggleSkin(); };
    infoButton.onClick = [this] { listeners.call ([this] (ControlViewListener& l) { l.aboutButtonClicked (this); }); };
    helpButton.onClick = [this] { listeners.call ([this] (ControlViewListener& l) { l.helpButtonClicked (this); }); };

    // Registered once every child is set up, and removed in the destructor so the tree never calls
    // back into a destroyed view.
    settings.addListener (this);
}

ControlView::~ControlView()
{
    settings.removeListener (this);
}

void ControlView::addListener (ControlViewListener* listener)
{
    listeners.add (listener);
}

void ControlView::removeListener (ControlViewListener* listener)
{
    listeners.remove (listener);
}

void ControlView::resized()
{
    // A strip 754 pixels wide gives a scale of 2, so every design unit becomes two pixels.
    const auto s = (double) getWidth() / designWidth;

    modeLabel.setBounds (scaleContaining (modeLabelArea, s));
    skinSwitch.setBounds (scaleRounding (skinSwitchArea, s));
    infoButton.setBounds (scaleContaining (infoButtonArea, s));
    helpButton.setBounds (scaleContaining (helpButtonArea, s));
}

void ControlView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Property changes in child trees also reach this listener, so the check keeps to the settings
    // tree itself and to its isDark property.
    if (tree == settings && property.toString() == SkinSettings::isDarkProperty)
        updateSkinSwitch();
}

void ControlView::toggleSkin()
{
    // A missing property reads as false, so the first click turns the dark skin on. Setting the
    // property calls valueTreePropertyChanged synchronously, which repaints the switch; no undo
    // manager is given, so the flip can't be undone.
    const auto isDark = (bool) settings.getProperty (SkinSettings::isDarkProperty);
    settings.setProperty (SkinSettings::isDarkProperty, ! isDark, nullptr);
}

void ControlView::updateSkinSwitch()
{
    const auto isDark = (bool) settings.getProperty (SkinSettings::isDarkProperty);
    // A missing property shows the light picture. The switch gets a fainter hover and press tint
    // (0.05) than the two icon buttons (0.2).
    setButtonImages (skinSwitch, isDark ? darkActiveImage : lightActiveImage, 0.05f);
}

} // namespace korvane
