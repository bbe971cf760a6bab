/*
 * Checks the speaker and layout catalogue against fixed tables: each speaker id's label, position
 * and LFE flag, each layout id's speaker count and name, the fallback entries returned for unknown
 * ids and names, and the filtering of layouts by channel count. Two helpers turn a list of
 * layouts, or one layout's speakers, into string arrays, so a whole ordering is compared in a
 * single expectation. The tests only call lookups and share no state, so they can run in any
 * order.
 */
#include "rendering/SpeakerLayoutCatalogue.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
// Keeps the vector's order, so a list with the right names in the wrong order still fails the
// comparison.
juce::StringArray namesOf (const std::vector<SpeakerLayout>& layouts)
{
    juce::StringArray names;

    for (const auto& layout : layouts)
        names.add (layout.name);

    return names;
}

// Takes the speakers in the layout's own order, which the tests treat as its channel order.
juce::StringArray labelsOf (const SpeakerLayout& layout)
{
    juce::StringArray labels;

    for (const auto& speaker : layout.speakers)
        labels.add (speaker.name);

    return labels;
}

// One expected catalogue entry; x and y come from a table rounded to two decimals, so they are
// compared within a tolerance rather than exactly.
struct SpeakerRow
{
    SpeakerID id;
    const char* label;
    float x, y;
};

// Positions as the catalogue lists them, rounded to two decimals.
const SpeakerRow expectedSpeakers[] = {
    { -1, "", 0, 0 },
    { 0, "C", 0, -172.5f },
    { 1, "L30", -86.25f, -149.39f },
    { 2, "R30", 86.25f, -149.39f },
    { 3, "L45", -121.98f, -121.98f },
    { 4, "R45", 121.98f, -121.98f },
    { 5, "HL30", -28.75f, -49.8f },
    { 6, "HR30", 28.75f, -49.8f },
    { 7, "Ls110", -162.1f, 59 },
    { 8, "Rs110", 162.1f, 59 },
    { 9, "Lss110", -162.1f, 59 },
    { 10, "Rss110", 162.1f, 59 },
    { 11, "Lrs150", -86.25f, 149.39f },
    { 12, "Rrs150", 86.25f, 149.39f },
    { 13, "HLs110", -54.03f, 19.67f },
    { 14, "HRs110", 54.03f, 19.67f },
    { 15, "Ltr135", -40.66f, 40.66f },
    { 16, "Rtr135", 40.66f, 40.66f },
    { 17, "Ltf45", -40.66f, -40.66f },
    { 18, "Rtf45", 40.66f, -40.66f },
    { 19, "Ltm90", -57.5f, 0 },
    { 20, "Rtm90", 57.5f, 0 },
    { 21, "T0", 0, 0 },
    { 22, "HC0", 0, -80.5f },
    { 23, "Lw55", -141.3f, -98.94f },
    { 24, "Rw55", 141.3f, -98.94f },
    { 25, "SL90", -172.5f, 0 },
    { 26, "SR90", 172.5f, 0 },
    { 27, "BL135", -121.98f, 121.98f },
    { 28, "BR135", 121.98f, 121.98f },
    { 29, "BL150", -86.25f, 149.39f },
    { 30, "BR150", 86.25f, 149.39f },
    { 31, "BC180", 0, 172.5f },
    { 32, "BtFL", -81.32f, -81.32f },
    { 33, "BtFR", 81.32f, -81.32f },
    { 34, "BtBL", -81.32f, 81.32f },
    { 35, "BtBR", 81.32f, 81.32f },
    { 36, "TpFL", -40.66f, -40.66f },
    { 37, "TpFR", 40.66f, -40.66f },
    { 38, "TpBL", -40.66f, 40.66f },
    { 39, "TpBR", 40.66f, 40.66f },
    { 40, "FL45", -121.98f, -121.98f },
    { 41, "FR45", 121.98f, -121.98f },
    { 42, "FC", 0, -172.5f },
    { 43, "FLc22p5", -66.01f, -159.37f },
    { 44, "FRc22p5", 66.01f, -159.37f },
    { 45, "SiL90", -172.5f, 0 },
    { 46, "SiR90", 172.5f, 0 },
    { 47, "TpFL45", -40.66f, -40.66f },
    { 48, "TpFR45", 40.66f, -40.66f },
    { 49, "TpFC", 0, -57.5f },
    { 50, "TpC", 0, 0 },
    { 51, "TpBL135", -40.66f, 40.66f },
    { 52, "TpBR135", 40.66f, 40.66f },
    { 53, "TpSiL90", -57.5f, 0 },
    { 54, "TpSiR90", 57.5f, 0 },
    { 55, "TpBC180", 0, 57.5f },
    { 56, "BtFC0", 0, -115 },
    { 57, "BtFL45", -81.32f, -81.32f },
    { 58, "BtFR45", 81.32f, -81.32f },
    { 59, "LFE", -107, 239 },
    { 60, "LFEL40", -139, 239 },
    { 61, "LFER40", -74, 239 },
};

