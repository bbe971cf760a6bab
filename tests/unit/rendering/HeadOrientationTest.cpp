/*
 * Checks HeadOrientation against rotations worked out by hand, in a room frame where x is ahead
 * (the nose), y is left and z is up. Each table case builds an orientation from yaw, pitch and
 * roll in degrees. It maps head axes into the room through toMatrix, compares the quaternion
 * components, reads the angles back and rebuilds the orientation with fromQuaternion. A second
 * table checks toHeadRelative on loudspeaker directions. The last two tests sweep angles for round
 * trips, exercise composition by operator*, inverse and angleTo, and cover which quaternions
 * fromQuaternion accepts.
 */
#include "rendering/HeadOrientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane
{
namespace
{
// Absolute tolerance for matrix products and quaternion components; angle read-backs use the
// looser 1e-6 degrees.
constexpr double tolerance = 1.0e-9;
// sqrt(0.5) is both cos 45° and sin 45°, the w and axis components of a 90° turn about one axis,
// whose half-angle is 45°.
const double half = std::sqrt (0.5);

using Vector = std::array<double, 3>;

// Multiplies the head-frame vector by the orientation's matrix, so column j of the matrix is where
// head axis j points in the room: {1,0,0} gives the nose and {0,1,0} the left ear.
Vector roomVectorOf (const HeadOrientation& orientation, const Vector& head)
{
    const auto m = orientation.toMatrix();
    return { m[0][0] * head[0] + m[0][1] * head[1] + m[0][2] * head[2],
             m[1][0] * head[0] + m[1][1] * head[1] + m[1][2] * head[2],
             m[2][0] * head[0] + m[2][1] * head[1] + m[2][2] * head[2] };
}

// Each component is compared on its own, and a failure reports the case label and the component
// index.
void expectVector (const Vector& actual, const Vector& expected, const char* label)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << label << ", component " << i;
}

// Each turn by a known angle: where the nose (head +x) and the left ear (head +y) point in the room, the quaternion,
// and the angles read back.
TEST (HeadOrientation, EachAxisTurnsTheHeadTheDocumentedWay)
{
    struct Case
    {
        const char* label;
        double yaw, pitch, roll;
        Vector nose, leftEar;
        double w, x, y, z;
    };

    // Signs follow the right-hand rule: pitch +90 raises the nose, which is a negative turn about
    // the left-pointing y axis, hence y = -half; roll +90 turns y towards z, lifting the left ear.
    const Case cases[] = {
        { "straight ahead", 0, 0, 0, { 1, 0, 0 }, { 0, 1, 0 }, 1, 0, 0, 0 },
        { "yaw +90: turned to the left", 90, 0, 0, { 0, 1, 0 }, { -1, 0, 0 }, half, 0, 0, half },
        { "yaw -90: turned to the right", -90, 0, 0, { 0, -1, 0 }, { 1, 0, 0 }, half, 0, 0, -half },
        { "pitch +90: nose up", 0, 90, 0, { 0, 0, 1 }, { 0, 1, 0 }, half, 0, -half, 0 },
        { "pitch -90: nose down", 0, -90, 0, { 0, 0, -1 }, { 0, 1, 0 }, half, 0, half, 0 },
        { "roll +90: right ear down", 0, 0, 90, { 1, 0, 0 }, { 0, 0, 1 }, half, half, 0, 0 },
        { "roll -90: left ear down", 0, 0, -90, { 1, 0, 0 }, { 0, 0, -1 }, half, -half, 0, 0 },
        // Yaw first, then pitch about the turned head's ear axis: the nose points left and up.
        { "yaw +90 then pitch +45",
          90,
          45,
          0,
          { 0, half, half },
          { -1, 0, 0 },
          0.65328148243818829,
          0.27059805007309851,
          -0.27059805007309851,
          0.65328148243818829 },
    };

    for (const auto& c : cases)
    {
        const auto orientation = HeadOrientation::fromYawPitchRoll (c.yaw, c.pitch, c.roll);
        expectVector (roomVectorOf (orientation, { 1, 0, 0 }), c.nose, c.label);
        expectVector (roomVectorOf (orientation, { 0, 1, 0 }), c.leftEar, c.label);
        EXPECT_NEAR (orientation.getW(), c.w, tolerance) << c.label;
        EXPECT_NEAR (orientation.getX(), c.x, tolerance) << c.label;
        EXPECT_NEAR (orientation.getY(), c.y, tolerance) << c.label;
        EXPECT_NEAR (orientation.getZ(), c.z, tolerance) << c.label;

        // Rebuilding from the listed components and comparing by angleTo, not component by
        // component, checks the table's quaternion up to its sign.
        const auto fromQuaternion = HeadOrientation::fromQuaternion (c.w, c.x, c.y, c.z);
        ASSERT_TRUE (fromQuaternion.has_value()) << c.label;
        EXPECT_NEAR (fromQuaternion->angleTo (orientation), 0.0, 1.0e-6) << c.label;

        // At pitch ±90, yaw and roll turn about the same axis, so the angles read back are not
        // unique and are checked only away from that lock.
        if (std::abs (c.pitch) < 90.0)
        {
            const auto angles = orientation.toYawPitchRoll();
            EXPECT_NEAR (angles.yaw, c.yaw, 1.0e-6) << c.label;
            EXPECT_NEAR (angles.pitch, c.pitch, 1.0e-6) << c.label;
            EXPECT_NEAR (angles.roll, c.roll, 1.0e-6) << c.label;
        }
    }
}

// What the rendering asks: where a loudspeaker (catalogue azimuth positive to the left) is heard from the head.
TEST (HeadOrientation, LoudspeakersStayInTheRoomWhileTheHeadTurns)
{
    struct Case
    {
        const char* label;
        double yaw, pitch, roll;
        double azimuth, elevation;
        double headAzimuth, headElevation;
    };

    // Head azimuth is measured from the nose, positive to the left: turned right 110 (yaw -110),
    // the speaker at 110 is at 110 + 110 = 220, wrapped to -140.
    const Case cases[] = {
        { "turned left 30: the centre is on the right", 30, 0, 0, 0, 0, -30, 0 },
        { "turned left 30: the left speaker at 30 is ahead", 30, 0, 0, 30, 0, 0, 0 },
        { "turned left 90: the centre is at the right ear", 90, 0, 0, 0, 0, -90, 0 },
        { "turned right 110: the left surround is behind", -110, 0, 0, 110, 0, -140, 0 },
        { "nose up 30: the centre is below", 0, 30, 0, 0, 0, 0, -30 },
        { "nose up 30: a top speaker at 30 is ahead", 0, 30, 0, 0, 30, 0, 0 },
        { "right ear down 90: the room's right is above the head", 0, 0, 90, -90, 0, 0, 90 },
        { "right ear down 90: the centre stays ahead", 0, 0, 90, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto seen =
            HeadOrientation::fromYawPitchRoll (c.yaw, c.pitch, c.roll).toHeadRelative ({ c.azimuth, c.elevation });
        EXPECT_NEAR (seen.elevation, c.headElevation, 1.0e-6) << c.label;

        // Near the head's poles azimuth has no defined value, so it is compared only below 89
        // degrees of elevation.
        if (std::abs (c.headElevation) < 89.0)
        {
            EXPECT_NEAR (seen.azimuth, c.headAzimuth, 1.0e-6) << c.label;
        }
    }
}

TEST (HeadOrientation, AnglesReturnFromTheQuaternionAndTurnsCompose)
{
    // The grid keeps pitch within ±89 and yaw and roll inside (-180, 180], where every triple is
    // expected to come back unchanged.
    for (const auto yaw : { -179.0, -120.0, -30.0, 0.0, 45.0, 170.0 })
        for (const auto pitch : { -89.0, -40.0, 0.0, 20.0, 89.0 })
            for (const auto roll : { -170.0, -60.0, 0.0, 15.0, 90.0 })
            {
                const auto angles = HeadOrientation::fromYawPitchRoll (yaw, pitch, roll).toYawPitchRoll();
                EXPECT_NEAR (angles.yaw, yaw, 1.0e-6) << yaw << " " << pitch << " " << roll;
                EXPECT_NEAR (angles.pitch, pitch, 1.0e-6) << yaw << " " << pitch << " " << roll;
                EXPECT_NEAR (angles.roll, roll, 1.0e-6) << yaw << " " << pitch << " " << roll;
            }

    // At pitch 90 yaw and roll turn about one axis: the angles read back give the same orientation.
    const auto lockedUp = HeadOrientation::fromYawPitchRoll (30.0, 90.0, 20.0);
    const auto angles = lockedUp.toYawPitchRoll();
    EXPECT_NEAR (angles.pitch, 90.0, 1.0e-6);
    // The read-back angles are compared as a rotation through angleTo, because at the lock the
    // split between yaw and roll is not unique.
    EXPECT_NEAR (HeadOrientation::fromYawPitchRoll (angles.yaw, angles.pitch, angles.roll).angleTo (lockedUp),
                 0.0,
                 1.0e-4);

    const auto left30 = HeadOrientation::fromYawPitchRoll (30.0, 0.0, 0.0);
    const auto left20 = HeadOrientation::fromYawPitchRoll (20.0, 0.0, 0.0);
    // Two yaws about the same axis add, 30 + 20 = 50; composing with the inverse of the first
    // subtracts, -30 + 20 = -10.
    EXPECT_NEAR ((left30 * left20).toYawPitchRoll().yaw, 50.0, 1.0e-9);
    EXPECT_NEAR ((left30.inverse() * left20).toYawPitchRoll().yaw, -10.0, 1.0e-9);
    // A default-constructed orientation ({}) is the identity that a turn composed with its inverse
    // must equal.
    EXPECT_NEAR ((left30 * left30.inverse()).angleTo ({}), 0.0, 1.0e-6);
    // angleTo gives the angle in degrees of the rotation from one orientation to the other, here
    // 30 - 20 = 10.
    EXPECT_NEAR (left30.angleTo (left20), 10.0, 1.0e-9);

    // Yaw, then pitch in the turned head's frame: the parameters' order.
    const auto composed =
        HeadOrientation::fromYawPitchRoll (40.0, 0.0, 0.0) * HeadOrientation::fromYawPitchRoll (0.0, 25.0, 0.0);
    EXPECT_NEAR (composed.angleTo (HeadOrientation::fromYawPitchRoll (40.0, 25.0, 0.0)), 0.0, 1.0e-6);
}

TEST (HeadOrientation, OnlyNearlyUnitFiniteQuaternionsAreOrientations)
{
    const auto nan = std::nan ("");
    const auto infinity = std::numeric_limits<double>::infinity();

    // Rejected: zero, lengths far from one (0.5 and 2) and any non-finite component; the returned
    // optional is tested for emptiness.
    EXPECT_FALSE (HeadOrientation::fromQuaternion (0, 0, 0, 0));
    EXPECT_FALSE (HeadOrientation::fromQuaternion (0.5, 0, 0, 0));
    EXPECT_FALSE (HeadOrientation::fromQuaternion (2, 0, 0, 0));
    EXPECT_FALSE (HeadOrientation::fromQuaternion (nan, 0, 0, 0));
    EXPECT_FALSE (HeadOrientation::fromQuaternion (1, infinity, 0, 0));

    // A length of 1.02 is still accepted and normalised, so w reads back as exactly 1.
    const auto nearlyUnit = HeadOrientation::fromQuaternion (1.02, 0, 0, 0);
    ASSERT_TRUE (nearlyUnit);
    EXPECT_DOUBLE_EQ (nearlyUnit->getW(), 1.0);

    // q and -q are the same orientation.
    const auto negated = HeadOrientation::fromQuaternion (-half, 0, 0, -half);
    ASSERT_TRUE (negated);
    // (-half, 0, 0, -half) is the negation of the yaw +90 quaternion, so angleTo must treat both
    // signs as the same turn.
    EXPECT_NEAR (negated->angleTo (HeadOrientation::fromYawPitchRoll (90, 0, 0)), 0.0, 1.0e-6);
}

} // namespace
} // namespace korvane
