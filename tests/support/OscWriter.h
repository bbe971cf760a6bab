#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvane::test
{

/** Writes OSC 1.0 packets byte by byte, independently of the plug-in's parser, for tests to send or parse. */
class OscWriter
{
public:
    using Bytes = std::vector<std::uint8_t>;

    /** A message with float32 arguments. */
    static Bytes message (const std::string& address, const std::vector<float>& values)
    {
        OscWriter writer;
        writer.string (address);
        writer.string ("," + std::string (values.size(), 'f'));

        for (const auto value : values)
            writer.float32 (value);

        return writer.bytes;
    }

    /** A bundle of elements (messages or bundles), with an "immediately" time tag. */
    static Bytes bundle (const std::vector<Bytes>& elements)
    {
        OscWriter writer;
        writer.string ("#bundle");
        writer.int32 (0);
        writer.int32 (1);

        for (const auto& element : elements)
        {
            writer.int32 ((std::int32_t) element.size());
            writer.bytes.insert (writer.bytes.end(), element.begin(), element.end());
        }

        return writer.bytes;
    }

    OscWriter& string (const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);

        while (bytes.size() % 4 != 0)
            bytes.push_back (0);

        return *this;
    }

    OscWriter& int32 (std::int32_t value) { return bigEndian ((std::uint64_t) (std::uint32_t) value, 4); }

    OscWriter& int64 (std::int64_t value) { return bigEndian ((std::uint64_t) value, 8); }

    OscWriter& float32 (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bigEndian (bits, 4);
    }

    OscWriter& float64 (double value)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bigEndian (bits, 8);
    }

    Bytes bytes;

private:
    OscWriter& bigEndian (std::uint64_t value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));

        return *this;
    }
};

} // namespace korvane::test
