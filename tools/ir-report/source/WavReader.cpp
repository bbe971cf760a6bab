/*
 * Reads a response file and checks it byte by byte against one fixed layout: 262846 bytes with
 * RIFF/WAVE, JUNK, fmt, fact, bext and data chunks at fixed offsets, holding 32768 stereo frames
 * of 32-bit float at 192 kHz. parseResponseFile records each failed header group as one message in
 * layoutErrors. When the size is right it still decodes the samples. readResponseFile loads a path
 * and hands its bytes to parseResponseFile.
 */
#include "WavReader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace korvane
{

namespace
{
// The 702 header bytes plus 32768 frames of 8 bytes give 262846, so once the size matches, every
// fixed offset read below is in range.
constexpr size_t fileBytes = 262846;
constexpr int frames = 32768;

std::uint32_t u32At (const std::vector<unsigned char>& b, size_t offset)
{
    // Little-endian: bytes 00 EE 02 00 read as 192000.
    return (std::uint32_t) b[offset] | ((std::uint32_t) b[offset + 1] << 8) | ((std::uint32_t) b[offset + 2] << 16)
        | ((std::uint32_t) b[offset + 3] << 24);
}

std::uint16_t u16At (const std::vector<unsigned char>& b, size_t offset)
{
    return (std::uint16_t) (b[offset] | (b[offset + 1] << 8));
}

bool textAt (const std::vector<unsigned char>& b, size_t offset, const char* text)
{
    // Compares only strlen(text) bytes, so no terminator is expected in the file.
    return std::memcmp (b.data() + offset, text, std::strlen (text)) == 0;
}

bool allZero (const std::vector<unsigned char>& b, size_t offset, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (b[offset + i] != 0)
            return false;

    return true;
}

bool isDigitsWithHyphens (const std::vector<unsigned char>& b, size_t offset, const char* pattern)
{
    for (size_t i = 0; pattern[i] != 0; ++i)
    {
        const unsigned char c = b[offset + i];

        // A '9' in the pattern accepts any ASCII digit; every other pattern character must match
        // exactly.
        if (pattern[i] == '9' ? (c < '0' || c > '9') : c != (unsigned char) pattern[i])
            return false;
    }

    return true;
}
} // namespace

ResponseFile parseResponseFile (std::vector<unsigned char> bytes)
{
    ResponseFile file;
    file.bytes = std::move (bytes);
    const auto& b = file.bytes;
    auto& errors = file.layoutErrors;

    // On a size mismatch the sample vectors stay empty and no header field is read.
    if (b.size() != fileBytes)
    {
        errors.push_back ("file size " + std::to_string (b.size()) + ", expected 262846");
        return file;
    }

    // Failures are collected without stopping, so one file can report several groups.
    auto expect = [&errors] (bool ok, const char* what)
    {
        if (! ok)
            errors.emplace_back (what);
    };

    // 262838 is the file size less the 8 bytes of the RIFF id and size field.
    expect (textAt (b, 0, "RIFF") && u32At (b, 4) == 262838 && textAt (b, 8, "WAVE"), "RIFF header");
    expect (textAt (b, 12, "JUNK") && u32At (b, 16) == 28 && allZero (b, 20, 28), "JUNK chunk");
    expect (textAt (b, 48, "fmt ") && u32At (b, 52) == 16, "fmt chunk header");
    // Block align 8 is 2 channels of 4 bytes, and the byte rate is 192000 × 8 = 1536000.
    expect (u16At (b, 56) == 3 && u16At (b, 58) == 2 && u32At (b, 60) == 192000 && u32At (b, 64) == 1536000
                && u16At (b, 68) == 8 && u16At (b, 70) == 32,
            "fmt fields (IEEE float, 2 channels, 192 kHz, 32 bit)");
    expect (textAt (b, 72, "fact") && u32At (b, 76) == 4 && u32At (b, 80) == (std::uint32_t) frames, "fact chunk");
    expect (textAt (b, 84, "bext") && u32At (b, 88) == 602, "bext chunk header");
    expect (allZero (b, 92, 320), "bext description/originator/reference not zero");
    expect (isDigitsWithHyphens (b, 412, "9999-99-99") && isDigitsWithHyphens (b, 422, "99-99-99"),
            "bext origination date/time");
    expect (allZero (b, 430, 8) && u16At (b, 438) == 1 && allZero (b, 440, 254),
            "bext time reference/version/UMID/loudness/reserved");
    expect (textAt (b, 694, "data") && u32At (b, 698) == 262144, "data chunk header");

    // Samples are decoded even when header checks failed, so callers must look at layoutErrors.
    file.left.resize ((size_t) frames);
    file.right.resize ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        // Frame i starts at 702 + 8i, left then right. Copying the raw bits keeps each float
        // exact.
        std::uint32_t l = u32At (b, 702 + (size_t) i * 8), r = u32At (b, 706 + (size_t) i * 8);
        std::memcpy (&file.left[(size_t) i], &l, 4);
        std::memcpy (&file.right[(size_t) i], &r, 4);
    }

    return file;
}

ResponseFile readResponseFile (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);

    if (! stream)
    {
        ResponseFile file;
        file.layoutErrors.push_back ("cannot open " + path);
        return file;
    }

    return parseResponseFile (std::vector<unsigned char> (std::istreambuf_iterator<char> (stream), {}));
}

} // namespace korvane
