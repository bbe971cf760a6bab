#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

/** The class of every alert box JUCE opens while the plug-in's look and feel is the default one; the look and
    feel sets its colours and buttons.
*/
class TarnAlertWindow final : public juce::AlertWindow
{
public:
    TarnAlertWindow (const juce::String& title,
                     const juce::String& message,
                     juce::MessageBoxIconType iconType,
                     juce::Component* associated);
};

} // namespace korvane
