/*
 * Builds once per process, for each speaker layout, the list of embedded binaural room responses
 * in channel order, and answers lookups by layout ID. For each row of layoutResources,
 * ResponseLists takes the layout's speakers from the catalogue and maps each one to an
 * embedded-response key with getResponseKey, which uses sharedResponses for speakers that reuse
 * another's file. It then stores the data with a generated resource name. getImpulseResponses and
 * getLayoutResponseKeys reject the same IDs and derive keys the same way, so the keys they report
 * name the files the lists hold.
 */
#include "ImpulseResponseLibrary.h"

#include "EmbeddedResponses.h"
#include "SpeakerLayoutCatalogue.h"

#include <stdexcept>

namespace korvane
{
namespace
{
constexpr const char* invalidLayoutMessage = "Invalid SpeakerLayoutID is specified.";

struct LayoutResources
{
    // Must equal the row's position in layoutResources: the lists are appended in table order,
    // while getImpulseResponses indexes them by ID.
    SpeakerLayoutID id;
    const char* prefix;
    // Used only to build resource names, and must have as many labels as the catalogue layout has
    // speakers, which the constructor asserts.
    std::initializer_list<const char*> shortLabels; // per channel, in channel order
};

// clang-format off
// Constant-initialised, like every table here, so that lists built early find them complete.
constexpr LayoutResources layoutResources[] = {
    { 0,  "Stereo",                    { "L", "R" } },
    { 1,  "LCR",                       { "L", "C", "R" } },
    { 2,  "Quadraphonic",              { "L", "R", "BL", "BR" } },
    { 3,  "Quadraphonic_SW",           { "L", "R", "BL", "BR", "LFE" } },
    { 4,  "_5_0ch",                    { "L", "R", "C", "Ls", "Rs" } },
    { 5,  "_5_1ch",                    { "L", "R", "C", "LFE", "Ls", "Rs" } },
    { 6,  "Hexagonal",                 { "FL", "FR", "SL", "SR", "BL", "BR" } },
    { 7,  "Hexagonal_SW",              { "FL", "FR", "SL", "SR", "BL", "BR", "LFE" } },
    { 8,  "_7_0ch",                    { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs" } },
    { 9,  "_7_1ch",                    { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs" } },
    { 10, "Octagonal",                 { "L", "R", "C", "BL", "BR", "BC", "SL", "SR" } },
    { 11, "Octagonal_SW",              { "L", "R", "C", "BL", "BR", "BC", "SL", "SR", "LFE" } },
    { 12, "Cube",                      { "BtFL", "BtFR", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR" } },
    { 13, "Cube_SW",                   { "BtFL", "BtFR", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR", "LFE" } },
    { 14, "_9_0ch",                    { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw" } },
    { 15, "_9_1ch",                    { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw" } },
    { 16, "_5_0_4ch__Tp_30___",        { "L", "R", "C", "Ls", "Rs", "HL", "HR", "HLs", "HRs" } },
    { 17, "_5_1_4ch__Tp_30___",        { "L", "R", "C", "LFE", "Ls", "Rs", "HL", "HR", "HLs", "HRs" } },
    { 18, "_5_0_4ch__Tp_45___",        { "L", "R", "C", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr" } },
    { 19, "_5_1_4ch__Tp_45___",        { "L", "R", "C", "LFE", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr" } },
    { 20, "_5_0_4_1ch__Tp_30___90___", { "L", "R", "C", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T" } },
    { 21, "_5_1_4_1ch__Tp_30___90___", { "L", "R", "C", "LFE", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T" } },
    { 22, "_5_0_5_1ch__Tp_30___90___", { "L", "R", "C", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
    { 23, "_5_1_5_1ch__Tp_30___90___", { "L", "R", "C", "LFE", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
    { 24, "_7_0_2ch__Tp_45___",        { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Ltm", "Rtm" } },
    { 25, "_7_1_2ch__Tp_45___",        { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltm", "Rtm" } },
    { 26, "_7_0_4ch__Tp_30___",        { "L", "R", "C", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs" } },
    { 27, "_7_1_4ch__Tp_30___",        { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs" } },
    { 28, "_7_0_4ch__Tp_45___",        { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" } },
    { 29, "_7_1_4ch__Tp_45___",        { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" } },
    { 30, "_7_0_5_1ch__Tp_30___90___", { "L", "R", "C", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
    { 31, "_7_1_5_1ch__Tp_30___90___", { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
    { 32, "_7_0_6ch__Tp_45___",        { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
    { 33, "_7_1_6ch__Tp_45___",        { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
    { 34, "_9_0_4ch__Tp_45___",        { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltr", "Rtr" } },
    { 35, "_9_1_4ch__Tp_45___",        { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltr", "Rtr" } },
    { 36, "_9_0_6ch__Tp_45___",        { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
    { 37, "_9_1_6ch__Tp_45___",        { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
    { 38, "_22_0ch",                   { "FL", "FR", "FC", "BL", "BR", "FLc", "FRc", "BC", "SiL", "SiR", "TpFL", "TpFR", "TpFC", "TpC", "TpBL", "TpBR", "TpSiL", "TpSiR", "TpBC", "BtFC", "BtFL", "BtFR" } },
    { 39, "_22_2ch",                   { "FL", "FR", "FC", "LFE1", "BL", "BR", "FLc", "FRc", "BC", "LFE2", "SiL", "SiR", "TpFL", "TpFR", "TpFC", "TpC", "TpBL", "TpBR", "TpSiL", "TpSiR", "TpBC", "BtFC", "BtFL", "BtFR" } },
    { 40, "LFE",                       { "LFE" } },
    { 41, "LFE2ch",                    { "LFE1", "LFE2" } },
};
// clang-format on

/** Speakers that sound the same as another speaker at the same place use that speaker's response. */
struct SharedResponse
{
    // Matched against a catalogue speaker name exactly; the first matching row wins.
    const char* speaker;
    const char* key;
};

// For example, the 22.2 layouts' "FC" speaker plays the embedded response keyed "C".
constexpr SharedResponse sharedResponses[] = {
    { "FC", "C" },       { "FL45", "L45" },   { "FR45", "R45" },     { "Lss110", "Ls110" }, { "Rss110", "Rs110" },
    { "SiL90", "SL90" }, { "SiR90", "SR90" }, { "Lrs150", "BL150" }, { "Rrs150", "BR150" },
};

/** The key of the embedded response of a layout's speaker. "Stereo" has a pair of its own. */
juce::String getResponseKey (SpeakerLayoutID layoutId, const Speaker& speaker)
{
    // Stereo speakers never reach sharedResponses: every one gets the "Stereo_" prefix, so a
    // speaker named "L30" becomes "Stereo_L30".
    if (layoutId == 0)
        return "Stereo_" + speaker.name;

    for (const auto& shared : sharedResponses)
        if (speaker.name == shared.speaker)
            return shared.key;

    // Otherwise the speaker's own name is the key, so any two layouts with a speaker of the same
    // name share one embedded file.
    return speaker.name;
}

struct ResponseLists
{
    std::vector<std::vector<ImpulseResponseResource>> lists;
    // Each list entry holds a pointer from c_str() of one of these strings, so the strings must
    // never move.
    std::vector<std::string> names; // owns the entries' names; never resized after construction

    ResponseLists()
    {
        // Counting every label first lets names be reserved at its final size.
        size_t totalEntries = 0;

        for (const auto& layout : layoutResources)
            totalEntries += layout.shortLabels.size();

        // With this capacity no push_back reallocates; a reallocation would move the strings and
        // could leave earlier entries' name pointers dangling, since short strings keep their
        // characters inside the string object.
        names.reserve (totalEntries);

        for (const auto& layout : layoutResources)
        {
            const auto& catalogueLayout = getSpeakerLayout (layout.id);
            jassert (catalogueLayout.speakers.size() == layout.shortLabels.size());

            std::vector<ImpulseResponseResource> list;

            for (size_t channel = 0; channel < layout.shortLabels.size(); ++channel)
            {
                // std::initializer_list has no subscript operator, so the label is reached through
                // begin().
                const auto* shortLabel = layout.shortLabels.begin()[channel];
                const auto key = getResponseKey (layout.id, catalogueLayout.speakers[channel]);
                const auto response = EmbeddedResponses::find (key.toRawUTF8());
                // Every key must have an embedded file; only debug builds check this, and in
                // release a missing key is stored as the entry as returned.
                jassert (response.data != nullptr);

                // For example, layout 5 ("_5_1ch"), channel index 3, label "LFE" gives
                // "_5_1ch_04_LFE_wav": the channel number is one-based and padded to two digits.
                names.push_back (juce::String (layout.prefix).toStdString() + "_"
                                 + juce::String (channel + 1).paddedLeft ('0', 2).toStdString() + "_" + shortLabel
                                 + "_wav");

                list.push_back ({ response.data, response.size, names.back().c_str() });
            }

            lists.push_back (std::move (list));
        }
    }
};

const ResponseLists& getResponseLists()
{
    // A function-local static, so it is built on first call, and C++ guarantees that only one
    // thread runs the constructor.
    static const ResponseLists lists;
    return lists;
}

// Builds the lists while the library loads.
[[maybe_unused]] const ResponseLists& listsAtLoad = getResponseLists();

} // namespace

int getRenderedResponseLength (double sampleRate)
{
    // Scales the stored length by the rate ratio: at 48 kHz, 32768 / (192000 / 48000) = 8192; at
    // 44.1 kHz, 32768 * 44100 / 192000 = 7526.4, rounded to 7526. jmax keeps at least one sample
    // for very low rates.
    return juce::roundToInt (juce::jmax (1.0, storedResponseLength / (storedResponseRate / sampleRate)));
}

const std::vector<ImpulseResponseResource>& getImpulseResponses (SpeakerLayoutID layoutId)
{
    const auto& lists = getResponseLists().lists;

    // Negative IDs are rejected before the cast comparison; the valid range follows from the
    // table's row count, 0 to 41.
    if (layoutId < 0 || layoutId >= (SpeakerLayoutID) lists.size())
        throw std::runtime_error (invalidLayoutMessage);

    // The reference refers to a process-wide static and so stays valid for the rest of the
    // process.
    return lists[(size_t) layoutId];
}

std::vector<std::string> getLayoutResponseKeys (SpeakerLayoutID layoutId)
{
    // The returned list is discarded; only the throw for an invalid ID matters.
    getImpulseResponses (layoutId); // the same check of the ID
    std::vector<std::string> keys;

    // Keys come straight from the catalogue through getResponseKey, the same mapping the lists
    // were built with.
    for (const auto& speaker : getSpeakerLayout (layoutId).speakers)
        keys.push_back (getResponseKey (layoutId, speaker).toStdString());

    return keys;
}

} // namespace korvane
