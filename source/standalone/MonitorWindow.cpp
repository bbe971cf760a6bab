#include "standalone/MonitorWindow.h"

#include "services/SkinSettings.h"
#include "standalone/MonitorAudioHost.h"

namespace korvane
{
namespace
{
constexpr const char* windowXKey = "windowX";
constexpr const char* windowYKey = "windowY";
constexpr const char* stateFilePattern = "*.tarnstate";

/** Space around the title bar's button and title, at scale 1. */
constexpr int titleBarGap = 8;

/** The Options button's height, as a share of the title bar's. */
constexpr float optionsButtonHeightShare = 0.74f;

MonitorLookAndFeel::Skin skinOf (const juce::ValueTree& state)
{
    return (bool) state.getProperty (SkinSettings::isDarkProperty, false) ? MonitorLookAndFeel::Skin::dark
                                                                          : MonitorLookAndFeel::Skin::light;
}
} // namespace

MonitorWindow::MonitorWindow (const juce::String& title,
                              MonitorAudioHost& hostIn,
                              juce::ValueTree skinStateIn,
                              juce::LookAndFeel& editorLookAndFeel,
                              juce::PropertySet& settingsIn,
                              std::function<void()> onQuitRequestedIn)
    : juce::DocumentWindow (title, juce::Colours::black, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    , host (hostIn)
    , skinState (std::move (skinStateIn))
    , settings (settingsIn)
    , onQuitRequested (std::move (onQuitRequestedIn))
    , lookAndFeel (std::make_unique<MonitorLookAndFeel> (editorLookAndFeel.getTypefaceForFont (juce::Font())))
    , optionsButton (optionsButtonText)
    , titleLabel ("title", title)
{
    lookAndFeel->setSkin (skinOf (skinState));
    setLookAndFeel (lookAndFeel.get());
    setUsingNativeTitleBar (false);
    setResizable (false, false);

    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };
    Component::addAndMakeVisible (optionsButton);

    titleLabel.setFont (juce::Font (MonitorLookAndFeel::titleFontHeight));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setInterceptsMouseClicks (false, false);
    Component::addAndMakeVisible (titleLabel);

    auto& processor = host.getProcessor();
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                        : new juce::GenericAudioProcessorEditor (processor));
    editor->setLookAndFeel (&editorLookAndFeel);
    if (auto* constrainer = editor->getConstrainer())
        editorMinimumWidth = constrainer->getMinimumWidth();
    editor->addComponentListener (this);
    setContentNonOwned (editor.get(), true);

    skinState.addListener (this);
    updateLook();

    const auto x = settings.getIntValue (windowXKey, std::numeric_limits<int>::min());
    const auto y = settings.getIntValue (windowYKey, std::numeric_limits<int>::min());
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (x != std::numeric_limits<int>::min() && y != std::numeric_limits<int>::min() && display != nullptr)
        setBounds (getBounds().withPosition (x, y).constrainedWithin (display->userArea));
    else
        centreWithSize (getWidth(), getHeight());
}

MonitorWindow::~MonitorWindow()
{
    settings.setValue (windowXKey, getX());
    settings.setValue (windowYKey, getY());

    settingsWindow.reset();
    fileChooser.reset();
    skinState.removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        clearContentComponent();
        host.getProcessor().editorBeingDeleted (editor.get());
        editor->setLookAndFeel (nullptr);
        editor.reset();
    }

    setLookAndFeel (nullptr);
}

void MonitorWindow::showAudioSettings()
{
    if (settingsWindow == nullptr)
    {
        settingsWindow = std::make_unique<AudioSettingsWindow> (host.getDeviceManager(),
                                                                host.getNumInputChannels(),
                                                                host.getNumOutputChannels(),
                                                                *lookAndFeel,
                                                                [this] { closeAudioSettings(); });

        placeAudioSettings();
        settingsWindow->addToDesktop();
    }

    settingsWindow->setVisible (true);
    settingsWindow->toFront (true);
}

void MonitorWindow::placeAudioSettings()
{
    // Beside the main window, right or left, where the screen has room; else over it.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds());
    const auto size = settingsWindow->getBounds();
    const auto gap = juce::roundToInt ((float) titleBarGap * lookAndFeel->getScale());

    for (const auto& area :
         { size.withPosition (getRight() + gap, getY()), size.withPosition (getX() - gap - size.getWidth(), getY()) })
        if (display == nullptr || display->userArea.contains (area))
        {
            settingsWindow->setBounds (area);
            return;
        }

    settingsWindow->setBounds (size.withCentre (getBounds().getCentre()).constrainedWithin (display->userArea));
}

