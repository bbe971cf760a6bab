/*
 * Checks OrientationTrack, which parses text rows of time, yaw, pitch and roll with parse and then
 * gives an orientation for any time with getOrientation. Between rows the orientation turns at a
 * steady rate along the shorter arc. Before the first row or after the last, it holds the first or
 * last row. A file with any bad line is refused as a whole, with the line named and no rows kept.
 */
#include "services/OrientationTrack.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
double yawAt (const OrientationTrack& track, double seconds)
{
    return track.getOrientation (seconds).toYawPitchRoll().yaw;
}

TEST (OrientationTrack, TurnsSteadilyBetweenRowsAlongTheShorterArc)
{
    OrientationTrack track;
    // One header, a comment line and a blank line are skipped, and the five rows use commas,
    // semicolons, tabs and spaces as separators.
    const auto result = OrientationTrack::parse ("time,yaw,pitch,roll\n"
                                                 "# a turn to the left, then across the back\n"
                                                 "0, 0, 0, 0\n"
                                                 "\n"
                                                 "1.0;90;0;0\n"
                                                 "2\t170\t0\t0\n"
                                                 "3 -170 0 0\n"
                                                 "4, -170, 30, -10\n",
                                                 track);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (track.getRows().size(), 5u);

    EXPECT_NEAR (yawAt (track, -1.0), 0.0, 1.0e-9) << "before the first row: the first";
    EXPECT_NEAR (yawAt (track, 0.5), 45.0, 1.0e-6);
    EXPECT_NEAR (yawAt (track, 0.25), 22.5, 1.0e-6) << "a steady rate";
    EXPECT_NEAR (yawAt (track, 1.0), 90.0, 1.0e-6);
    // From 170 to -170 the shorter arc is 20 degrees through 180, so half-way lands at plus or
    // minus 180.
    EXPECT_NEAR (std::abs (yawAt (track, 2.5)), 180.0, 1.0e-6) << "170 to -170 passes behind, not through 0";
    // Three quarters of the way: 170 + 0.75 * 20 = 185, which wraps to -175.
    EXPECT_NEAR (yawAt (track, 2.75), -175.0, 1.0e-6);
    EXPECT_NEAR (yawAt (track, 10.0), -170.0, 1.0e-6) << "after the last row: the last";

    const auto last = track.getOrientation (4.0).toYawPitchRoll();
    EXPECT_NEAR (last.pitch, 30.0, 1.0e-6);
    EXPECT_NEAR (last.roll, -10.0, 1.0e-6);
    // With pitch and roll changing too, half the time from row 3 to row 4 must cover half the
    // rotation angle between them.
    EXPECT_NEAR (track.getOrientation (3.5).angleTo (track.getOrientation (3.0)),
                 0.5 * track.getOrientation (4.0).angleTo (track.getOrientation (3.0)),
                 1.0e-6);
}

TEST (OrientationTrack, RefusesBadFilesWholeAndNamesTheLine)
{
    // Each case gives its text and a fragment the error message must contain. Among them are a
    // wrong field count, a non-number, equal or falling times, NaN, pitch 91, yaw 400, and a
    // header after the first row.
    const std::pair<const char*, const char*> cases[] = {
        { "", "no rows" },
        { "time,yaw,pitch,roll\n", "no rows" },
        { "0,0,0\n", "line 1" },
        { "0,0,0,0\n1,0,0,0,0\n", "line 2" },
        { "0,0,0,0\n1,ten,0,0\n", "line 2" },
        { "0,0,0,0\n0,10,0,0\n", "line 2: times must increase" },
        { "0,0,0,0\n2,0,0,0\n1,0,0,0\n", "line 3: times must increase" },
        { "0,nan,0,0\n", "line 1: a value is not a finite number" },
        { "0,0,0,0\n1,0,91,0\n", "line 2: an angle is out of range" },
        { "0,400,0,0\n", "line 1: an angle is out of range" },
        { "0,0,0,0\n1,0,0,0\nheader,after,the,start\n", "line 3" },
    };

    for (const auto& [text, reason] : cases)
    {
        OrientationTrack track;
        const auto result = OrientationTrack::parse (text, track);
        EXPECT_TRUE (result.failed()) << text;
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << text << " -> " << result.getErrorMessage();
        // A refused parse leaves the track empty, and an empty track gives the default orientation
        // at any time.
        EXPECT_TRUE (track.getRows().empty()) << text;
        EXPECT_NEAR (track.getOrientation (1.0).angleTo ({}), 0.0, 1.0e-9);
    }
}

} // namespace
} // namespace korvane
