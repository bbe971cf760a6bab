#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korvane
{

/** A mouse listener whose reactions are set from outside: each of the five callbacks is called by its
    handler when it is set; move, enter, exit and magnify keep juce::MouseListener's empty defaults.

    Threading: message thread.
*/
class CustomizableMouseListener final : public juce::MouseListener
{
public:
    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void (const juce::MouseEvent&)> onMouseDrag;
    std::function<void (const juce::MouseEvent&)> onMouseUp;
    std::function<void (const juce::MouseEvent&)> onMouseDoubleClick;
    std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onMouseWheelMove;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
};

} // namespace korvane
