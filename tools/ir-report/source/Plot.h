#pragma once

#include "Metrics.h"

#include <string>

namespace korvane
{

/** Writes an SVG picture of the "Stereo" pair: the time responses of its four paths, their
    energy-time curves, their magnitude responses, and the per-ear tone check against the
    +-3 dB band. Returns false if the file cannot be written. */
bool writeStereoPairSvg (const std::string& path,
                         const BinauralResponse& leftSpeaker,
                         const BinauralResponse& rightSpeaker,
                         const StereoPairCheck& check);

} // namespace korvane
