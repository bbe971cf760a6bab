/*
 * Holds the listener's head orientation as a quaternion and converts it to and from yaw, pitch and
 * roll, a rotation matrix, and directions seen from the head. Every way to make one yields unit
 * length up to rounding: the identity, a product of three unit turns, or a normalised quaternion.
 * toMatrix, inverse and angleTo depend on that. Room directions reach the head frame through the
 * transpose of the matrix.
 */
#include "HeadOrientation.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double radiansPerDegree = pi / 180.0;

/** Beyond this |sin (pitch)| the pitch counts as +-90 degrees, where yaw and roll turn about one axis. */
constexpr double gimbalLockSine = 1.0 - 1.0e-9;

double toDegrees (double radians) noexcept
{
    return radians / radiansPerDegree;
}
} // namespace

HeadOrientation::HeadOrientation (double wIn, double xIn, double yIn, double zIn) noexcept
    : w (wIn)
    , x (xIn)
    , y (yIn)
    , z (zIn)
{
}

HeadOrientation HeadOrientation::fromYawPitchRoll (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept
{
    // Each turn is a quaternion of its half angle. Yaw 90 gives halfYaw pi/4 and the quaternion
    // (0.7071, 0, 0, 0.7071).
    const auto halfYaw = 0.5 * yawDegrees * radiansPerDegree;
    const auto halfPitch = -0.5 * pitchDegrees * radiansPerDegree; // nose up turns about -y
    const auto halfRoll = 0.5 * rollDegrees * radiansPerDegree;

    const HeadOrientation yaw (std::cos (halfYaw), 0.0, 0.0, std::sin (halfYaw));
    const HeadOrientation pitch (std::cos (halfPitch), 0.0, std::sin (halfPitch), 0.0);
    const HeadOrientation roll (std::cos (halfRoll), std::sin (halfRoll), 0.0, 0.0);
    return yaw * pitch * roll;
}

std::optional<HeadOrientation> HeadOrientation::fromQuaternion (double w, double x, double y, double z) noexcept
{
    // A NaN norm compares false against the tolerance below and would slip through, so non-finite
    // components are refused first.
    if (! (std::isfinite (w) && std::isfinite (x) && std::isfinite (y) && std::isfinite (z)))
        return std::nullopt;

    const auto norm = std::sqrt (w * w + x * x + y * y + z * z);

    // A norm of 1.04 is accepted and divided out; 1.06 is refused. The zero quaternion (norm 0) is
    // refused too, so the division never divides by zero.
    if (std::abs (norm - 1.0) > unitTolerance)
        return std::nullopt;

    return HeadOrientation (w / norm, x / norm, y / norm, z / norm);
}

HeadOrientation::YawPitchRoll HeadOrientation::toYawPitchRoll() const noexcept
{
    const auto m = toMatrix();
    const auto sinPitch = std::clamp (m[2][0], -1.0, 1.0); // m[2][0] = -sin (-pitch)

    YawPitchRoll angles;
    angles.pitch = toDegrees (std::asin (sinPitch));

    // Near pitch +-90, m[2][1] and m[2][2] both approach zero and the roll's atan2 would be noise.
    // So the whole vertical turn is read from the top-left entries as yaw.
    if (std::abs (sinPitch) > gimbalLockSine)
    {
        angles.yaw = toDegrees (std::atan2 (-m[0][1], m[1][1]));
        angles.roll = 0.0;
    }
    else
    {
        angles.yaw = toDegrees (std::atan2 (m[1][0], m[0][0]));
        angles.roll = toDegrees (std::atan2 (m[2][1], m[2][2]));
    }

    return angles;
}

HeadOrientation::Matrix HeadOrientation::toMatrix() const noexcept
{
    return { { { 1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y) },
               { 2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x) },
               { 2.0 * (x * z - w * y), 2.0 * (y * z + w * x), 1.0 - 2.0 * (x * x + y * y) } } };
}

HeadOrientation HeadOrientation::operator* (const HeadOrientation& o) const noexcept
{
    return { w * o.w - x * o.x - y * o.y - z * o.z,
             w * o.x + x * o.w + y * o.z - z * o.y,
             w * o.y - x * o.z + y * o.w + z * o.x,
             w * o.z + x * o.y - y * o.x + z * o.w };
}

HeadOrientation HeadOrientation::inverse() const noexcept
{
    return { w, -x, -y, -z };
}

std::array<double, 3> HeadOrientation::toHeadFrame (const std::array<double, 3>& v) const noexcept
{
    // The transpose of the rotation turns room vectors into head vectors.
    const auto m = toMatrix();
    return { m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2],
             m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
             m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2] };
}

HeadOrientation::Direction HeadOrientation::toHeadRelative (Direction room) const noexcept
{
    const auto azimuth = room.azimuth * radiansPerDegree;
    const auto elevation = room.elevation * radiansPerDegree;
    // The direction becomes a unit vector (x front, y left, z up). A head yawed 30 degrees left
    // sees azimuth 0 as (0.866, -0.5, 0), which is atan2 -30.
    const auto head = toHeadFrame (
        { std::cos (elevation) * std::cos (azimuth), std::cos (elevation) * std::sin (azimuth), std::sin (elevation) });

    return { toDegrees (std::atan2 (head[1], head[0])), toDegrees (std::asin (std::clamp (head[2], -1.0, 1.0))) };
}

double HeadOrientation::angleTo (const HeadOrientation& o) const noexcept
{
    // q and -q are the same turn, so the absolute dot product takes the shorter way. Identity
    // against yaw 90 gives a dot of 0.7071, acos 45, and an angle of 90.
    const auto dot = std::abs (w * o.w + x * o.x + y * o.y + z * o.z);
    return 2.0 * toDegrees (std::acos (std::min (1.0, dot)));
}

} // namespace korvane
