#pragma once

#include "standalone/AudioSettingsWindow.h"
#include "standalone/MonitorLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace korvane
{
class MonitorAudioHost;

/**
    The standalone monitor's main window: the processor's editor under a title bar in the editor's skin, with
    the title and an "Options" button (audio settings, save, load and reset the state). The title bar and the
    audio settings window follow the editor: its skin (the processor's "isDark" configuration) and its size
    (scale 1 at its opening width, 2 at the skin picture's). The window's position is kept in the settings.

    The editor keeps its own look and feel (given here, since this window's children would otherwise take the
    window's); the window's texts use the editor's typeface.

    Threading: message thread.
*/
class MonitorWindow final :
    public juce::DocumentWindow,
    private juce::ValueTree::Listener,
    private juce::ComponentListener
{
public:
    /** skinState: the processor's configuration tree with the "isDark" property; onQuitRequested: called when
        the window is closed. */
    MonitorWindow (const juce::String& title,
                   MonitorAudioHost& host,
                   juce::ValueTree skinState,
                   juce::LookAndFeel& editorLookAndFeel,
                   juce::PropertySet& settings,
                   std::function<void()> onQuitRequested);
    ~MonitorWindow() override;

    void showAudioSettings();
    void closeAudioSettings();

    /** The open audio settings window, or nullptr. */
    AudioSettingsWindow* getAudioSettingsWindow() const noexcept { return settingsWindow.get(); }

    juce::TextButton& getOptionsButton() noexcept { return optionsButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    MonitorLookAndFeel& getMonitorLookAndFeel() noexcept { return *lookAndFeel; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void closeButtonPressed() override;
    void resized() override;

    /** The options menu's items. */
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetStateItem
    };

    static constexpr const char* optionsButtonText = "Options";

private:
    void placeAudioSettings();
    void showOptionsMenu();
    void handleMenuResult (int result);
    void updateLook();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    MonitorAudioHost& host;
    juce::ValueTree skinState;
    juce::PropertySet& settings;
    std::function<void()> onQuitRequested;

    std::unique_ptr<MonitorLookAndFeel> lookAndFeel;
    juce::TextButton optionsButton;
    juce::Label titleLabel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<AudioSettingsWindow> settingsWindow;
    std::unique_ptr<juce::FileChooser> fileChooser;
    int editorMinimumWidth = 0;
    bool updatingLook = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorWindow)
};
} // namespace korvane