// Indexed by layout id 0 to 41, and the loop below reads all 42 entries, so the table must grow
// with that bound; for example id 0 (Stereo) has 2, id 39 has 24, id 40 (LFE) has 1 and id 41
// (LFE2ch) has 2.
const int expectedChannelCounts[] = {
    2,  3,  4,  5, 5,  6,  6,  7,  7,  8,  8,  9,  8,  9,  9,  10, 9,  10, 9,  10, 10,
    11, 11, 12, 9, 10, 11, 12, 11, 12, 13, 14, 13, 14, 13, 14, 15, 16, 22, 24, 1,  2
};

// Includes the row for id -1, the empty-label entry at the origin; the LFE flag is derived from
// the id, so only ids 59 to 61 may carry it.
TEST (SpeakerLayoutCatalogue, EverySpeakerHasItsLabelAndPositionByTheRingRule)
{
    for (const auto& row : expectedSpeakers)
    {
        const auto& speaker = getSpeaker (row.id);
        SCOPED_TRACE (row.label);
        EXPECT_EQ (speaker.id, row.id);
        EXPECT_EQ (speaker.name, juce::String (row.label));
        // 0.006 covers the 0.005 of rounding to two decimals plus float error in the catalogue's
        // own computation.
        EXPECT_NEAR (speaker.position.x, row.x, 0.006f);
        EXPECT_NEAR (speaker.position.y, row.y, 0.006f);
        EXPECT_EQ (speaker.isLFE, row.id >= 59);
    }
}

TEST (SpeakerLayoutCatalogue, LayoutsHaveTheirChannelCountsInIdOrder)
{
    // Id -1 is the invalid layout, reached by the fallback paths tested below.
    EXPECT_EQ (getSpeakerLayout (-1).name, "Invalid");

    for (SpeakerLayoutID id = 0; id <= 41; ++id)
    {
        SCOPED_TRACE (id);
        const auto& layout = getSpeakerLayout (id);
        EXPECT_EQ (layout.id, id);
        EXPECT_EQ ((int) layout.speakers.size(), expectedChannelCounts[id]);
        // Looking a layout up by its own name must give back its id; if two layouts shared a name,
        // one of them would come back with the other's id.
        EXPECT_EQ (getSpeakerLayoutByName (layout.name).id, id) << "display names are unique";
    }
}

TEST (SpeakerLayoutCatalogue, UnknownKeysGiveTheInvalidEntries)
{
    // Below zero, one past the last id and far past it all give the empty invalid layout.
    for (auto id : { -1, 42, 1000 })
    {
        EXPECT_EQ (getSpeakerLayout (id).id, -1);
        EXPECT_TRUE (getSpeakerLayout (id).speakers.empty());
    }

    EXPECT_EQ (getSpeakerLayoutByName ("Stereo").id, 0);
    EXPECT_EQ (getSpeakerLayoutByName ("stereo").id, -1) << "names are matched case-sensitively";
    // An empty name matches no layout rather than the first one.
    EXPECT_EQ (getSpeakerLayoutByName ("").id, -1);

    // An unknown speaker id gives an invalid speaker at the origin with null images, so drawing
    // code can use it without a check.
    const auto& invalid = getSpeaker (99);
    EXPECT_EQ (invalid.id, -1);
    EXPECT_EQ (invalid.position, juce::Point<float>());
    EXPECT_TRUE (invalid.getActiveImage().isNull());
    EXPECT_TRUE (invalid.getInactiveImage().isNull());
}

