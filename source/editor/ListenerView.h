#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korvane
{

class ListenerResponseService;

/** The full edition's controls for the listener's own sound, in the editor's title bar: an "HRTF" box (a menu:
    "Reference", the embedded set; "Load SOFA file..."; the loaded file's name shows in the box), a "Headphone EQ"
    box (a menu: "Load EQ file...", "Bypass", "Clear") and a message line under them that shows the progress while
    responses are made, and the last error or notice. Everything is drawn on the layout list's dark boxes, so it
    reads the same on both skins. File choosers open asynchronously (never a modal loop).
    Its texts scale with the editor (setScale).

    Threading: message thread only; the service outlives the view.
*/
class ListenerView final : public juce::Component, private juce::ChangeListener
{
public:
    explicit ListenerView (ListenerResponseService& service);
    ~ListenerView() override;

    /** The editor's width over the skin picture's. */
    void setScale (float scale);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** What the boxes and the message line show now. */
    juce::String getHrtfText() const;
    juce::String getEqText() const;
    juce::String getMessageText() const;

    /** The font of every text, and the areas in which they are drawn. */
    juce::Font getFont() const;
    juce::Rectangle<float> getHrtfTextArea() const;
    juce::Rectangle<float> getEqTextArea() const;
    juce::Rectangle<float> getMessageArea() const;

    /** Opens a box's menu, as a click does. */
    void showHrtfMenu();
    void showEqMenu();

    /** Texts may be squeezed to this fraction of their width to fit; anything longer is cut with an ellipsis. */
    static constexpr float minimumHorizontalScale = 0.75f;

    /** The text height, in pixels of the skin picture. */
    static constexpr float fontHeight = 21.0f;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void chooseFile (const juce::String& title, const juce::String& patterns, bool forSofa);

    ListenerResponseService& service;
    float scale = 1.0f;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Rectangle<float> hrtfBox, eqBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenerView)
};

} // namespace korvane
