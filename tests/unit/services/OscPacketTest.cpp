/*
 * Checks OscPacket by building packets with the test OscWriter and walking them with
 * forEachMessage. Each handed-out message is recorded with its address, its type tags without the
 * comma, and a number for each argument. isWellFormed must agree with what the walk reports.
 * Messages come out in order, bundles are followed up to maximumBundleDepth, and a packet that is
 * malformed anywhere hands out no message at all.
 */
#include "services/OscPacket.h"
#include "support/OscWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace korvane
{
namespace
{
using test::OscWriter;
using Bytes = OscWriter::Bytes;

struct Seen
{
    std::string address, tags;
    std::vector<double> numbers;
};

// Returns the messages in the order they were handed out, and sets wellFormed from
// forEachMessage's result.
std::vector<Seen> walk (const Bytes& packet, bool& wellFormed)
{
    std::vector<Seen> seen;
    wellFormed =
        OscPacket::forEachMessage (packet.data(),
                                   packet.size(),
                                   [&] (const OscMessage& message)
                                   {
                                       Seen s{ std::string (message.address), std::string (message.typeTags), {} };

                                       for (size_t i = 0; i < message.typeTags.size(); ++i)
                                           s.numbers.push_back (message.getNumber (i).value_or (-999.0));

                                       seen.push_back (s);
                                   });
    return seen;
}

Bytes concat (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

TEST (OscPacket, ReadsEveryNumberTypeAndSkipsTheOthers)
{
    auto writer = OscWriter();
    // Eleven tags covering the number types, a string, a blob, the argument-less tags and a char.
    writer.string ("/mixed").string (",ifdhsbTFNIc");
    writer.int32 (-7).float32 (2.5f).float64 (-0.125).int64 (1LL << 40).string ("text");
    writer.int32 (5); // a blob of five bytes, padded to eight
    writer.bytes.insert (writer.bytes.end(), { 1, 2, 3, 4, 5, 0, 0, 0 });
    // The char tag takes a 32-bit argument of its own.
    writer.int32 ('x');

    bool wellFormed = false;
    const auto seen = walk (writer.bytes, wellFormed);
    ASSERT_TRUE (wellFormed);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].address, "/mixed");
    EXPECT_EQ (seen[0].tags, "ifdhsbTFNIc");
    // Only the int32, float32, float64 and int64 arguments yield numbers. Two to the power of 40
    // is exactly representable as a double, so exact equality holds.
    const std::vector<double> expected = { -7,   2.5,  -0.125, (double) (1LL << 40), -999, -999, -999, -999,
                                           -999, -999, -999 };
    EXPECT_EQ (seen[0].numbers, expected);
}

TEST (OscPacket, BundlesHandOutTheirMessagesInOrderNestedOnesIncluded)
{
    const auto yaw = OscWriter::message ("/yaw", { 10.0f });
    const auto pitch = OscWriter::message ("/pitch", { -5.0f });
    const auto roll = OscWriter::message ("/roll", { 2.0f });
    // The middle bundle nests an empty bundle, which adds no message, and the walk goes
    // depth-first, so pitch comes between yaw and roll.
    const auto packet = OscWriter::bundle ({ yaw, OscWriter::bundle ({ pitch, OscWriter::bundle ({}) }), roll });

    bool wellFormed = false;
    const auto seen = walk (packet, wellFormed);
    ASSERT_TRUE (wellFormed);
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0].address, "/yaw");
    EXPECT_EQ (seen[1].address, "/pitch");
    EXPECT_EQ (seen[2].address, "/roll");
    EXPECT_EQ (seen[1].numbers, std::vector<double> ({ -5.0 }));

    // As deep as allowed, and one level deeper.
    auto deep = OscWriter::message ("/ypr", { 1.0f, 2.0f, 3.0f });

    // After the loop the message is wrapped exactly maximumBundleDepth times, which is still
    // accepted. One more wrap is refused with nothing handed out.
    for (int depth = 0; depth < OscPacket::maximumBundleDepth; ++depth)
        deep = OscWriter::bundle ({ deep });

    EXPECT_EQ (walk (deep, wellFormed).size(), 1u);
    EXPECT_TRUE (wellFormed);
    EXPECT_TRUE (walk (OscWriter::bundle ({ deep }), wellFormed).empty());
    EXPECT_FALSE (wellFormed);
}

