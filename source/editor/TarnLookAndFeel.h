#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

/** The plug-in's look and feel, installed process-wide as JUCE's default by the shared application state:
    pill-shaped outlined buttons, label colours chosen by a marker in the label's component name
    ("@default-draw", "@title", "@indicator", "@control"), and alert boxes in the plug-in's colours whose
    buttons return their positions 0, 1, 2.

    Threading: message thread.
*/
class TarnLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    TarnLookAndFeel();
    ~TarnLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g,
                         juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title,
                                          const juce::String& message,
                                          const juce::String& button1,
                                          const juce::String& button2,
                                          const juce::String& button3,
                                          juce::MessageBoxIconType iconType,
                                          int numButtons,
                                          juce::Component* associatedComponent) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** The font height a label of that height draws its text with. */
    static int getLabelFontHeight (int labelHeight) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnLookAndFeel)
};

} // namespace korvane
