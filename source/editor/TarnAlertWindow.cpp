/*
 * Passes its arguments straight to juce::AlertWindow, giving the look and feel's alert boxes their
 * own type.
 */
#include "TarnAlertWindow.h"

namespace korvane
{

TarnAlertWindow::TarnAlertWindow (const juce::String& title,
                                  const juce::String& message,
                                  juce::MessageBoxIconType iconType,
                                  juce::Component* associated)
    : juce::AlertWindow (title, message, iconType, associated)
{
}

} // namespace korvane
