/*
 * Turns CSV text of time, yaw, pitch and roll into timed orientations, and answers for any time
 * the orientation between the two surrounding rows. parse checks every line and assigns the
 * track's rows only after the whole text has passed, so a refused text leaves the track as it was.
 * getOrientation holds the first or last row outside their times and otherwise blends the two
 * neighbours with slerp along the shorter arc.
 */
#include "OrientationTrack.h"

#include "TrackerMessageDecoder.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
constexpr int fieldsPerRow = 4;

/** Below this angle between two rows' quaternions the interpolation is linear (the sine would vanish). */
constexpr double nearlyParallel = 1.0e-9;

// A field counts only when strtod consumes its whole trimmed text, so "12abc" or an empty field
// gives nothing; "inf" and "nan" do parse here and are refused later by the finiteness check in
// parse.
std::optional<double> readNumber (const juce::String& field)
{
    const auto text = field.trim();
    char* end = nullptr;
    const auto value = std::strtod (text.toRawUTF8(), &end);

    if (text.isEmpty() || end == nullptr || *end != '\0')
        return std::nullopt;

    return value;
}

HeadOrientation slerp (const HeadOrientation& from, const HeadOrientation& to, double fraction) noexcept
{
    auto dot = from.getW() * to.getW() + from.getX() * to.getX() + from.getY() * to.getY() + from.getZ() * to.getZ();
    const auto sign = dot < 0.0 ? -1.0 : 1.0; // the shorter arc
    // Clamping keeps acos within its domain when rounding lifts the magnitude just past 1, which
    // would otherwise give NaN.
    dot = std::min (1.0, std::abs (dot));

    const auto angle = std::acos (dot);
    auto a = 1.0 - fraction, b = fraction;

    // Near zero angle the sine weights would divide by almost zero, so the linear weights 1 -
    // fraction and fraction are kept; the sine weights approach them in that limit.
    if (std::sin (angle) > nearlyParallel)
    {
        a = std::sin ((1.0 - fraction) * angle) / std::sin (angle);
        b = std::sin (fraction * angle) / std::sin (angle);
    }

    // Putting the sign on to's weight blends toward -to when the dot product was negative, the
    // same orientation on the nearer side of from.
    b *= sign;
    return HeadOrientation::fromQuaternion (a * from.getW() + b * to.getW(),
                                            a * from.getX() + b * to.getX(),
                                            a * from.getY() + b * to.getY(),
                                            a * from.getZ() + b * to.getZ())
        .value_or (to);
}
} // namespace

juce::Result OrientationTrack::parse (const juce::String& text, OrientationTrack& track)
{
    std::vector<Row> rows;
    juce::StringArray lines;
    lines.addLines (text);
    // Only the first line with content can be a header: it is skipped when it is not four numbers
    // and its first field is not a number, so "time, yaw, pitch, roll" is skipped while "0, x, 1,
    // 2" fails.
    auto firstContent = true;

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto line = lines[index].trim();
        const auto where = "line " + juce::String (index + 1) + ": ";

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        juce::StringArray fields;
        fields.addTokens (line, ",; \t", "");
        fields.removeEmptyStrings();

        std::optional<double> values[fieldsPerRow];

        for (int i = 0; i < juce::jmin (fieldsPerRow, fields.size()); ++i)
            values[i] = readNumber (fields[i]);

        const auto allNumbers = fields.size() == fieldsPerRow
            && std::all_of (std::begin (values), std::end (values), [] (auto v) { return v.has_value(); });

        if (! allNumbers && firstContent && ! readNumber (fields[0]).has_value())
        {
            firstContent = false; // a header
            continue;
        }

        firstContent = false;

        if (! allNumbers)
            return juce::Result::fail (where + "expected four numbers: time, yaw, pitch, roll");

        const auto time = *values[0], yaw = *values[1], pitch = *values[2], roll = *values[3];

        if (! (std::isfinite (time) && std::isfinite (yaw) && std::isfinite (pitch) && std::isfinite (roll)))
            return juce::Result::fail (where + "a value is not a finite number");

        if (std::abs (yaw) > TrackerMessageDecoder::yawLimit || std::abs (pitch) > TrackerMessageDecoder::pitchLimit
            || std::abs (roll) > TrackerMessageDecoder::rollLimit)
            return juce::Result::fail (where
                                       + "an angle is out of range (yaw -360 to 360, pitch -90 to 90, roll "
                                         "-180 to 180)");

        // Strictly increasing times keep the upper_bound search in getOrientation ordered and its
        // divisor positive.
        if (! rows.empty() && time <= rows.back().time)
            return juce::Result::fail (where + "times must increase");

        rows.push_back ({ time, HeadOrientation::fromYawPitchRoll (yaw, pitch, roll) });
    }

    if (rows.empty())
        return juce::Result::fail ("no rows of time, yaw, pitch, roll");

    track.rows = std::move (rows);
    return juce::Result::ok();
}

HeadOrientation OrientationTrack::getOrientation (double seconds) const noexcept
{
    if (rows.empty())
        return {};

    // The negated comparison also sends a NaN time to the first row, since every comparison with
    // NaN is false.
    if (! (seconds > rows.front().time))
        return rows.front().orientation;

    if (seconds >= rows.back().time)
        return rows.back().orientation;

    // Strictly between the first and last times, upper_bound returns a row that is neither the
    // first nor the end, so next - 1 and next are both valid. Example: rows at 1.0 and 3.0 with
    // seconds 2.5 give fraction (2.5 - 1.0) / (3.0 - 1.0) = 0.75.
    const auto next = std::upper_bound (rows.begin(),
                                        rows.end(),
                                        seconds,
                                        [] (double time, const Row& row) { return time < row.time; });
    const auto& before = *(next - 1);
    return slerp (before.orientation, next->orientation, (seconds - before.time) / (next->time - before.time));
}

} // namespace korvane
