#pragma once

#include "OscPacket.h"
#include "rendering/HeadOrientation.h"

#include <array>

namespace korvane
{

/** Turns head trackers' OSC messages into the head's orientation, in HeadOrientation's axes and signs.

    Accepted (exact addresses; each argument an OSC number: float 'f', double 'd', int 'i' or 'h'):

    | address                                                  | arguments             | meaning                        |
    |----------------------------------------------------------|-----------------------|--------------------------------|
    | /ypr, /SceneRotator/ypr                                  | yaw, pitch, roll      | degrees, our signs             |
    | /orientation                                             | yaw, pitch, roll      | degrees, yaw positive = right  |
    | /yaw, /pitch, /roll, /SceneRotator/yaw (/pitch, /roll)   | one angle             | degrees, our signs; the other  |
    |                                                          |                       | two angles stay as they were   |
    | /quaternion, /quaternions, /SceneRotator/quaternions     | w, x, y, z            | unit quaternion, our frame     |

    Our signs: yaw positive = head turned to the left, pitch positive = nose up, roll positive = right ear down;
    the quaternion's frame is x front, y left, z up. "/orientation" is read with the yaw the other way round (the
    convention of the trackers that send it). Ranges: yaw -360 to 360 (a compass's 0 to 360 included; wrapped),
    pitch -90 to 90, roll -180 to 180; a quaternion's norm within HeadOrientation::unitTolerance of 1.

    A message is applied whole or not at all: a wrong number or type of arguments, a value that is not finite or
    is out of range leaves the orientation as it was, and says why. Each axis can be inverted for a tracker whose
    convention differs (applied to every address, to the quaternion's angles too).

    Threading: one thread at a time (the OSC receiver's). Nothing here allocates or locks.
*/
class TrackerMessageDecoder
{
public:
    enum class Outcome
    {
        applied,
        unknownAddress,
        wrongArguments,
        notFinite,
        outOfRange
    };

    struct Inversion
    {
        bool yaw = false;
        bool pitch = false;
        bool roll = false;
    };

    void setInversion (Inversion newInversion) noexcept { inversion = newInversion; }

    /** Decodes one message; on Outcome::applied the orientation is the message's. */
    Outcome decode (const OscMessage& message) noexcept;

    const HeadOrientation& getOrientation() const noexcept { return orientation; }

    /** Back to straight ahead. */
    void reset() noexcept;

    /** The widest angles accepted; a little beyond them is taken as the limit (rounding in the sender). */
    static constexpr double yawLimit = 360.0;
    static constexpr double pitchLimit = 90.0;
    static constexpr double rollLimit = 180.0;
    static constexpr double rangeSlack = 1.0e-3;

private:
    enum class Kind
    {
        yawPitchRoll,
        yawPitchRollYawRight,
        yawOnly,
        pitchOnly,
        rollOnly,
        quaternion
    };

    Outcome decodeAngles (const OscMessage& message, Kind kind) noexcept;
    Outcome decodeQuaternion (const OscMessage& message) noexcept;
    void apply (HeadOrientation::YawPitchRoll newAngles) noexcept;

    Inversion inversion;
    HeadOrientation::YawPitchRoll angles;
    HeadOrientation orientation;
};

} // namespace korvane
