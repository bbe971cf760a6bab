/*
 * Builds the two editions as function-local statics and forces both into being while the library
 * loads. Each edition's list of layout IDs sets the "Channel Config" choices by position:
 * getLayoutId maps a choice index to an ID, and getChoiceIndex maps an ID back to its index.
 */
#include "Edition.h"

#include "SpeakerLayoutCatalogue.h"

#include <numeric>

namespace korvane
{
namespace
{
std::vector<SpeakerLayoutID> everyLayout()
{
    // IDs 0 to 41 in ascending order, so in the full edition a choice index equals its layout ID.
    std::vector<SpeakerLayoutID> ids (42);
    std::iota (ids.begin(), ids.end(), 0);
    return ids;
}
} // namespace

Edition::Edition (Kind kindIn, const char* nameIn, std::vector<SpeakerLayoutID> ids, int maximumInputs)
    : kind (kindIn)
    , name (nameIn)
    , layoutIds (std::move (ids))
    , maximumInputChannels (maximumInputs)
{
}

const Edition& Edition::lite()
{
    static const Edition edition (Kind::lite, "Tarn Processor Lite", { 0, 40, 41 }, 2);
    return edition;
}

const Edition& Edition::full()
{
    static const Edition edition (Kind::full, "Tarn Processor", everyLayout(), 24);
    return edition;
}

// Both are made while the library loads, so that no thread (the audio thread least) makes them later.
[[maybe_unused]] const Edition& liteAtLoad = Edition::lite();
[[maybe_unused]] const Edition& fullAtLoad = Edition::full();

std::vector<SpeakerLayout> Edition::getLayouts() const
{
    std::vector<SpeakerLayout> layouts;

    for (const auto id : layoutIds)
        layouts.push_back (getSpeakerLayout (id));

    return layouts;
}

SpeakerLayoutID Edition::getLayoutId (int choiceIndex) const noexcept
{
    // For lite, index 1 gives 40, while index 3 or any negative index gives -1.
    return choiceIndex >= 0 && choiceIndex < (int) layoutIds.size() ? layoutIds[(size_t) choiceIndex] : -1;
}

int Edition::getChoiceIndex (SpeakerLayoutID layoutId) const noexcept
{
    // A linear search that returns the first position holding the ID, e.g. 41 in lite gives 2.
    for (size_t i = 0; i < layoutIds.size(); ++i)
        if (layoutIds[i] == layoutId)
            return (int) i;

    return -1;
}

} // namespace korvane
