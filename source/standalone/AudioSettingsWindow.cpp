#include "standalone/AudioSettingsWindow.h"

#include "standalone/MonitorLookAndFeel.h"

namespace korvane
{
AudioSettingsWindow::AudioSettingsWindow (juce::AudioDeviceManager& deviceManager,
                                          int maxInputChannels,
                                          int maxOutputChannels,
                                          MonitorLookAndFeel& lookAndFeelIn,
                                          std::function<void()> onCloseRequestedIn)
    : juce::DocumentWindow (title, lookAndFeelIn.getPalette().windowBackground, DocumentWindow::closeButton)
    , lookAndFeel (lookAndFeelIn)
    , onCloseRequested (std::move (onCloseRequestedIn))
    , titleLabel ("title", title)
    , selector (std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager,
                                                                      0,
                                                                      maxInputChannels,
                                                                      0,
                                                                      maxOutputChannels,
                                                                      false,
                                                                      false,
                                                                      false,
                                                                      false))
{
    setLookAndFeel (&lookAndFeel);
    setUsingNativeTitleBar (false);
    setResizable (false, false);

    titleLabel.setFont (juce::Font (MonitorLookAndFeel::titleFontHeight));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setInterceptsMouseClicks (false, false);
    Component::addAndMakeVisible (titleLabel);

    // The selector sets its own height when it lays itself out; it needs its width first.
    layOutSelector();
    setContentNonOwned (selector.get(), true);
    updateLook();
}

AudioSettingsWindow::~AudioSettingsWindow()
{
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void AudioSettingsWindow::updateLook()
{
    setBackgroundColour (lookAndFeel.getPalette().windowBackground);
    setTitleBarHeight (lookAndFeel.getScaledTitleBarHeight());
    sendLookAndFeelChange();
    layOutSelector();
    resized();
}

void AudioSettingsWindow::layOutSelector()
{
    const auto width = juce::roundToInt ((float) contentWidth * lookAndFeel.getScale());
    selector->setSize (width, juce::jmax (1, selector->getHeight()));
    selector->setItemHeight (lookAndFeel.getScaledItemHeight());
}

void AudioSettingsWindow::closeButtonPressed()
{
    if (onCloseRequested != nullptr)
        onCloseRequested();
}

bool AudioSettingsWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        closeButtonPressed();
        return true;
    }

    return juce::DocumentWindow::keyPressed (key);
}

void AudioSettingsWindow::resized()
{
    juce::DocumentWindow::resized();

    auto bar = getTitleBarArea();
    if (auto* close = getCloseButton())
        bar.setRight (close->getX());

    // Centred in the window, clear of the close button on the right.
    const auto side = getWidth() - bar.getRight();
    titleLabel.setBounds (bar.withTrimmedLeft (side));
}
} // namespace korvane
