#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <map>

namespace korvane::test
{
using X = juce::AudioChannelSet;

enum class Ring
{
    earLevel,
    upper,
    lower,
    lfe
};

/** Where a channel type's loudspeaker stands, written down from the channel names (not from the code's
    table): its ring and its azimuth range in degrees, positive to the left.
*/
struct Place
{
    Ring ring;
    double minAzimuth, maxAzimuth;

    /** True for an azimuth within the range, to a degree; 180 and -180 are the same direction. */
    bool contains (double azimuth) const
    {
        if (minAzimuth <= -180.0 && maxAzimuth >= 180.0)
            return true;

        if (std::abs (std::remainder (minAzimuth - 180.0, 360.0)) < 1.0
            && std::abs (std::remainder (azimuth - 180.0, 360.0)) < 1.0)
            return true;

        return azimuth >= minAzimuth - 1.0 && azimuth <= maxAzimuth + 1.0;
    }
};

inline const std::map<X::ChannelType, Place>& placesOfTypes()
{
    static const auto places = []
    {
        std::map<X::ChannelType, Place> leftSide = {
            { X::left, { Ring::earLevel, 20, 50 } },
            { X::leftSurround, { Ring::earLevel, 90, 150 } },
            { X::leftSurroundSide, { Ring::earLevel, 90, 110 } },
            { X::leftSurroundRear, { Ring::earLevel, 135, 150 } },
            { X::leftCentre, { Ring::earLevel, 15, 60 } },
            { X::wideLeft, { Ring::earLevel, 45, 60 } },
            { X::topFrontLeft, { Ring::upper, 30, 60 } },
            { X::topSideLeft, { Ring::upper, 90, 90 } },
            { X::topRearLeft, { Ring::upper, 110, 150 } },
            { X::bottomFrontLeft, { Ring::lower, 45, 45 } },
            { X::bottomRearLeft, { Ring::lower, 135, 135 } },
        };
        const std::map<X::ChannelType, X::ChannelType> mirror = {
            { X::left, X::right },
            { X::leftSurround, X::rightSurround },
            { X::leftSurroundSide, X::rightSurroundSide },
            { X::leftSurroundRear, X::rightSurroundRear },
            { X::leftCentre, X::rightCentre },
            { X::wideLeft, X::wideRight },
            { X::topFrontLeft, X::topFrontRight },
            { X::topSideLeft, X::topSideRight },
            { X::topRearLeft, X::topRearRight },
            { X::bottomFrontLeft, X::bottomFrontRight },
            { X::bottomRearLeft, X::bottomRearRight },
        };

        auto all = leftSide;

        for (const auto& [left, right] : mirror)
        {
            const auto place = leftSide.at (left);
            all[right] = { place.ring, -place.maxAzimuth, -place.minAzimuth };
        }

        all[X::centre] = { Ring::earLevel, 0, 0 };
        all[X::centreSurround] = { Ring::earLevel, 180, 180 };
        all[X::topMiddle] = { Ring::upper, -180, 180 };
        all[X::topFrontCentre] = { Ring::upper, 0, 0 };
        all[X::topRearCentre] = { Ring::upper, 180, 180 };
        all[X::bottomFrontCentre] = { Ring::lower, 0, 0 };
        all[X::LFE] = { Ring::lfe, 0, 0 };
        all[X::LFE2] = { Ring::lfe, 0, 0 };
        return all;
    }();

    return places;
}

/** The place of each embedded response, by its resource key, from the key's own naming: "Ls110" is at 110 degrees
    to the left at ear level, "HL30" and the "Tp" keys in the upper layer, the "Bt" keys below, "LFE" keys are
    low-frequency channels. Azimuth ranges are single directions here, except the overhead "T0" and "TpC".
*/
inline const std::map<juce::String, Place>& placesOfResponses()
{
    static const std::map<juce::String, Place> places = []
    {
        std::map<juce::String, Place> all;
        const std::tuple<const char*, Ring, double> leftOrCentre[] = {
            { "Stereo_L30", Ring::earLevel, 30 }, { "C", Ring::earLevel, 0 },       { "L30", Ring::earLevel, 30 },
            { "L45", Ring::earLevel, 45 },        { "HL30", Ring::upper, 30 },      { "Ls110", Ring::earLevel, 110 },
            { "HLs110", Ring::upper, 110 },       { "Ltr135", Ring::upper, 135 },   { "Ltf45", Ring::upper, 45 },
            { "Ltm90", Ring::upper, 90 },         { "HC0", Ring::upper, 0 },        { "Lw55", Ring::earLevel, 55 },
            { "SL90", Ring::earLevel, 90 },       { "BL135", Ring::earLevel, 135 }, { "BL150", Ring::earLevel, 150 },
            { "BC180", Ring::earLevel, 180 },     { "BtFL", Ring::lower, 45 },      { "BtBL", Ring::lower, 135 },
            { "TpFL", Ring::upper, 45 },          { "TpBL", Ring::upper, 135 },     { "FLc22p5", Ring::earLevel, 22.5 },
            { "TpFL45", Ring::upper, 45 },        { "TpFC", Ring::upper, 0 },       { "TpBL135", Ring::upper, 135 },
            { "TpSiL90", Ring::upper, 90 },       { "TpBC180", Ring::upper, 180 },  { "BtFC0", Ring::lower, 0 },
            { "BtFL45", Ring::lower, 45 },
        };

        for (const auto& [key, ring, azimuth] : leftOrCentre)
        {
            all[key] = { ring, azimuth, azimuth };

            if (azimuth > 0.0 && azimuth < 180.0)
            {
                // The mirrored key: the first "L" that names the side becomes "R".
                auto mirrored = juce::String (key);
                const auto side = mirrored.indexOfChar ('L');
                mirrored = mirrored.substring (0, side) + "R" + mirrored.substring (side + 1);
                all[mirrored] = { ring, -azimuth, -azimuth };
            }
        }

        all["T0"] = { Ring::upper, -180, 180 };
        all["TpC"] = { Ring::upper, -180, 180 };

        for (const auto* key : { "LFE", "LFEL40", "LFER40" })
            all[key] = { Ring::lfe, 0, 0 };

        return all;
    }();

    return places;
}

} // namespace korvane::test
