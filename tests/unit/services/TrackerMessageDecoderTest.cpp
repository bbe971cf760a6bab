/*
 * Checks how the tracker decoder turns parsed OSC messages into a head orientation. Messages are
 * built as bytes with the test writer, checked and read by the packet parser, then passed to
 * decode, whose outcome and resulting orientation are compared. Each address convention is
 * covered, along with single-axis updates, rejection of bad messages without any change, axis
 * inversion, and a full packet decoded with no allocation or locking.
 */
#include "services/TrackerMessageDecoder.h"
#include "support/AudioThreadGuard.h"
#include "support/OscWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane
{
namespace
{
using test::OscWriter;
using Outcome = TrackerMessageDecoder::Outcome;

// cos 45° = sin 45° ≈ 0.7071, so a quaternion with this as its first component and as one other
// component is a 90° turn about that axis.
const float half = std::sqrt (0.5f);

// A malformed packet is reported as a test failure, but it is still read, so the caller's own
// expectations also run.
OscMessage parse (const OscWriter::Bytes& bytes)
{
    EXPECT_TRUE (OscPacket::isWellFormed (bytes.data(), bytes.size()));
    return OscPacket::readMessage (bytes.data(), bytes.size());
}

/** Degrees between the decoder's orientation and the one the angles give. */
double errorFrom (const TrackerMessageDecoder& decoder, double yaw, double pitch, double roll)
{
    // The result is in degrees, which is why each test below accepts an error under 1e-3.
    return decoder.getOrientation().angleTo (HeadOrientation::fromYawPitchRoll (yaw, pitch, roll));
}

// Each accepted address, with a message that turns the head by a known angle.
TEST (TrackerMessageDecoder, EachAddressTurnsTheHeadByItsConvention)
{
    struct Case
    {
        const char* label;
        OscWriter::Bytes message;
        double yaw, pitch, roll;
    };

    // The /ypr yaw wraps: compass 270 is the same turn as 270 − 360 = −90. The /orientation yaw is
    // positive to the right, so 30 gives −30, and 350 gives −(350 − 360) = 10. Quaternions list
    // the component that is half in every case first. The remaining three stand for the roll,
    // pitch and yaw axes, in the order the last three cases show; a negative second-axis component
    // lifts the nose.
    const Case cases[] = {
        { "/ypr turned left", OscWriter::message ("/ypr", { 30.0f, 0.0f, 0.0f }), 30, 0, 0 },
        { "/ypr nose up, right ear down", OscWriter::message ("/ypr", { 0.0f, 20.0f, 10.0f }), 0, 20, 10 },
        { "/ypr ints",
          OscWriter().string ("/ypr").string (",iii").int32 (-45).int32 (10).int32 (-5).bytes,
          -45,
          10,
          -5 },
        { "/ypr doubles and a 64-bit int",
          OscWriter().string ("/ypr").string (",ddh").float64 (12.5).float64 (-30.25).int64 (3).bytes,
          12.5,
          -30.25,
          3 },
        { "/ypr compass 270 is 90 to the right", OscWriter::message ("/ypr", { 270.0f, 0.0f, 0.0f }), -90, 0, 0 },
        { "/SceneRotator/ypr", OscWriter::message ("/SceneRotator/ypr", { 15.0f, -10.0f, 5.0f }), 15, -10, 5 },
        { "/orientation yaw positive to the right",
          OscWriter::message ("/orientation", { 30.0f, 5.0f, 0.0f }),
          -30,
          5,
          0 },
        { "/orientation 350 is 10 to the left", OscWriter::message ("/orientation", { 350.0f, 0.0f, 0.0f }), 10, 0, 0 },
        { "/quaternion turned left 90", OscWriter::message ("/quaternion", { half, 0.0f, 0.0f, half }), 90, 0, 0 },
        { "/quaternions nose up 90", OscWriter::message ("/quaternions", { half, 0.0f, -half, 0.0f }), 0, 90, 0 },
        { "/SceneRotator/quaternions right ear down 90",
          OscWriter::message ("/SceneRotator/quaternions", { half, half, 0.0f, 0.0f }),
          0,
          0,
          90 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh decoder, so no orientation left by an earlier case can make a
        // later one pass.
        TrackerMessageDecoder decoder;
        EXPECT_EQ (decoder.decode (parse (c.message)), Outcome::applied) << c.label;
        EXPECT_LT (errorFrom (decoder, c.yaw, c.pitch, c.roll), 1.0e-3) << c.label;
    }
}

TEST (TrackerMessageDecoder, SingleAnglesChangeOnlyTheirOwnAxis)
{
    TrackerMessageDecoder decoder;
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/yaw", { 40.0f }))), Outcome::applied);
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/pitch", { -15.0f }))), Outcome::applied);
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/SceneRotator/roll", { 8.0f }))), Outcome::applied);
    // Three separate messages on three addresses add up to the same orientation as a single /ypr
    // of 40, −15, 8.
    EXPECT_LT (errorFrom (decoder, 40, -15, 8), 1.0e-3);

    // After a quaternion, a single angle changes that angle of the quaternion's orientation.
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/quaternion", { half, 0.0f, 0.0f, half }))),
               Outcome::applied);
    // Here only pitch changes: the quaternion's 90° yaw and zero roll are kept, giving (90, 30,
    // 0).
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/SceneRotator/pitch", { 30.0f }))), Outcome::applied);
    EXPECT_LT (errorFrom (decoder, 90, 30, 0), 1.0e-3);
    // Yaw is then replaced by −20 while the pitch of 30 just set stays.
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/SceneRotator/yaw", { -20.0f }))), Outcome::applied);
    EXPECT_LT (errorFrom (decoder, -20, 30, 0), 1.0e-3);
}

// A message that is ignored leaves the orientation exactly as it was, and says why.
TEST (TrackerMessageDecoder, BadMessagesAreIgnoredWholeAndSayWhy)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    // Addresses match exactly and by case. The /SceneRotator prefix is the only one accepted. The
    // T tag in ",fTf" carries no data bytes, which is why only two floats follow it.
    const std::tuple<const char*, OscWriter::Bytes, Outcome> cases[] = {
        { "unknown address", OscWriter::message ("/head", { 1.0f, 2.0f, 3.0f }), Outcome::unknownAddress },
        { "address in other case", OscWriter::message ("/YPR", { 1.0f, 2.0f, 3.0f }), Outcome::unknownAddress },
        { "address with a prefix", OscWriter::message ("/x/ypr", { 1.0f, 2.0f, 3.0f }), Outcome::unknownAddress },
        { "two angles", OscWriter::message ("/ypr", { 1.0f, 2.0f }), Outcome::wrongArguments },
        { "four angles", OscWriter::message ("/ypr", { 1.0f, 2.0f, 3.0f, 4.0f }), Outcome::wrongArguments },
        { "no angle", OscWriter::message ("/yaw", {}), Outcome::wrongArguments },
        { "a string among the angles",
          OscWriter().string ("/ypr").string (",fsf").float32 (1).string ("2").float32 (3).bytes,
          Outcome::wrongArguments },
        { "a true among the angles",
          OscWriter().string ("/ypr").string (",fTf").float32 (1).float32 (3).bytes,
          Outcome::wrongArguments },
        { "three quaternion components",
          OscWriter::message ("/quaternion", { 1.0f, 0.0f, 0.0f }),
          Outcome::wrongArguments },
        { "NaN yaw", OscWriter::message ("/ypr", { nan, 0.0f, 0.0f }), Outcome::notFinite },
        { "infinite roll", OscWriter::message ("/ypr", { 0.0f, 0.0f, infinity }), Outcome::notFinite },
        { "NaN single pitch", OscWriter::message ("/pitch", { nan }), Outcome::notFinite },
        { "NaN quaternion", OscWriter::message ("/quaternion", { nan, 0.0f, 0.0f, 1.0f }), Outcome::notFinite },
        { "pitch beyond 90", OscWriter::message ("/ypr", { 0.0f, 91.0f, 0.0f }), Outcome::outOfRange },
        { "yaw beyond a turn", OscWriter::message ("/ypr", { 361.0f, 0.0f, 0.0f }), Outcome::outOfRange },
        { "roll beyond 180", OscWriter::message ("/ypr", { 0.0f, 0.0f, -181.0f }), Outcome::outOfRange },
        { "single pitch beyond 90", OscWriter::message ("/pitch", { -95.0f }), Outcome::outOfRange },
        { "quaternion of norm 0.5",
          OscWriter::message ("/quaternion", { 0.5f, 0.0f, 0.0f, 0.0f }),
          Outcome::outOfRange },
        { "zero quaternion", OscWriter::message ("/quaternions", { 0.0f, 0.0f, 0.0f, 0.0f }), Outcome::outOfRange },
    };

    for (const auto& [label, bytes, outcome] : cases)
    {
        TrackerMessageDecoder decoder;
        // A known orientation is set first, so that any change made by the bad message would show
        // against it.
        ASSERT_EQ (decoder.decode (parse (OscWriter::message ("/ypr", { 10.0f, 20.0f, 30.0f }))), Outcome::applied);
        const auto before = decoder.getOrientation();

        EXPECT_EQ (decoder.decode (parse (bytes)), outcome) << label;
        // The components are compared exactly, with no tolerance: an ignored message must not even
        // round the stored value.
        EXPECT_EQ (decoder.getOrientation().getW(), before.getW()) << label;
        EXPECT_EQ (decoder.getOrientation().getX(), before.getX()) << label;
        EXPECT_EQ (decoder.getOrientation().getY(), before.getY()) << label;
        EXPECT_EQ (decoder.getOrientation().getZ(), before.getZ()) << label;
    }

    // The edges themselves are in range.
    TrackerMessageDecoder decoder;
    // The limits are inclusive: yaw ±360, pitch ±90 and roll ±180 are all accepted.
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/ypr", { -360.0f, 90.0f, 180.0f }))), Outcome::applied);
    EXPECT_EQ (decoder.decode (parse (OscWriter::message ("/ypr", { 360.0f, -90.0f, -180.0f }))), Outcome::applied);
}

TEST (TrackerMessageDecoder, InvertedAxesTurnTheOtherWayForEveryAddress)
{
    TrackerMessageDecoder decoder;
    // The flags are in yaw, pitch, roll order, as the expected angles show: only yaw flips here.
    decoder.setInversion ({ true, false, false });
    decoder.decode (parse (OscWriter::message ("/ypr", { 30.0f, 10.0f, 5.0f })));
    EXPECT_LT (errorFrom (decoder, -30, 10, 5), 1.0e-3);
    // Inversion applies to quaternions too, so a 90° left turn becomes −90.
    decoder.decode (parse (OscWriter::message ("/quaternion", { half, 0.0f, 0.0f, half })));
    EXPECT_LT (errorFrom (decoder, -90, 0, 0), 1.0e-3);

    decoder.setInversion ({ false, true, true });
    decoder.decode (parse (OscWriter::message ("/ypr", { 30.0f, 10.0f, 5.0f })));
    EXPECT_LT (errorFrom (decoder, 30, -10, -5), 1.0e-3);
    // The single-angle pitch of 20 is inverted to −20. Yaw 30 and roll −5 from the /ypr message
    // are kept.
    decoder.decode (parse (OscWriter::message ("/pitch", { 20.0f })));
    EXPECT_LT (errorFrom (decoder, 30, -20, -5), 1.0e-3);
    decoder.decode (parse (OscWriter::message ("/quaternion", { half, half, 0.0f, 0.0f })));
    // The 90° roll quaternion comes out as −90, with yaw and pitch back at 0.
    EXPECT_LT (errorFrom (decoder, 0, 0, -90), 1.0e-3);
}

// What the receiving thread does with each datagram: check it, decode its messages. Nothing of it allocates.
TEST (TrackerMessageDecoder, CheckingAndDecodingAPacketNeitherAllocatesNorLocks)
{
    // The packet holds four messages, one inside a nested bundle. The /unknown message is ignored,
    // so three are applied, including the identity quaternion.
    const auto packet = OscWriter::bundle ({ OscWriter::message ("/ypr", { 10.0f, 5.0f, 0.0f }),
                                             OscWriter::message ("/unknown", { 1.0f }),
                                             OscWriter::bundle ({ OscWriter::message ("/roll", { 3.0f }) }),
                                             OscWriter::message ("/quaternion", { 1.0f, 0.0f, 0.0f, 0.0f }) });
    TrackerMessageDecoder decoder;
    int applied = 0;

    // The packet and decoder are built before the guard starts, so their own allocations are not
    // counted. Only the parse and decode between here and stop() are.
    test::AudioThreadGuard guard;
    const auto wellFormed = OscPacket::forEachMessage (packet.data(),
                                                       packet.size(),
                                                       [&] (const OscMessage& message)
                                                       { applied += decoder.decode (message) == Outcome::applied; });
    guard.stop();

    EXPECT_TRUE (wellFormed);
    EXPECT_EQ (applied, 3);
    EXPECT_EQ (guard.getAllocations(), 0);
    EXPECT_EQ (guard.getBlockingCalls() + guard.getLockAcquisitions(), 0);
}

} // namespace
} // namespace korvane
