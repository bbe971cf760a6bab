#pragma once

namespace korvane
{
/**
    Makes X errors harmless in a process that is not a JUCE application (a test, a tool) but opens the monitor's
    windows on a display.

    JUCE installs an X error handler only in applications; elsewhere Xlib's default handler ends the process at
    the first error. On a display without a window manager (Xvfb) JUCE asks for the "WM_STATE" property of its
    windows, which such a display does not know, so the first window would end a test. The monitor itself is a
    JUCE application and needs none of this.

    Threading: call install() on the message thread before the first window opens.
*/
struct XErrorTolerance
{
    /** Installs a handler that ignores X errors; false when libX11 cannot be loaded. */
    static bool install();
};
} // namespace korvane
