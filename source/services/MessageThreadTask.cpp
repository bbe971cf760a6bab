/*
 * A message-thread timer polls an atomic flag and runs the stored job when a request set it.
 */
#include "MessageThreadTask.h"

namespace korvane
{

MessageThreadTask::MessageThreadTask (std::function<void()> jobIn)
    : job (std::move (jobIn))
{
    static_assert (std::atomic<bool>::is_always_lock_free);
    startTimer (pollIntervalMs);
}

MessageThreadTask::~MessageThreadTask()
{
    stopTimer();
}

void MessageThreadTask::request() noexcept
{
    pending.store (true);
}

void MessageThreadTask::runPending()
{
    // The flag clears before the job runs, so a request made during the job runs it once more.
    if (pending.exchange (false))
        job();
}

void MessageThreadTask::timerCallback()
{
    runPending();
}

} // namespace korvane
