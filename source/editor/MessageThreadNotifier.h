#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace korvane
{

/** Runs a view's job on the message thread when asked from any thread, the audio thread included.

    A view that listens to parameters hears about their changes on whichever thread made them: the message
    thread when the user or the editor changes them, the audio thread when the host automates them. notify()
    therefore does two different things:
    - on the message thread it posts the job with juce::MessageManager::callAsync, guarded by a
      juce::Component::SafePointer to the owning view, so a job that arrives after the view is gone does nothing;
    - on any other thread it only sets an atomic flag, which allocates nothing and takes no lock; a timer of this
      object on the message thread (30 Hz) finds the flag and runs the job.
    The message thread is recognised by the thread ID taken in the constructor: JUCE's own check
    (MessageManager::isThisTheMessageThread) takes a mutex, which the audio thread must not.

    Threading: construct and destroy on the message thread (the owner's constructor and destructor); notify()
    from any thread; the job always runs on the message thread. The owner must stop every source of notify()
    calls (remove its listeners) before this object is destroyed.
*/
class MessageThreadNotifier final : private juce::Timer
{
public:
    MessageThreadNotifier (juce::Component& owner, std::function<void()> job);
    ~MessageThreadNotifier() override;

    /** [any thread] Asks for the job to run on the message thread. */
    void notify();

    /** How often the message thread looks for requests made on other threads. */
    static constexpr int pollRateHz = 30;

private:
    void timerCallback() override;

    juce::Component& owner;
    std::function<void()> job;
    const juce::Thread::ThreadID messageThread;
    std::atomic<bool> pending{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadNotifier)
};

} // namespace korvane
