#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane
{

class SpeakerActivityManager;

/** The parts of restored plug-in states that still wait for the message thread: the user-interface
    configuration and the speaker activity. (The parameters of a restored state take effect at once.)

    A host may save the plug-in again before the message thread has applied a restore (to copy an instance,
    duplicate a track or save the project right after loading it). The state the host then receives is the one
    the plug-in will have once every pending restore is applied, so nothing restored is lost or saved stale.

    Restores are applied one at a time, oldest first, each as a whole.
    Threading: push and the effective* reads on any thread; applyOldest on the message thread. A thread that
    also holds the message thread (a juce::MessageManagerLock) takes that lock first.
*/
class PendingStateRestores
{
public:
    struct Restore
    {
        std::unique_ptr<juce::XmlElement> config; // a "ConfigState" document, or null
        std::unique_ptr<juce::XmlElement> activity; // a "SPEAKER-ACTIVITY" document, or null
    };

    PendingStateRestores();
    ~PendingStateRestores();

    /** [any thread] Queues a restore that has something to apply. */
    void push (Restore restore);

    /** [message thread] Applies the oldest pending restore with apply and then drops it; false when none. */
    bool applyOldest (const std::function<void (const Restore&)>& apply);

    bool isEmpty() const;

    /** The configuration tree as it will be once the pending restores are applied to current. */
    juce::ValueTree getEffectiveConfig (const juce::ValueTree& current) const;

    /** The speaker activity document as it will be once the pending restores are applied to current. */
    std::unique_ptr<juce::XmlElement> getEffectiveActivity (const SpeakerActivityManager& current) const;

private:
    mutable std::mutex mutex;
    std::deque<Restore> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingStateRestores)
};

} // namespace korvane
