#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane
{

/** One OSC 1.0 message inside a received packet: views into the packet's bytes, valid while the packet is.

    Threading: a plain value; any thread (nothing here allocates).
*/
struct OscMessage
{
    /** The address pattern, e.g. "/ypr". */
    std::string_view address;

    /** The type tags without the leading comma, e.g. "fff". */
    std::string_view typeTags;

    /** The arguments' bytes, exactly as long as the type tags say. */
    const std::uint8_t* arguments = nullptr;
    std::size_t argumentBytes = 0;

    /** The argument at that index as a number, when its type tag is a number: 'f' (float32), 'd' (float64), 'i'
        (int32) or 'h' (int64); nothing for any other type or index. Non-finite values are returned as they are.
    */
    std::optional<double> getNumber (std::size_t index) const noexcept;
};

/** Checks and walks a received OSC 1.0 packet: a message or a bundle of messages and bundles, nested.

    The whole packet is checked before any message is handed out, so a damaged bundle hands out nothing: every
    string null-terminated and padded to four bytes within its bounds, every address starting with '/', every
    message with a type-tag string whose arguments fill the message exactly (types i f s S b h t d c r m T F N I),
    every bundle element with a positive size that is a multiple of four and fits, bundles nested at most
    maximumBundleDepth deep. Time tags are read and ignored (every message counts as immediate).

    Threading: stateless; any thread. Nothing here allocates or locks.
*/
class OscPacket
{
public:
    /** Nested bundles beyond this depth make the packet malformed. */
    static constexpr int maximumBundleDepth = 8;

    /** Whether the packet is well-formed OSC 1.0, as described above. */
    static bool isWellFormed (const std::uint8_t* data, std::size_t size) noexcept;

    /** Calls visit (const OscMessage&) for every message of a well-formed packet, in order; returns false and
        calls nothing for a malformed one.
    */
    template <typename Visitor>
    static bool forEachMessage (const std::uint8_t* data, std::size_t size, Visitor&& visit)
    {
        if (! isWellFormed (data, size))
            return false;

        walk (data, size, 0, visit);
        return true;
    }

    /** The message a well-formed, non-bundle element holds. */
    static OscMessage readMessage (const std::uint8_t* data, std::size_t size) noexcept;

    static bool isBundle (const std::uint8_t* data, std::size_t size) noexcept;

    /** The size of a bundle's header: "#bundle", its null and padding, and the 8-byte time tag. */
    static constexpr std::size_t bundleHeaderSize = 16;

private:
    template <typename Visitor>
    static void walk (const std::uint8_t* data, std::size_t size, int depth, Visitor& visit)
    {
        if (! isBundle (data, size))
        {
            visit (readMessage (data, size));
            return;
        }

        for (auto offset = bundleHeaderSize; offset + 4 <= size;)
        {
            const auto elementSize = readElementSize (data + offset);
            walk (data + offset + 4, elementSize, depth + 1, visit);
            offset += 4 + elementSize;
        }
    }

    static std::size_t readElementSize (const std::uint8_t* data) noexcept;
};

} // namespace korvane
