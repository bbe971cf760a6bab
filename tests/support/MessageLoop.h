#pragma once

#include <functional>

namespace korvane::test
{

/** Runs the JUCE message loop of the calling (message) thread, so that timers, callAsync jobs and change
    messages are delivered during a test, without sleeping blindly.
*/
class MessageLoop
{
public:
    /** Dispatches messages until condition() holds or timeoutMs pass; returns condition(). */
    static bool runUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    /** Dispatches messages for that long. */
    static void runFor (int milliseconds);
};

} // namespace korvane::test
