#include "SpeakerLayoutCatalogue.h"

#include "Edition.h"

#include "SpeakerIconResources.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
/** Diagram units per unit of ring factor. */
constexpr double ringUnit = 115.0;

constexpr double earLevel = 1.5;
constexpr double upperLayer = 0.5;
constexpr double lowerLayer = 1.0;
constexpr double frontHeight = 0.7;
constexpr double centre = 0.0;

// The tables are constant-initialised, so that a lookup made while other libraries are still being
// initialised finds them complete.
struct SpeakerRow
{
    SpeakerID id;
    const char* label;
    double azimuthDegrees; // 0 = front, positive to the listener's left
    double ringFactor;
    const char* icon; // resource name in both icon groups; nullptr for no icon
};

// clang-format off
constexpr SpeakerRow speakerRows[] = {
    { -1, "",        0.0,    centre,      nullptr },
    { 0,  "C",       0.0,    earLevel,    "C_png" },
    { 1,  "L30",     30.0,   earLevel,    "L_png" },
    { 2,  "R30",     -30.0,  earLevel,    "R_png" },
    { 3,  "L45",     45.0,   earLevel,    "L_png" },
    { 4,  "R45",     -45.0,  earLevel,    "R_png" },
    { 5,  "HL30",    30.0,   upperLayer,  "HL_png" },
    { 6,  "HR30",    -30.0,  upperLayer,  "HR_png" },
    { 7,  "Ls110",   110.0,  earLevel,    "Ls_png" },
    { 8,  "Rs110",   -110.0, earLevel,    "Rs_png" },
    { 9,  "Lss110",  110.0,  earLevel,    "Lss_png" },
    { 10, "Rss110",  -110.0, earLevel,    "Rss_png" },
    { 11, "Lrs150",  150.0,  earLevel,    "Lrs_png" },
    { 12, "Rrs150",  -150.0, earLevel,    "Rrs_png" },
    { 13, "HLs110",  110.0,  upperLayer,  "HLs_png" },
    { 14, "HRs110",  -110.0, upperLayer,  "HRs_png" },
    { 15, "Ltr135",  135.0,  upperLayer,  "Ltr_png" },
    { 16, "Rtr135",  -135.0, upperLayer,  "Rtr_png" },
    { 17, "Ltf45",   45.0,   upperLayer,  "Ltf_png" },
    { 18, "Rtf45",   -45.0,  upperLayer,  "Rtf_png" },
    { 19, "Ltm90",   90.0,   upperLayer,  "Ltm_png" },
    { 20, "Rtm90",   -90.0,  upperLayer,  "Rtm_png" },
    { 21, "T0",      0.0,    centre,      "T_png" },
    { 22, "HC0",     0.0,    frontHeight, "HC_png" },
    { 23, "Lw55",    55.0,   earLevel,    "Lw_png" },
    { 24, "Rw55",    -55.0,  earLevel,    "Rw_png" },
    { 25, "SL90",    90.0,   earLevel,    "SL_png" },
    { 26, "SR90",    -90.0,  earLevel,    "SR_png" },
    { 27, "BL135",   135.0,  earLevel,    "BL_png" },
    { 28, "BR135",   -135.0, earLevel,    "BR_png" },
    { 29, "BL150",   150.0,  earLevel,    "BL_png" },
    { 30, "BR150",   -150.0, earLevel,    "BR_png" },
    { 31, "BC180",   180.0,  earLevel,    "BC_png" },
    { 32, "BtFL",    45.0,   lowerLayer,  "BtFL_png" },
    { 33, "BtFR",    -45.0,  lowerLayer,  "BtFR_png" },
    { 34, "BtBL",    135.0,  lowerLayer,  "BtBL_png" },
    { 35, "BtBR",    -135.0, lowerLayer,  "BtBR_png" },
    { 36, "TpFL",    45.0,   upperLayer,  "TpFL_png" },
    { 37, "TpFR",    -45.0,  upperLayer,  "TpFR_png" },
    { 38, "TpBL",    135.0,  upperLayer,  "TpBL_png" },
    { 39, "TpBR",    -135.0, upperLayer,  "TpBR_png" },
    { 40, "FL45",    45.0,   earLevel,    "FL_png" },
    { 41, "FR45",    -45.0,  earLevel,    "FR_png" },
    { 42, "FC",      0.0,    earLevel,    "FC_png" },
    { 43, "FLc22p5", 22.5,   earLevel,    "FLc_png" },
    { 44, "FRc22p5", -22.5,  earLevel,    "FRc_png" },
    { 45, "SiL90",   90.0,   earLevel,    "SiL_png" },
    { 46, "SiR90",   -90.0,  earLevel,    "SiR_png" },
    { 47, "TpFL45",  45.0,   upperLayer,  "TpFL_png" },
    { 48, "TpFR45",  -45.0,  upperLayer,  "TpFR_png" },
    { 49, "TpFC",    0.0,    upperLayer,  "TpFC_png" },
    { 50, "TpC",     0.0,    centre,      "TpC_png" },
    { 51, "TpBL135", 135.0,  upperLayer,  "TpBL_png" },
    { 52, "TpBR135", -135.0, upperLayer,  "TpBR_png" },
    { 53, "TpSiL90", 90.0,   upperLayer,  "TpSiL_png" },
    { 54, "TpSiR90", -90.0,  upperLayer,  "TpSiR_png" },
    { 55, "TpBC180", 180.0,  upperLayer,  "TpBC_png" },
    { 56, "BtFC0",   0.0,    lowerLayer,  "BtFC_png" },
    { 57, "BtFL45",  45.0,   lowerLayer,  "BtFL_png" },
    { 58, "BtFR45",  -45.0,  lowerLayer,  "BtFR_png" },
    { 59, "LFE",     0.0,    centre,      "LFE_png" },
    { 60, "LFEL40",  0.0,    centre,      "LFE1_png" },
    { 61, "LFER40",  0.0,    centre,      "LFE2_png" },
};

