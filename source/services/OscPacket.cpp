/*
 * Checks raw OSC 1.0 bytes and reads messages out of them in place, without copying.
 * isWellFormedElement recurses through bundles and hands each message to isWellFormedMessage,
 * which measures every argument with argumentSize and readPaddedString. readMessage and getNumber
 * reuse those size helpers but rely on the packet having passed isWellFormed first, so they do no
 * bounds tests of their own. Every multi-byte value is read big-endian, as OSC lays them out.
 */
#include "OscPacket.h"

#include <cstring>

namespace korvane
{
namespace
{
constexpr std::size_t alignment = 4;
constexpr char bundleTag[] = "#bundle"; // with its null: 8 bytes

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8, 0 stays 0.
std::size_t padded (std::size_t length) noexcept
{
    return (length + alignment - 1) / alignment * alignment;
}

std::uint32_t readBigEndian32 (const std::uint8_t* data) noexcept
{
    return (std::uint32_t) data[0] << 24 | (std::uint32_t) data[1] << 16 | (std::uint32_t) data[2] << 8
        | (std::uint32_t) data[3];
}

std::uint64_t readBigEndian64 (const std::uint8_t* data) noexcept
{
    return (std::uint64_t) readBigEndian32 (data) << 32 | readBigEndian32 (data + 4);
}

/** The length of the null-terminated, padded string at offset, padding included; nothing when its null or its
    padding lies beyond size.
*/
std::optional<std::size_t> readPaddedString (const std::uint8_t* data, std::size_t size, std::size_t offset) noexcept
{
    if (offset >= size)
        return std::nullopt;

    const auto* end = static_cast<const std::uint8_t*> (std::memchr (data + offset, 0, size - offset));

    if (end == nullptr)
        return std::nullopt;

    // The null counts toward the length, so "/ypr" takes 4 + 1 = 5 bytes, padded to 8.
    const auto length = padded ((std::size_t) (end - (data + offset)) + 1);
    return offset + length <= size ? std::optional<std::size_t> (length) : std::nullopt;
}

/** The bytes the argument of that type takes at offset; nothing for an unknown type or one that overruns size. */
std::optional<std::size_t>
    argumentSize (char type, const std::uint8_t* data, std::size_t size, std::size_t offset) noexcept
{
    switch (type)
    {
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        case 'm': return offset + 4 <= size ? std::optional<std::size_t> (4) : std::nullopt;
        case 'h':
        case 't':
        case 'd': return offset + 8 <= size ? std::optional<std::size_t> (8) : std::nullopt;
        case 's':
        case 'S': return readPaddedString (data, size, offset);
        case 'b':
        {
            if (offset + 4 > size)
                return std::nullopt;

            const auto length = (std::size_t) readBigEndian32 (data + offset);

            // Comparing length with size - offset - 4 first, which cannot wrap since offset + 4 <=
            // size, keeps a huge declared length from overflowing the sum tested next.
            if (length > size - offset - 4 || offset + 4 + padded (length) > size)
                return std::nullopt;

            return 4 + padded (length);
        }
        case 'T':
        case 'F':
        case 'N':
        // These types carry their value in the tag itself and take no argument bytes.
        case 'I': return 0;
        default: return std::nullopt;
    }
}

bool isWellFormedMessage (const std::uint8_t* data, std::size_t size) noexcept
{
    if (size == 0 || data[0] != '/')
        return false;

    const auto addressLength = readPaddedString (data, size, 0);

    // The byte after the padded address must be the comma that opens the type tags; requiring
    // addressLength < size makes that byte readable.
    if (! addressLength || *addressLength >= size || data[*addressLength] != ',')
        return false;

    const auto tagsLength = readPaddedString (data, size, *addressLength);

    if (! tagsLength)
        return false;

    // Skips the comma; the loop below stops at the null that readPaddedString found within size.
    const auto* tags = reinterpret_cast<const char*> (data + *addressLength + 1);
    auto offset = *addressLength + *tagsLength;

    for (; *tags != '\0'; ++tags)
    {
        const auto bytes = argumentSize (*tags, data, size, offset);

        if (! bytes)
            return false;

        offset += *bytes;
    }

    // The arguments must end exactly at the message's end; leftover bytes make it malformed.
    return offset == size;
}

bool isWellFormedElement (const std::uint8_t* data, std::size_t size, int depth) noexcept
{
    // Every element, nested ones too, must be a multiple of four bytes long; this also rejects an
    // empty packet before any byte is read.
    if (size % alignment != 0)
        return false;

    if (! OscPacket::isBundle (data, size))
        return isWellFormedMessage (data, size);

    // The depth test bounds the recursion; a bundle that is only its 16-byte header is well-formed
    // and holds no elements.
    if (depth >= OscPacket::maximumBundleDepth || size < OscPacket::bundleHeaderSize)
        return false;

    auto offset = OscPacket::bundleHeaderSize;

    while (offset < size)
    {
        if (size - offset < 4)
            return false;

        const auto elementSize = (std::size_t) readBigEndian32 (data + offset);

        // Testing elementSize against size - offset - 4 avoids overflowing offset + 4 +
        // elementSize; zero-sized elements are refused.
        if (elementSize == 0 || elementSize > size - offset - 4
            || ! isWellFormedElement (data + offset + 4, elementSize, depth + 1))
            return false;

        offset += 4 + elementSize;
    }

    return true;
}
} // namespace

std::optional<double> OscMessage::getNumber (std::size_t index) const noexcept
{
    if (index >= typeTags.size())
        return std::nullopt;

    std::size_t offset = 0;

    // Skips the earlier arguments by their sizes; for a packet that passed isWellFormed each size
    // is present.
    for (std::size_t i = 0; i < index; ++i)
        offset += argumentSize (typeTags[i], arguments, argumentBytes, offset).value_or (0);

    const auto* data = arguments + offset;

    switch (typeTags[index])
    {
        case 'f':
        {
            const auto bits = readBigEndian32 (data);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }
        case 'd':
        {
            const auto bits = readBigEndian64 (data);
            double value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }
        // Casting to a signed type before widening keeps negative values, so 0xFFFFFFFF reads as
        // -1.
        case 'i': return (double) (std::int32_t) readBigEndian32 (data);
        case 'h': return (double) (std::int64_t) readBigEndian64 (data);
        default: return std::nullopt;
    }
}

bool OscPacket::isBundle (const std::uint8_t* data, std::size_t size) noexcept
{
    // A message starts with '/', so only a bundle's "#bundle" and its null match these eight
    // bytes.
    return size >= sizeof (bundleTag) && std::memcmp (data, bundleTag, sizeof (bundleTag)) == 0;
}

bool OscPacket::isWellFormed (const std::uint8_t* data, std::size_t size) noexcept
{
    return data != nullptr && isWellFormedElement (data, size, 0);
}

std::size_t OscPacket::readElementSize (const std::uint8_t* data) noexcept
{
    return (std::size_t) readBigEndian32 (data);
}

OscMessage OscPacket::readMessage (const std::uint8_t* data, std::size_t size) noexcept
{
    const auto addressLength = readPaddedString (data, size, 0).value_or (0);
    const auto tagsLength = readPaddedString (data, size, addressLength).value_or (0);
    const auto* address = reinterpret_cast<const char*> (data);
    const auto* tags = reinterpret_cast<const char*> (data + addressLength);

    OscMessage message;
    message.address = std::string_view (address);
    // tags + 1 drops the comma; both views end at their strings' nulls.
    message.typeTags = std::string_view (tags + 1);
    message.arguments = data + addressLength + tagsLength;
    message.argumentBytes = size - addressLength - tagsLength;
    return message;
}

} // namespace korvane