void MonitorWindow::closeAudioSettings()
{
    settingsWindow.reset();
}

void MonitorWindow::closeButtonPressed()
{
    if (onQuitRequested != nullptr)
        onQuitRequested();
}

void MonitorWindow::resized()
{
    juce::DocumentWindow::resized();

    const auto scale = lookAndFeel->getScale();
    const auto gap = juce::roundToInt ((float) titleBarGap * scale);
    auto bar = getTitleBarArea();

    const auto buttonHeight = juce::roundToInt ((float) bar.getHeight() * optionsButtonHeightShare);
    const auto buttonWidth = lookAndFeel->getTextButtonWidthToFitText (optionsButton, buttonHeight);
    optionsButton.setBounds (bar.getX() + gap, bar.getCentreY() - buttonHeight / 2, buttonWidth, buttonHeight);

    // The title is centred in the window, clear of the Options button and the window's buttons.
    auto right = bar.getRight();
    if (auto* minimise = getMinimiseButton())
        right = juce::jmin (right, minimise->getX());

    const auto side = juce::jmax (optionsButton.getRight() + gap, getWidth() - right + gap);
    titleLabel.setBounds (bar.withX (side).withRight (getWidth() - side));
}

void MonitorWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());
    menu.addItem (audioSettingsItem, "Audio Settings...");
    menu.addSeparator();
    menu.addItem (saveStateItem, "Save State...");
    menu.addItem (loadStateItem, "Load State...");
    menu.addSeparator();
    menu.addItem (resetStateItem, "Reset to Default State");

    juce::Component::SafePointer<MonitorWindow> window (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                        [window] (int result)
                        {
                            if (window != nullptr)
                                window->handleMenuResult (result);
                        });
}

void MonitorWindow::handleMenuResult (int result)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    switch (result)
    {
        case audioSettingsItem: showAudioSettings(); break;

        case saveStateItem:
            fileChooser = std::make_unique<juce::FileChooser> ("Save the state", documents, stateFilePattern);
            fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting,
                                      [this] (const juce::FileChooser& chooser)
                                      {
                                          const auto file = chooser.getResult();
                                          if (file != juce::File() && ! host.saveStateTo (file))
                                              juce::AlertWindow::showMessageBoxAsync (
                                                  juce::MessageBoxIconType::WarningIcon,
                                                  "State not saved",
                                                  "Could not write " + file.getFullPathName());
                                      });
            break;

        case loadStateItem:
            fileChooser = std::make_unique<juce::FileChooser> ("Load a state", documents, stateFilePattern);
            fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                      [this] (const juce::FileChooser& chooser)
                                      {
                                          const auto file = chooser.getResult();
                                          if (file != juce::File() && ! host.loadStateFrom (file))
                                              juce::AlertWindow::showMessageBoxAsync (
                                                  juce::MessageBoxIconType::WarningIcon,
                                                  "State not loaded",
                                                  "Could not read " + file.getFullPathName());
                                      });
            break;

        case resetStateItem: host.resetToDefaultState(); break;

        default: break;
    }
}

void MonitorWindow::updateLook()
{
    // Changing the title bar's height resizes the editor for a moment, which calls this again.
    if (updatingLook)
        return;

    const juce::ScopedValueSetter<bool> guard (updatingLook, true);

    if (editor != nullptr && editorMinimumWidth > 0)
        lookAndFeel->setScale ((float) editor->getWidth() / (float) editorMinimumWidth);

    lookAndFeel->setSkin (skinOf (skinState));
    setBackgroundColour (lookAndFeel->getPalette().windowBackground);

    if (const auto height = lookAndFeel->getScaledTitleBarHeight(); height != getTitleBarHeight())
    {
        // The editor keeps its size; the window grows or shrinks with the bar.
        const auto editorWidth = editor != nullptr ? editor->getWidth() : 0;
        const auto editorHeight = editor != nullptr ? editor->getHeight() : 0;
        setTitleBarHeight (height);

        if (editor != nullptr)
            setContentComponentSize (editorWidth, editorHeight);
    }

    sendLookAndFeelChange();

    // The editor keeps its own look: only this window's parts change.
    resized();
    repaint();

    if (settingsWindow != nullptr)
    {
        settingsWindow->updateLook();
        placeAudioSettings();
    }
}

void MonitorWindow::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == juce::Identifier (SkinSettings::isDarkProperty))
        updateLook();
}

void MonitorWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        updateLook();
}
} // namespace korvane
