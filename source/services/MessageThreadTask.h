#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace korvane
{

/** Runs a job on the message thread when asked from any thread, the audio thread included.

    request() only sets an atomic flag: it allocates nothing, takes no lock and makes no system call, so a
    parameter listener that a host calls inside its process call may use it. A timer on the message thread
    finds the flag and runs the job, at most pollIntervalMs after the request; several requests before that
    run the job once.

    Threading: construct and destroy on the message thread (or with it locked); request() from any thread;
    the job runs on the message thread. The owner stops every source of requests before destroying this.
*/
class MessageThreadTask final : private juce::Timer
{
public:
    explicit MessageThreadTask (std::function<void()> job);
    ~MessageThreadTask() override;

    /** [any thread] Asks for the job to run on the message thread. */
    void request() noexcept;

    /** [message thread] Runs the job now if a request is pending. */
    void runPending();

    static constexpr int pollIntervalMs = 20;

private:
    void timerCallback() override;

    std::function<void()> job;
    std::atomic<bool> pending{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadTask)
};

} // namespace korvane
