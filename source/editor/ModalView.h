#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

/** An overlay over the whole editor that dims it and presents one content component, centred, on a light
    rounded panel with a soft shadow. While it is visible it takes every mouse press meant for the editor
    behind it. It hides itself when its content hides itself, or, when dismissible, on a press on the dimmed
    area or on Escape.

    The content is not owned: its owner detaches it (setContent (nullptr)) before either is destroyed.
    Threading: message thread only.
*/
class ModalView final : public juce::Component, public juce::ComponentListener
{
public:
    ModalView();
    ~ModalView() override;

    /** Detaches the present content, then presents the new one (none for nullptr). */
    void setContent (juce::Component* newContent);
    juce::Component* getContent() const noexcept { return content; }

    void setDismissible (bool shouldBeDismissible) noexcept { dismissible = shouldBeDismissible; }
    bool isDismissible() const noexcept { return dismissible; }

    /** Shows the overlay with its content in front; call only after a content has been set. */
    void show();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void componentVisibilityChanged (juce::Component& component) override;

    /** A content destroyed while still attached is forgotten, so the overlay never refers to a dead component. */
    void componentBeingDeleted (juce::Component& component) override;

    static const juce::Colour scrimColour;

private:
    juce::Component* content = nullptr;
    bool dismissible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalView)
};

} // namespace korvane
