#pragma once

#include "SpeakerLayout.h"

#include <vector>

namespace korvane
{

/*  The catalogue of loudspeakers and layouts: two process-wide constant tables, built once when the library
    is loaded and never changed.

    None of the lookups fails: a key that is not in a table gives that table's invalid entry (ID -1).
    Threading: any thread may call the lookups that return references, the audio thread included. The two
    list functions copy records and therefore allocate; keep them off the audio thread.
*/

/** The speaker with that ID, or the invalid speaker (ID -1, empty label, centre, null icons). */
const Speaker& getSpeaker (SpeakerID id);

/** The layout with that ID, or "Invalid" (ID -1, no speakers). */
const SpeakerLayout& getSpeakerLayout (SpeakerLayoutID id);

/** The first layout whose display name equals name exactly (case-sensitive), or "Invalid". */
const SpeakerLayout& getSpeakerLayoutByName (juce::String name);

/** Every valid layout with at most maxSpeakers speakers, in ascending ID order. */
std::vector<SpeakerLayout> getSpeakerLayoutsUpTo (int maxSpeakers);

/** The layouts "Tarn Processor Lite" offers: "Stereo", "LFE" and "LFE2ch", in that order (Edition has every
    edition's list).
*/
std::vector<SpeakerLayout> getAvailableSpeakerLayouts();

} // namespace korvane
