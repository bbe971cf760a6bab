#include "MessageThreadNotifier.h"

namespace korvane
{

MessageThreadNotifier::MessageThreadNotifier (juce::Component& ownerIn, std::function<void()> jobIn)
    : owner (ownerIn)
    , job (std::move (jobIn))
    , messageThread (juce::Thread::getCurrentThreadId())
{
    static_assert (std::atomic<bool>::is_always_lock_free);
    startTimerHz (pollRateHz);
}

MessageThreadNotifier::~MessageThreadNotifier()
{
    stopTimer();
}

void MessageThreadNotifier::notify()
{
    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        // The owner holds this object, so while the owner exists, so does this object.
        juce::MessageManager::callAsync (
            [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), this]
            {
                if (safeOwner != nullptr)
                    job();
            });
        return;
    }

    // Not the message thread (possibly the audio thread): no allocation, no lock; the timer runs the job.
    pending.store (true);
}

void MessageThreadNotifier::timerCallback()
{
    if (pending.exchange (false))
        job();
}

} // namespace korvane
