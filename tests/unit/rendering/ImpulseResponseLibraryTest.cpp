#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/ResponseFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace korvane
{
namespace
{
constexpr std::uint64_t fileSize = 262846;

std::uint32_t read32 (const std::uint8_t* bytes, size_t offset)
{
    return (std::uint32_t) bytes[offset] | ((std::uint32_t) bytes[offset + 1] << 8)
        | ((std::uint32_t) bytes[offset + 2] << 16) | ((std::uint32_t) bytes[offset + 3] << 24);
}

std::uint16_t read16 (const std::uint8_t* bytes, size_t offset)
{
    return (std::uint16_t) (bytes[offset] | (bytes[offset + 1] << 8));
}

bool isZero (const std::uint8_t* bytes, size_t offset, size_t length)
{
    return std::all_of (bytes + offset, bytes + offset + length, [] (auto b) { return b == 0; });
}

/** Every check of the stored file layout; an empty string when the file has it. */
std::string checkLayout (const ImpulseResponseResource& entry)
{
    if (entry.size != fileSize)
        return "size " + std::to_string (entry.size);

    const auto* b = static_cast<const std::uint8_t*> (entry.data);
    const auto tag = [b] (size_t offset, const char* expected) { return std::memcmp (b + offset, expected, 4) == 0; };

    const std::pair<bool, const char*> checks[] = {
        { tag (0, "RIFF") && read32 (b, 4) == 262838 && tag (8, "WAVE"), "RIFF header" },
        { tag (12, "JUNK") && read32 (b, 16) == 28 && isZero (b, 20, 28), "JUNK chunk" },
        { tag (48, "fmt ") && read32 (b, 52) == 16, "fmt chunk header" },
        { read16 (b, 56) == 3 && read16 (b, 58) == 2 && read32 (b, 60) == 192000, "format, channels, rate" },
        { read32 (b, 64) == 1536000 && read16 (b, 68) == 8 && read16 (b, 70) == 32, "byte rate, align, bits" },
        { tag (72, "fact") && read32 (b, 76) == 4 && read32 (b, 80) == 32768, "fact chunk" },
        { tag (84, "bext") && read32 (b, 88) == 602, "bext chunk header" },
        { isZero (b, 92, 320), "bext description, originator, reference" },
        { b[92 + 320 + 4] == '-' && b[92 + 320 + 7] == '-' && b[92 + 330 + 2] == '-' && b[92 + 330 + 5] == '-',
          "bext date and time" },
        { isZero (b, 92 + 338, 8) && read16 (b, 92 + 346) == 1, "bext time reference and version" },
        { isZero (b, 92 + 348, 254), "bext UMID, loudness, reserved" },
        { tag (694, "data") && read32 (b, 698) == 262144, "data chunk header" },
    };

    for (const auto& [ok, what] : checks)
        if (! ok)
            return what;

    return {};
}

TEST (ImpulseResponseLibrary, InvalidLayoutsThrow)
{
    for (auto id : { -1, 42 })
    {
        try
        {
            getImpulseResponses (id);
            FAIL() << "no exception for " << id;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Invalid SpeakerLayoutID is specified.");
        }
    }
}

TEST (ImpulseResponseLibrary, EveryEntryHasTheStoredFileLayout)
{
    size_t entries = 0;
    std::set<const void*> distinct;

    for (SpeakerLayoutID id = 0; id <= 41; ++id)
    {
        const auto& list = getImpulseResponses (id);
        ASSERT_EQ (list.size(), getSpeakerLayout (id).speakers.size()) << "layout " << id;

        for (const auto& entry : list)
        {
            EXPECT_EQ (checkLayout (entry), "") << entry.name;
            distinct.insert (entry.data);
            ++entries;
        }
    }

    EXPECT_EQ (entries, 414u);
    EXPECT_EQ (distinct.size(), 55u) << "each distinct response is stored once";
}

TEST (ImpulseResponseLibrary, EntriesCarryTheirResourceNames)
{
    const std::tuple<SpeakerLayoutID, size_t, const char*> cases[] = {
        { 0, 0, "Stereo_01_L_wav" },      { 5, 3, "_5_1ch_04_LFE_wav" },    { 16, 8, "_5_0_4ch__Tp_30____09_HRs_wav" },
        { 39, 3, "_22_2ch_04_LFE1_wav" }, { 39, 9, "_22_2ch_10_LFE2_wav" }, { 41, 1, "LFE2ch_02_LFE2_wav" },
    };

    for (const auto& [layout, channel, name] : cases)
        EXPECT_STREQ (getImpulseResponses (layout)[channel].name, name);

    EXPECT_EQ (getImpulseResponses (39).size(), 24u);
}

TEST (ImpulseResponseLibrary, SpeakersShareResponsesAsTheCatalogueSays)
{
    const auto dataOf = [] (SpeakerLayoutID layout, size_t channel)
    { return getImpulseResponses (layout)[channel].data; };

    // The same speaker in different layouts, except "Stereo", which has its own pair.
    EXPECT_EQ (dataOf (1, 0), dataOf (4, 0)); // L30 in LCR and 5.0ch
    EXPECT_NE (dataOf (0, 0), dataOf (1, 0)); // L30 in Stereo and LCR
    EXPECT_NE (dataOf (0, 1), dataOf (1, 2)); // R30 likewise

    // Different speakers at the same place that share one response.
    EXPECT_EQ (dataOf (1, 1), dataOf (38, 2)); // C and FC
    EXPECT_EQ (dataOf (2, 0), dataOf (38, 0)); // L45 and FL45
    EXPECT_EQ (dataOf (4, 3), dataOf (8, 3)); // Ls110 and Lss110
    EXPECT_EQ (dataOf (6, 2), dataOf (38, 8)); // SL90 and SiL90
    EXPECT_EQ (dataOf (6, 4), dataOf (8, 5)); // BL150 and Lrs150

    // The cube's corners have responses of their own.
    EXPECT_NE (dataOf (12, 4), dataOf (38, 10)); // TpFL and TpFL45
}

TEST (ImpulseResponseLibrary, EveryResponseDecodesAs192kHzStereo)
{
    std::set<const void*> seen;

    for (SpeakerLayoutID id = 0; id <= 41; ++id)
    {
        for (const auto& entry : getImpulseResponses (id))
        {
            if (! seen.insert (entry.data).second)
                continue;

            const auto response = test::ResponseFiles::decode (entry);
            EXPECT_EQ (response.getNumChannels(), 2) << entry.name;
            EXPECT_EQ (response.getNumSamples(), 32768) << entry.name;
            EXPECT_GT (response.getMagnitude (0, response.getNumSamples()), 0.0f) << entry.name;
            EXPECT_LT (response.getMagnitude (0, response.getNumSamples()), 0.5f) << entry.name;
        }
    }
}

} // namespace
} // namespace korvane
