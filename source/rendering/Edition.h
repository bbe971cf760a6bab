#pragma once

#include "SpeakerLayout.h"

#include <vector>

namespace korvane
{

/** What one build of the plug-in offers. Both editions come from the same code; each bundle's entry point
    creates its processor for its edition.

    - Lite, "Tarn Processor Lite": the layouts "Stereo", "LFE" and "LFE2ch" on a mono or stereo input bus.
    - Full, "Tarn Processor": every layout of the catalogue, in identifier order, on an input bus of up to 24
      channels that takes each layout's VST3 speaker arrangement; "Channel Config" follows the track's bus.

    Threading: plain constants; any thread, the audio thread included (nothing here allocates but getLayouts).
*/
class Edition
{
public:
    enum class Kind
    {
        lite,
        full
    };

    static const Edition& lite();
    static const Edition& full();

    Kind getKind() const noexcept { return kind; }
    bool isFull() const noexcept { return kind == Kind::full; }

    /** The plug-in's name, as hosts show it. */
    const char* getName() const noexcept { return name; }

    /** The offered layouts' IDs, in the order of the choices of "Channel Config". */
    const std::vector<SpeakerLayoutID>& getLayoutIds() const noexcept { return layoutIds; }

    /** Copies of the offered layouts, in that order. */
    std::vector<SpeakerLayout> getLayouts() const;

    /** The layout a "Channel Config" choice index selects, or -1 outside the list: the one place where a choice
        becomes a layout.
    */
    SpeakerLayoutID getLayoutId (int choiceIndex) const noexcept;

    /** The choice index of a layout, or -1 when this edition does not offer it. */
    int getChoiceIndex (SpeakerLayoutID layoutId) const noexcept;

    /** The most channels the input bus may have. */
    int getMaximumInputChannels() const noexcept { return maximumInputChannels; }

    /** Whether "Channel Config" follows a bus whose speaker arrangement names a layout. */
    bool followsTheTrack() const noexcept { return kind == Kind::full; }

private:
    Edition (Kind kind, const char* name, std::vector<SpeakerLayoutID> layoutIds, int maximumInputChannels);

    Kind kind;
    const char* name;
    std::vector<SpeakerLayoutID> layoutIds;
    int maximumInputChannels;
};

} // namespace korvane
