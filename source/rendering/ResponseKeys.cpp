/*
 * Defines the library's table of 55 responses once, as a function-local static vector built on the
 * first call, and finds entries in it by a linear scan of their key strings. Each entry pairs a
 * file key with an azimuth (positive to the left), an elevation in degrees and a kind. Only the
 * two stereo-pair entries name a source, and both sources are loudspeaker keys of the same table.
 * The pointers findResponseKey returns point into the static vector and stay valid for the rest of
 * the program, so callers can compare entries by address.
 */
#include "ResponseKeys.h"

namespace korvane
{

namespace
{
// Corners of a cube around the listener: elevation atan (1 / sqrt 2).
constexpr double cubeElevation = 35.264389682754654;
// Elevation of the raised "H", "HC0" and "Tp...45/135/90/180" loudspeakers.
constexpr double upper = 30.0;
// Elevation of the steeper top layer: the Ltf, Ltm and Ltr pairs.
constexpr double upperSteep = 45.0;
// Elevation of the three BtF loudspeakers below ear height; the BtFL/BtFR/BtBL/BtBR corners use
// the cube elevation instead.
constexpr double lower = -30.0;
constexpr double subwoofer = -40.0; // on the floor at 2 m from a head 1.3 m above it

using Kind = ResponseKey::Kind;
} // namespace

// Built on the first call and never changed afterwards, so the address of each entry is stable and
// can serve as its identity.
const std::vector<ResponseKey>& getResponseKeys()
{
    // The order is file order: the two stereo-pair entries first, which reuse the directions of
    // L30 and R30, then the loudspeakers, then the three lowFrequency entries. Some keys share a
    // direction, such as T0 and TpC at (0, 90) and HC0 and TpFC at (0, 30), and still remain
    // separate entries.
    static const std::vector<ResponseKey> keys{
        { "Stereo_L30", 30.0, 0.0, Kind::stereoPair, "L30" },
        { "Stereo_R30", -30.0, 0.0, Kind::stereoPair, "R30" },
        { "C", 0.0, 0.0, Kind::loudspeaker, {} },
        { "L30", 30.0, 0.0, Kind::loudspeaker, {} },
        { "R30", -30.0, 0.0, Kind::loudspeaker, {} },
        { "L45", 45.0, 0.0, Kind::loudspeaker, {} },
        { "R45", -45.0, 0.0, Kind::loudspeaker, {} },
        { "HL30", 30.0, upper, Kind::loudspeaker, {} },
        { "HR30", -30.0, upper, Kind::loudspeaker, {} },
        { "Ls110", 110.0, 0.0, Kind::loudspeaker, {} },
        { "Rs110", -110.0, 0.0, Kind::loudspeaker, {} },
        { "HLs110", 110.0, upper, Kind::loudspeaker, {} },
        { "HRs110", -110.0, upper, Kind::loudspeaker, {} },
        { "Ltr135", 135.0, upperSteep, Kind::loudspeaker, {} },
        { "Rtr135", -135.0, upperSteep, Kind::loudspeaker, {} },
        { "Ltf45", 45.0, upperSteep, Kind::loudspeaker, {} },
        { "Rtf45", -45.0, upperSteep, Kind::loudspeaker, {} },
        { "Ltm90", 90.0, upperSteep, Kind::loudspeaker, {} },
        { "Rtm90", -90.0, upperSteep, Kind::loudspeaker, {} },
        { "T0", 0.0, 90.0, Kind::loudspeaker, {} },
        { "HC0", 0.0, upper, Kind::loudspeaker, {} },
        { "Lw55", 55.0, 0.0, Kind::loudspeaker, {} },
        { "Rw55", -55.0, 0.0, Kind::loudspeaker, {} },
        { "SL90", 90.0, 0.0, Kind::loudspeaker, {} },
        { "SR90", -90.0, 0.0, Kind::loudspeaker, {} },
        { "BL135", 135.0, 0.0, Kind::loudspeaker, {} },
        { "BR135", -135.0, 0.0, Kind::loudspeaker, {} },
        { "BL150", 150.0, 0.0, Kind::loudspeaker, {} },
        { "BR150", -150.0, 0.0, Kind::loudspeaker, {} },
        { "BC180", 180.0, 0.0, Kind::loudspeaker, {} },
        { "BtFL", 45.0, -cubeElevation, Kind::loudspeaker, {} },
        { "BtFR", -45.0, -cubeElevation, Kind::loudspeaker, {} },
        { "BtBL", 135.0, -cubeElevation, Kind::loudspeaker, {} },
        { "BtBR", -135.0, -cubeElevation, Kind::loudspeaker, {} },
        { "TpFL", 45.0, cubeElevation, Kind::loudspeaker, {} },
        { "TpFR", -45.0, cubeElevation, Kind::loudspeaker, {} },
        { "TpBL", 135.0, cubeElevation, Kind::loudspeaker, {} },
        { "TpBR", -135.0, cubeElevation, Kind::loudspeaker, {} },
        { "FLc22p5", 22.5, 0.0, Kind::loudspeaker, {} },
        { "FRc22p5", -22.5, 0.0, Kind::loudspeaker, {} },
        { "TpFL45", 45.0, upper, Kind::loudspeaker, {} },
        { "TpFR45", -45.0, upper, Kind::loudspeaker, {} },
        { "TpFC", 0.0, upper, Kind::loudspeaker, {} },
        { "TpC", 0.0, 90.0, Kind::loudspeaker, {} },
        { "TpBL135", 135.0, upper, Kind::loudspeaker, {} },
        { "TpBR135", -135.0, upper, Kind::loudspeaker, {} },
        { "TpSiL90", 90.0, upper, Kind::loudspeaker, {} },
        { "TpSiR90", -90.0, upper, Kind::loudspeaker, {} },
        { "TpBC180", 180.0, upper, Kind::loudspeaker, {} },
        { "BtFC0", 0.0, lower, Kind::loudspeaker, {} },
        { "BtFL45", 45.0, lower, Kind::loudspeaker, {} },
        { "BtFR45", -45.0, lower, Kind::loudspeaker, {} },
        { "LFE", 0.0, subwoofer, Kind::lowFrequency, {} },
        { "LFEL40", 40.0, subwoofer, Kind::lowFrequency, {} },
        { "LFER40", -40.0, subwoofer, Kind::lowFrequency, {} },
    };

    return keys;
}

// Compares the whole key string against each of the 55 entries in table order and returns the
// first match; keys are distinct, so at most one can match.
const ResponseKey* findResponseKey (const std::string& key)
{
    for (const auto& entry : getResponseKeys())
        if (entry.key == key)
            return &entry;

    // A key that is not in the table gives null, which callers such as ResponseSetBuilder::build
    // check before dereferencing.
    return nullptr;
}

} // namespace korvane