TEST (SpeakerLayoutCatalogue, DisplayNamesKeepTheirExactCharacters)
{
    // The expected names are built from UTF-8 byte escapes, so the test pins the exact code points
    // rather than whatever the source file's encoding would produce.
    EXPECT_EQ (getSpeakerLayout (16).name, juce::String (juce::CharPointer_UTF8 ("5.0.4ch (Tp 30\xc2\xb0)")));
    EXPECT_EQ (getSpeakerLayout (22).name, juce::String (juce::CharPointer_UTF8 ("5.0.5.1ch (Tp 30? 90\xc2\xb0)")));
    EXPECT_EQ (getSpeakerLayout (31).name,
               juce::String (juce::CharPointer_UTF8 ("7.1.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)")));
    EXPECT_EQ (getSpeakerLayout (3).name, "Quadraphonic+SW");
}

TEST (SpeakerLayoutCatalogue, LayoutsListTheirSpeakersInChannelOrder)
{
    // The centre is second here, so channel order is not sorted by id or by angle.
    EXPECT_EQ (labelsOf (getSpeakerLayout (1)), juce::StringArray ({ "L30", "C", "R30" }));
    EXPECT_EQ (getSpeakerLayout (5).speakers[3].name, "LFE");

    const auto& layout222 = getSpeakerLayout (39);
    // ASSERT rather than EXPECT, because the indexed reads below would run past the end of a
    // shorter list.
    ASSERT_EQ (layout222.speakers.size(), 24u);
    EXPECT_EQ (layout222.speakers[3].name, "LFEL40");
    EXPECT_EQ (layout222.speakers[9].name, "LFER40");
    EXPECT_TRUE (layout222.speakers[3].isLFE);

    const auto& stereo = getSpeakerLayout (0);
    // Compared exactly: Stereo's left speaker must sit at the very same y as speaker 1 (L30), not
    // merely a close one.
    EXPECT_EQ (stereo.speakers[0].position, juce::Point<float> (-86.25f, getSpeaker (1).position.y));
    EXPECT_NEAR (stereo.speakers[1].position.y, -149.39f, 0.006f);
}

TEST (SpeakerLayoutCatalogue, SpeakersSharingAPlaceKeepTheirOwnIdentity)
{
    // Ls110 and Lss110 share one position yet stay two speakers; so do TpFL and TpFL45.
    EXPECT_EQ (getSpeaker (7).position, getSpeaker (9).position);
    EXPECT_NE (getSpeaker (7).name, getSpeaker (9).name);
    EXPECT_EQ (getSpeaker (36).position, getSpeaker (47).position);
}

TEST (SpeakerLayoutCatalogue, ListsFilterByChannelCount)
{
    // The filter keeps layouts with at most n speakers, in id order: 0 gives none, 1 only LFE, 2
    // Stereo (id 0) then LFE and LFE2ch (ids 40 and 41).
    EXPECT_TRUE (getSpeakerLayoutsUpTo (0).empty());
    EXPECT_EQ (namesOf (getSpeakerLayoutsUpTo (1)), juce::StringArray ({ "LFE" }));
    EXPECT_EQ (namesOf (getSpeakerLayoutsUpTo (2)), juce::StringArray ({ "Stereo", "LFE", "LFE2ch" }));

    const auto all = getSpeakerLayoutsUpTo (24);
    // 24 is the largest count in the table, so every layout passes, and the loop checks that they
    // come back in id order 0 to 41.
    ASSERT_EQ (all.size(), 42u);

    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ (all[i].id, (SpeakerLayoutID) i);

    // The available list holds the same three layouts as the filter at two channels.
    EXPECT_EQ (namesOf (getAvailableSpeakerLayouts()), juce::StringArray ({ "Stereo", "LFE", "LFE2ch" }));
}

} // namespace
} // namespace korvane