/** The three low-frequency speakers sit at fixed places below and left of the rings. */
struct LfeRow
{
    SpeakerID id;
    float x, y;
};

constexpr LfeRow lfeRows[] = {
    { 59, -107.0f, 239.0f },
    { 60, -139.0f, 239.0f },
    { 61, -74.0f,  239.0f },
};

struct LayoutRow
{
    SpeakerLayoutID id;
    const char* name; // UTF-8
    std::initializer_list<SpeakerID> speakers;
};

constexpr LayoutRow layoutRows[] = {
    { -1, "Invalid",                        {} },
    { 0,  "Stereo",                         { 1, 2 } },
    { 1,  "LCR",                            { 1, 0, 2 } },
    { 2,  "Quadraphonic",                   { 3, 4, 27, 28 } },
    { 3,  "Quadraphonic+SW",                { 3, 4, 27, 28, 59 } },
    { 4,  "5.0ch",                          { 1, 2, 0, 7, 8 } },
    { 5,  "5.1ch",                          { 1, 2, 0, 59, 7, 8 } },
    { 6,  "Hexagonal",                      { 1, 2, 25, 26, 29, 30 } },
    { 7,  "Hexagonal+SW",                   { 1, 2, 25, 26, 29, 30, 59 } },
    { 8,  "7.0ch",                          { 1, 2, 0, 9, 10, 11, 12 } },
    { 9,  "7.1ch",                          { 1, 2, 0, 59, 9, 10, 11, 12 } },
    { 10, "Octagonal",                      { 3, 4, 0, 27, 28, 31, 25, 26 } },
    { 11, "Octagonal+SW",                   { 3, 4, 0, 27, 28, 31, 25, 26, 59 } },
    { 12, "Cube",                           { 32, 33, 34, 35, 36, 37, 38, 39 } },
    { 13, "Cube+SW",                        { 32, 33, 34, 35, 36, 37, 38, 39, 59 } },
    { 14, "9.0ch",                          { 1, 2, 0, 9, 10, 11, 12, 23, 24 } },
    { 15, "9.1ch",                          { 1, 2, 0, 59, 9, 10, 11, 12, 23, 24 } },
    { 16, "5.0.4ch (Tp 30\xc2\xb0)",        { 1, 2, 0, 7, 8, 5, 6, 13, 14 } },
    { 17, "5.1.4ch (Tp 30\xc2\xb0)",        { 1, 2, 0, 59, 7, 8, 5, 6, 13, 14 } },
    { 18, "5.0.4ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 7, 8, 17, 18, 15, 16 } },
    { 19, "5.1.4ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 59, 7, 8, 17, 18, 15, 16 } },
    { 20, "5.0.4.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", { 1, 2, 0, 7, 8, 5, 6, 13, 14, 21 } },
    { 21, "5.1.4.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", { 1, 2, 0, 59, 7, 8, 5, 6, 13, 14, 21 } },
    { 22, "5.0.5.1ch (Tp 30? 90\xc2\xb0)",  { 1, 2, 0, 7, 8, 5, 6, 13, 14, 21, 22 } },
    { 23, "5.1.5.1ch (Tp 30? 90\xc2\xb0)",  { 1, 2, 0, 59, 7, 8, 5, 6, 13, 14, 21, 22 } },
    { 24, "7.0.2ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 9, 10, 11, 12, 19, 20 } },
    { 25, "7.1.2ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 59, 9, 10, 11, 12, 19, 20 } },
    { 26, "7.0.4ch (Tp 30\xc2\xb0)",        { 1, 2, 0, 7, 8, 11, 12, 5, 6, 13, 14 } },
    { 27, "7.1.4ch (Tp 30\xc2\xb0)",        { 1, 2, 0, 59, 7, 8, 11, 12, 5, 6, 13, 14 } },
    { 28, "7.0.4ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 9, 10, 11, 12, 17, 18, 15, 16 } },
    { 29, "7.1.4ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 59, 9, 10, 11, 12, 17, 18, 15, 16 } },
    { 30, "7.0.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", { 1, 2, 0, 7, 8, 11, 12, 5, 6, 13, 14, 21, 22 } },
    { 31, "7.1.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", { 1, 2, 0, 59, 7, 8, 11, 12, 5, 6, 13, 14, 21, 22 } },
    { 32, "7.0.6ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 9, 10, 11, 12, 17, 18, 19, 20, 15, 16 } },
    { 33, "7.1.6ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 59, 9, 10, 11, 12, 17, 18, 19, 20, 15, 16 } },
    { 34, "9.0.4ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 9, 10, 11, 12, 23, 24, 17, 18, 15, 16 } },
    { 35, "9.1.4ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 59, 9, 10, 11, 12, 23, 24, 17, 18, 15, 16 } },
    { 36, "9.0.6ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 9, 10, 11, 12, 23, 24, 17, 18, 19, 20, 15, 16 } },
    { 37, "9.1.6ch (Tp 45\xc2\xb0)",        { 1, 2, 0, 59, 9, 10, 11, 12, 23, 24, 17, 18, 19, 20, 15, 16 } },
    { 38, "22.0ch",                         { 40, 41, 42, 27, 28, 43, 44, 31, 45, 46, 47, 48, 49, 50, 51, 52,
                                              53, 54, 55, 56, 57, 58 } },
    { 39, "22.2ch",                         { 40, 41, 42, 60, 27, 28, 43, 44, 31, 61, 45, 46, 47, 48, 49, 50,
                                              51, 52, 53, 54, 55, 56, 57, 58 } },
    { 40, "LFE",                            { 59 } },
    { 41, "LFE2ch",                         { 60, 61 } },
};
// clang-format on

/** Diagram position of a speaker at that azimuth on a ring of that factor. */
juce::Point<float> positionOnRing (double azimuthDegrees, double ringFactor)
{
    const auto theta = juce::degreesToRadians (90.0 - azimuthDegrees);
    return { static_cast<float> (std::cos (theta) * -ringFactor * ringUnit),
             static_cast<float> (std::sin (theta) * -ringFactor * ringUnit) };
}

std::function<juce::Image()> makeIconGetter (SpeakerIconResources::Group group, const char* resourceName)
{
    if (resourceName == nullptr)
        return [] { return juce::Image(); };

    const auto resource = SpeakerIconResources::find (group, resourceName);
    return [resource] { return SpeakerIconResources::load (resource); };
}

struct Catalogue
{
    std::vector<Speaker> speakers;
    std::vector<SpeakerLayout> layouts;

    Catalogue()
    {
        for (const auto& row : speakerRows)
        {
            Speaker speaker;
            speaker.id = row.id;
            speaker.getActiveImage = makeIconGetter (SpeakerIconResources::Group::active, row.icon);
            speaker.getInactiveImage = makeIconGetter (SpeakerIconResources::Group::inactive, row.icon);
            speaker.position = positionOnRing (row.azimuthDegrees, row.ringFactor);
            speaker.name = juce::String::fromUTF8 (row.label);
            speakers.push_back (std::move (speaker));
        }

        // The low-frequency speakers do not follow the ring rule. Their places and flags are set before
        // any layout copies them.
        for (const auto& lfe : lfeRows)
        {
            for (auto& speaker : speakers)
            {
                if (speaker.id == lfe.id)
                {
                    speaker.position = { lfe.x, lfe.y };
                    speaker.isLFE = true;
                }
            }
        }

        std::stable_sort (speakers.begin(), speakers.end(), [] (const auto& a, const auto& b) { return a.id < b.id; });

        for (const auto& row : layoutRows)
        {
            SpeakerLayout layout;
            layout.id = row.id;
            layout.name = juce::String::fromUTF8 (row.name);

            for (auto speakerId : row.speakers)
                layout.speakers.push_back (findSpeaker (speakerId));

            layouts.push_back (std::move (layout));
        }

        std::stable_sort (layouts.begin(), layouts.end(), [] (const auto& a, const auto& b) { return a.id < b.id; });
    }

    const Speaker& findSpeaker (SpeakerID id) const
    {
        for (const auto& speaker : speakers)
            if (speaker.id == id)
                return speaker;

        return invalidSpeaker();
    }

    const SpeakerLayout& findLayout (SpeakerLayoutID id) const
    {
        for (const auto& layout : layouts)
            if (layout.id == id)
                return layout;

        return invalidLayout();
    }

    const Speaker& invalidSpeaker() const { return speakers.front(); }
    const SpeakerLayout& invalidLayout() const { return layouts.front(); }
};

const Catalogue& getCatalogue()
{
    static const Catalogue catalogue;
    return catalogue;
}

// Builds the tables while the library loads, before any instance or thread can ask for them.
[[maybe_unused]] const Catalogue& catalogueAtLoad = getCatalogue();

} // namespace

const Speaker& getSpeaker (SpeakerID id)
{
    return getCatalogue().findSpeaker (id);
}

const SpeakerLayout& getSpeakerLayout (SpeakerLayoutID id)
{
    return getCatalogue().findLayout (id);
}

const SpeakerLayout& getSpeakerLayoutByName (juce::String name)
{
    const auto& catalogue = getCatalogue();

    for (const auto& layout : catalogue.layouts)
        if (layout.name == name)
            return layout;

    return catalogue.invalidLayout();
}

std::vector<SpeakerLayout> getSpeakerLayoutsUpTo (int maxSpeakers)
{
    std::vector<SpeakerLayout> result;

    for (const auto& layout : getCatalogue().layouts)
        if (layout.id != -1 && static_cast<int> (layout.speakers.size()) <= maxSpeakers)
            result.push_back (layout);

    return result;
}

std::vector<SpeakerLayout> getAvailableSpeakerLayouts()
{
    return Edition::lite().getLayouts();
}

} // namespace korvane
