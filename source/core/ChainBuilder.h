#pragma once

#include "IMainProcessorFactory.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace korvane
{

/** Builds rendering chains on a thread of its own, so that neither the audio thread nor the message thread
    waits for a layout's responses to be resampled and its engine planned.

    One request at a time: a request replaces one that has not started yet; a build under way runs to its end.
    When a build has finished, onFinished is called on the builder's thread and the result waits to be taken.
    The thread sleeps on an event between requests (it never polls).

    Threading: request, takeResult and the destructor on the message thread; onFinished on the builder's
    thread. The destructor waits for a build under way.
*/
class ChainBuilder final : private juce::Thread
{
public:
    struct Result
    {
        ChainSettings settings;
        std::unique_ptr<IMainProcessor> chain; // null when the build failed
    };

    ChainBuilder (IMainProcessorFactory& factory, std::function<void()> onFinished);
    ~ChainBuilder() override;

    void request (const ChainSettings& settings);

    /** The newest finished build, once. */
    std::optional<Result> takeResult();

private:
    void run() override;

    IMainProcessorFactory& factory;
    std::function<void()> onFinished;
    juce::WaitableEvent wakeUp;

    std::mutex lock;
    std::optional<ChainSettings> requested;
    std::optional<Result> finished;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainBuilder)
};

} // namespace korvane
