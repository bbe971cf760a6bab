#pragma once

#include "SpeakerActivity.h"
#include "rendering/SpeakerLayout.h"

namespace korvane
{

/** Read access to the speakers' activity, and notification when a layout's flags change.

    Threading: message thread (listener calls included).
*/
class ISpeakerActivityProvider
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void speakerActivityChanged (SpeakerLayoutID layoutId) = 0;
    };

    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    /** Throws std::runtime_error for a pair that is not held. */
    virtual bool isSpeakerActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const = 0;

    /** The layout's activities; empty for a layout that is not held. */
    virtual SpeakerActivityView<const SpeakerActivity> getSpeakerActivities (SpeakerLayoutID layoutId) const = 0;

protected:
    // Never deleted through the interface: the owner deletes the concrete manager.
    ~ISpeakerActivityProvider() = default;
};

} // namespace korvane
