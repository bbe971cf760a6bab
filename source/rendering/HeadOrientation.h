#pragma once

#include <array>
#include <optional>

namespace korvane
{

/** The orientation of the listener's head in the room, as a unit quaternion.

    Frame: the catalogue's (and SOFA's) room frame, right-handed, x to the front, y to the left, z up; azimuths are
    positive to the left, elevations positive upwards. The quaternion (w, x, y, z) turns a direction given in the
    head's frame into the room's; the identity is the head looking straight ahead, level.

    Angles, in degrees, applied in this order about the head's own axes (yaw, then pitch, then roll):
    - yaw: positive turns the head to the left (counter-clockwise seen from above, about +z);
    - pitch: positive lifts the nose (about the head's left-right axis, -y);
    - roll: positive lowers the right ear (about the head's front axis, +x).
    So orientation = Rz (yaw) * Ry (-pitch) * Rx (roll). A head turned 30 degrees to the left hears a loudspeaker
    at azimuth 0 at azimuth -30 (on its right).

    Threading: a plain value; any thread, the audio thread included (nothing here allocates).
*/
class HeadOrientation
{
public:
    struct YawPitchRoll
    {
        double yaw = 0.0; // degrees, -180 to 180
        double pitch = 0.0; // degrees, -90 to 90
        double roll = 0.0; // degrees, -180 to 180
    };

    struct Direction
    {
        double azimuth = 0.0; // degrees, positive to the left, -180 to 180
        double elevation = 0.0; // degrees, positive up, -90 to 90
    };

    using Matrix = std::array<std::array<double, 3>, 3>;

    /** Straight ahead, level. */
    HeadOrientation() = default;

    static HeadOrientation fromYawPitchRoll (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept;

    /** A quaternion (w, x, y, z) in the frame above, normalised; nothing when a component is not finite or the
        quaternion is too far from unit length (its norm outside the tolerance) to be an orientation.
    */
    static std::optional<HeadOrientation> fromQuaternion (double w, double x, double y, double z) noexcept;

    double getW() const noexcept { return w; }
    double getX() const noexcept { return x; }
    double getY() const noexcept { return y; }
    double getZ() const noexcept { return z; }

    /** The angles of this orientation; at pitch +-90 degrees, where yaw and roll turn about the same axis, the
        turn is given as yaw and the roll is 0.
    */
    YawPitchRoll toYawPitchRoll() const noexcept;

    /** Row-major rotation matrix: room vector = matrix * head vector. */
    Matrix toMatrix() const noexcept;

    /** This orientation followed by another expressed in this one's frame (the quaternion product). */
    HeadOrientation operator* (const HeadOrientation& other) const noexcept;

    /** The opposite turn: orientation * orientation.inverse() is straight ahead. */
    HeadOrientation inverse() const noexcept;

    /** A room vector seen from the head (in the head's frame). */
    std::array<double, 3> toHeadFrame (const std::array<double, 3>& roomVector) const noexcept;

    /** A room direction (a loudspeaker's azimuth and elevation) as the head sees it. */
    Direction toHeadRelative (Direction roomDirection) const noexcept;

    /** The angle of the turn from this orientation to another, in degrees (0 to 180). */
    double angleTo (const HeadOrientation& other) const noexcept;

    /** How far a quaternion's norm may be from 1 and still be taken as an orientation (then normalised). */
    static constexpr double unitTolerance = 0.05;

private:
    HeadOrientation (double w, double x, double y, double z) noexcept;

    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

} // namespace korvane
