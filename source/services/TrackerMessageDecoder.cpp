#include "TrackerMessageDecoder.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace korvane
{
namespace
{
constexpr double fullTurn = 360.0;
constexpr double halfTurn = 180.0;

double wrapToHalfTurn (double degrees) noexcept
{
    const auto wrapped = std::remainder (degrees, fullTurn); // -180 to 180
    return wrapped == -halfTurn ? halfTurn : wrapped;
}

bool isWithin (double value, double limit) noexcept
{
    return std::abs (value) <= limit + TrackerMessageDecoder::rangeSlack;
}

double clampTo (double value, double limit) noexcept
{
    return value > limit ? limit : (value < -limit ? -limit : value);
}
} // namespace

TrackerMessageDecoder::Outcome TrackerMessageDecoder::decode (const OscMessage& message) noexcept
{
    using namespace std::string_view_literals;

    static constexpr std::pair<std::string_view, Kind> addresses[] = {
        { "/ypr"sv, Kind::yawPitchRoll },
        { "/SceneRotator/ypr"sv, Kind::yawPitchRoll },
        { "/orientation"sv, Kind::yawPitchRollYawRight },
        { "/yaw"sv, Kind::yawOnly },
        { "/pitch"sv, Kind::pitchOnly },
        { "/roll"sv, Kind::rollOnly },
        { "/SceneRotator/yaw"sv, Kind::yawOnly },
        { "/SceneRotator/pitch"sv, Kind::pitchOnly },
        { "/SceneRotator/roll"sv, Kind::rollOnly },
        { "/quaternion"sv, Kind::quaternion },
        { "/quaternions"sv, Kind::quaternion },
        { "/SceneRotator/quaternions"sv, Kind::quaternion },
    };

    for (const auto& [address, kind] : addresses)
        if (message.address == address)
            return kind == Kind::quaternion ? decodeQuaternion (message) : decodeAngles (message, kind);

    return Outcome::unknownAddress;
}

TrackerMessageDecoder::Outcome TrackerMessageDecoder::decodeAngles (const OscMessage& message, Kind kind) noexcept
{
    const auto isTriple = kind == Kind::yawPitchRoll || kind == Kind::yawPitchRollYawRight;
    const std::size_t count = isTriple ? 3 : 1;
    double values[3] = {};

    if (message.typeTags.size() != count)
        return Outcome::wrongArguments;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto value = message.getNumber (i);

        if (! value)
            return Outcome::wrongArguments;

        values[i] = *value;
    }

    for (std::size_t i = 0; i < count; ++i)
        if (! std::isfinite (values[i]))
            return Outcome::notFinite;

    auto next = angles;

    if (isTriple)
    {
        next.yaw = kind == Kind::yawPitchRollYawRight ? -values[0] : values[0];
        next.pitch = values[1];
        next.roll = values[2];
    }
    else
    {
        (kind == Kind::yawOnly ? next.yaw : (kind == Kind::pitchOnly ? next.pitch : next.roll)) = values[0];
    }

    if (! (isWithin (next.yaw, yawLimit) && isWithin (next.pitch, pitchLimit) && isWithin (next.roll, rollLimit)))
        return Outcome::outOfRange;

    next.yaw = wrapToHalfTurn (clampTo (next.yaw, yawLimit));
    next.pitch = clampTo (next.pitch, pitchLimit);
    next.roll = clampTo (next.roll, rollLimit);

    // The inversion applies to what this message brings; the angles kept are already in our signs.
    if (inversion.yaw && (isTriple || kind == Kind::yawOnly))
        next.yaw = -next.yaw;

    if (inversion.pitch && (isTriple || kind == Kind::pitchOnly))
        next.pitch = -next.pitch;

    if (inversion.roll && (isTriple || kind == Kind::rollOnly))
        next.roll = -next.roll;

    apply (next);
    return Outcome::applied;
}

TrackerMessageDecoder::Outcome TrackerMessageDecoder::decodeQuaternion (const OscMessage& message) noexcept
{
    constexpr std::size_t count = 4;
    double values[count] = {};

    if (message.typeTags.size() != count)
        return Outcome::wrongArguments;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto value = message.getNumber (i);

        if (! value)
            return Outcome::wrongArguments;

        values[i] = *value;
    }

    for (const auto value : values)
        if (! std::isfinite (value))
            return Outcome::notFinite;

    const auto turned = HeadOrientation::fromQuaternion (values[0], values[1], values[2], values[3]);

    if (! turned)
        return Outcome::outOfRange;

    if (inversion.yaw || inversion.pitch || inversion.roll)
    {
        auto inverted = turned->toYawPitchRoll();
        inverted.yaw = inversion.yaw ? -inverted.yaw : inverted.yaw;
        inverted.pitch = inversion.pitch ? -inverted.pitch : inverted.pitch;
        inverted.roll = inversion.roll ? -inverted.roll : inverted.roll;
        apply (inverted);
    }
    else
    {
        orientation = *turned;
        angles = orientation.toYawPitchRoll();
    }

    return Outcome::applied;
}

void TrackerMessageDecoder::apply (HeadOrientation::YawPitchRoll newAngles) noexcept
{
    angles = newAngles;
    orientation = HeadOrientation::fromYawPitchRoll (angles.yaw, angles.pitch, angles.roll);
}

void TrackerMessageDecoder::reset() noexcept
{
    apply ({});
}

} // namespace korvane