// Every malformed packet hands out nothing, not even the good messages of a bundle around a bad one.
TEST (OscPacket, MalformedPacketsHandOutNothing)
{
    const auto good = OscWriter::message ("/ypr", { 1.0f, 2.0f, 3.0f });

    auto withPaddingByte = good;
    withPaddingByte.push_back (0);

    auto noAddressSlash = OscWriter().string ("ypr").string (",f").float32 (1.0f).bytes;
    auto unterminatedAddress = Bytes{ '/', 'y', 'p', 'r' };
    auto noTypeTags = OscWriter().string ("/ypr").bytes;
    auto tagsWithoutComma = OscWriter().string ("/ypr").string ("fff").float32 (1).float32 (2).float32 (3).bytes;
    auto truncatedArguments = OscWriter().string ("/ypr").string (",fff").float32 (1).float32 (2).bytes;
    auto extraBytes = OscWriter().string ("/yaw").string (",f").float32 (1).float32 (2).bytes;
    auto unknownType = OscWriter().string ("/ypr").string (",fxf").float32 (1).float32 (2).float32 (3).bytes;
    // Array brackets in the type tags are refused even though their float argument is present.
    auto arrayType = OscWriter().string ("/ypr").string (",[f]").float32 (1).bytes;
    // The blob declares 64 bytes, but only four follow.
    auto overlongBlob = OscWriter().string ("/b").string (",b").int32 (64).int32 (0).bytes;
    auto negativeBlob = OscWriter().string ("/b").string (",b").int32 (-4).int32 (0).bytes;
    auto unterminatedString = Bytes (OscWriter().string ("/s").string (",s").bytes);
    // Four characters with no null after them. In OSC, a four-byte string needs a null and padding
    // to eight.
    unterminatedString.insert (unterminatedString.end(), { 'a', 'b', 'c', 'd' });

    // The header string is followed by only four of the time tag's eight bytes.
    auto bundleHeaderOnlyHalf = OscWriter().string ("#bundle").int32 (0).bytes;
    auto zeroSizedElement = concat (OscWriter::bundle ({ good }), OscWriter().int32 (0).bytes);
    auto overrunningElement = OscWriter::bundle ({ good });
    // This byte is the low byte of the first element's big-endian size, so adding four makes the
    // element claim four bytes past the packet's end.
    overrunningElement[OscPacket::bundleHeaderSize + 3] += 4;
    // An element size of six is not a multiple of four, even though eight bytes follow.
    auto unalignedElement = concat (OscWriter::bundle ({}), OscWriter().int32 (6).int32 (0).int32 (0).bytes);
    auto sizeWithoutElement = concat (OscWriter::bundle ({ good }), Bytes{ 0, 0 });
    // The good messages around the truncated one must not be handed out either.
    auto badInsideGood = OscWriter::bundle ({ good, truncatedArguments, good });

    const std::pair<const char*, Bytes> cases[] = {
        { "empty", {} },
        { "length not a multiple of four", withPaddingByte },
        { "address without its slash", noAddressSlash },
        { "address without its null", unterminatedAddress },
        { "no type tags", noTypeTags },
        { "type tags without their comma", tagsWithoutComma },
        { "fewer arguments than tags", truncatedArguments },
        { "bytes beyond the arguments", extraBytes },
        { "unknown type tag", unknownType },
        { "array tags", arrayType },
        { "blob longer than the message", overlongBlob },
        { "blob of negative size", negativeBlob },
        { "string without its null", unterminatedString },
        { "bundle without its whole time tag", bundleHeaderOnlyHalf },
        { "bundle element of size zero", zeroSizedElement },
        { "bundle element beyond the packet", overrunningElement },
        { "bundle element of an unaligned size", unalignedElement },
        { "bundle with a stray partial size", sizeWithoutElement },
        { "bundle with one malformed message among good ones", badInsideGood },
    };

    for (const auto& [label, packet] : cases)
    {
        // Started as true so that the walk must set it to false itself.
        bool wellFormed = true;
        EXPECT_TRUE (walk (packet, wellFormed).empty()) << label;
        EXPECT_FALSE (wellFormed) << label;
        EXPECT_FALSE (OscPacket::isWellFormed (packet.data(), packet.size())) << label;
    }

    // A bundle cut anywhere but between its elements is malformed; none is read beyond its end (AddressSanitizer
    // would say so). Cut between elements, it is a shorter bundle.
    const auto bundle = OscWriter::bundle ({ good, OscWriter::message ("/roll", { 4.0f }) });
    // The two cut points that leave a complete bundle: right after the header (an empty bundle),
    // and right after the first element's size and body.
    const size_t betweenElements[] = { OscPacket::bundleHeaderSize, OscPacket::bundleHeaderSize + 4 + good.size() };

    // Every other prefix length, zero included, must be refused.
    for (size_t length = 0; length < bundle.size(); ++length)
    {
        if (length == betweenElements[0] || length == betweenElements[1])
            continue;

        const Bytes prefix (bundle.begin(), bundle.begin() + (std::ptrdiff_t) length);
        EXPECT_FALSE (OscPacket::isWellFormed (prefix.data(), prefix.size())) << "first " << length << " bytes";
    }

    EXPECT_TRUE (OscPacket::isWellFormed (bundle.data(), bundle.size()));
    // "/none" and its null pad to eight bytes and the lone comma pads to four, giving a 12-byte
    // message with no arguments that is well formed.
    EXPECT_TRUE (OscPacket::isWellFormed (OscWriter().string ("/none").string (",").bytes.data(), 12));
}

} // namespace
} // namespace korvane
