#pragma once

#include "rendering/HeadOrientation.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace korvane
{

/** A head movement over time, read from CSV text, for rendering a file with a moving head.

    Format: one row per line, "time, yaw, pitch, roll" (seconds; degrees in HeadOrientation's signs: yaw positive
    to the left, pitch nose up, roll right ear down). Fields may be separated by commas, semicolons, tabs or spaces.
    Empty lines and lines starting with '#' are skipped, and so is a first line that is not numbers (a header).
    Times increase strictly; yaw lies within -360 to 360, pitch within -90 to 90, roll within -180 to 180. A file
    that breaks any of this is refused whole, naming the line.

    Between two rows the orientation turns along the shorter arc at a steady rate (spherical interpolation of the
    rows' quaternions), so a yaw from 170 to -170 degrees passes through 180, not 0. Before the first row it is
    the first row's, after the last the last row's.

    Threading: parse on any thread; a parsed track is immutable, and getOrientation may be called from any thread
    (it does not allocate).
*/
class OrientationTrack
{
public:
    struct Row
    {
        double time = 0.0;
        HeadOrientation orientation;
    };

    /** The track the text describes, or the reason (with its line number) it is refused. */
    static juce::Result parse (const juce::String& text, OrientationTrack& track);

    /** The head's orientation at a time in seconds; straight ahead for an empty track. */
    HeadOrientation getOrientation (double seconds) const noexcept;

    const std::vector<Row>& getRows() const noexcept { return rows; }

private:
    std::vector<Row> rows;
};

} // namespace korvane
