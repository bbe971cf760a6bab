#include "WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace korvane
{

namespace
{
// Fixed so that regenerating the library gives byte-identical files.
constexpr const char* originationDate = "2025-01-01";
constexpr const char* originationTime = "00-00-00";

class ByteWriter
{
public:
    void text (const char* fourCharacters) { bytes.insert (bytes.end(), fourCharacters, fourCharacters + 4); }

    void u16 (std::uint16_t value)
    {
        bytes.push_back ((unsigned char) (value & 0xff));
        bytes.push_back ((unsigned char) (value >> 8));
    }

    void u32 (std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((unsigned char) ((value >> shift) & 0xff));
    }

    void zeros (size_t count) { bytes.insert (bytes.end(), count, 0); }
    void raw (const char* data, size_t count) { bytes.insert (bytes.end(), data, data + count); }

    void f32 (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        u32 (bits);
    }

    std::vector<unsigned char> bytes;
};
} // namespace

std::vector<unsigned char> encodeResponseWav (const std::vector<float>& left, const std::vector<float>& right)
{
    if ((int) left.size() != responseFrames || (int) right.size() != responseFrames)
        throw std::invalid_argument ("a response needs exactly 32768 frames per ear");

    constexpr std::uint32_t dataBytes = responseFrames * 2 * 4;
    constexpr std::uint32_t bextBytes = 602;

    ByteWriter w;
    w.bytes.reserve ((size_t) responseFileBytes);

    w.text ("RIFF");
    w.u32 ((std::uint32_t) responseFileBytes - 8);
    w.text ("WAVE");

    w.text ("JUNK");
    w.u32 (28);
    w.zeros (28);

    w.text ("fmt ");
    w.u32 (16);
    w.u16 (3); // IEEE float
    w.u16 (2);
    w.u32 ((std::uint32_t) responseSampleRate);
    w.u32 ((std::uint32_t) responseSampleRate * 8);
    w.u16 (8);
    w.u16 (32);

    w.text ("fact");
    w.u32 (4);
    w.u32 ((std::uint32_t) responseFrames);

    w.text ("bext");
    w.u32 (bextBytes);
    w.zeros (256 + 32 + 32); // description, originator, originator reference
    w.raw (originationDate, 10);
    w.raw (originationTime, 8);
    w.zeros (8); // time reference
    w.u16 (1); // version
    w.zeros (64 + 10 + 180); // UMID, loudness values, reserved

    w.text ("data");
    w.u32 (dataBytes);

    for (int i = 0; i < responseFrames; ++i)
    {
        w.f32 (left[(size_t) i]);
        w.f32 (right[(size_t) i]);
    }

    if ((int) w.bytes.size() != responseFileBytes)
        throw std::logic_error ("response file layout has the wrong size");

    return w.bytes;
}

void writeResponseWav (const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
{
    const auto bytes = encodeResponseWav (left, right);
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());

    if (! file)
        throw std::runtime_error ("cannot write " + path);
}

} // namespace korvane
