#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace korvane
{
class MonitorLookAndFeel;

/**
    The standalone monitor's audio settings: JUCE's device selector (audio system, output and input "devices",
    active channels, rate and block size) in a top-level window of its own, with a title bar like the main
    window's, in the monitor's look and feel, sized for its texts at the look and feel's scale.

    Threading: message thread.
*/
class AudioSettingsWindow final : public juce::DocumentWindow
{
public:
    /** Sizes at scale 1: the selector's width (its labels take 35 % of it). */
    static constexpr int contentWidth = 600;

    AudioSettingsWindow (juce::AudioDeviceManager& deviceManager,
                         int maxInputChannels,
                         int maxOutputChannels,
                         MonitorLookAndFeel& lookAndFeel,
                         std::function<void()> onCloseRequested);
    ~AudioSettingsWindow() override;

    /** Takes the look and feel's skin and scale. */
    void updateLook();

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::AudioDeviceSelectorComponent& getSelector() noexcept { return *selector; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

    static constexpr const char* title = "Audio Settings";

private:
    void layOutSelector();

    MonitorLookAndFeel& lookAndFeel;
    std::function<void()> onCloseRequested;
    juce::Label titleLabel;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsWindow)
};
} // namespace korvane
