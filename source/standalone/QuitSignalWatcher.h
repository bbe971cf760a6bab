#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace korvane
{
/**
    Turns SIGTERM, SIGINT and SIGHUP into a quit request on the message thread, so that a standalone application
    stopped by a service manager, a terminal or a test saves its settings like one closed by its window.

    The signal handler only sets a flag; a timer on the message thread looks at it every 100 ms. Only one watcher
    is meant to exist at a time (the signals' handlers are process-wide).
*/
class QuitSignalWatcher final : private juce::Timer
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onQuitRequested;
};
} // namespace korvane
