#pragma once

#include "ISpeakerActivityProvider.h"

namespace korvane
{

/** Switches speakers on and off; every operation notifies the listeners afterwards, whether or not a flag
    changed.

    Threading: message thread.
*/
class ISpeakerActivityController : public ISpeakerActivityProvider
{
public:
    /** Only that speaker stays active. */
    virtual void soloSpeaker (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    /** That speaker becomes active too. */
    virtual void activateSpeaker (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    /** Solos the speaker while any other is active; otherwise switches every speaker on. */
    virtual void toggleSpeakerSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

protected:
    ~ISpeakerActivityController() = default;
};

} // namespace korvane
