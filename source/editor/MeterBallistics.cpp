/*
 * Turns each update's linear peaks into shown dB levels: a channel takes the louder of its new
 * peak and its previous level minus the fall since the last call, clamped to the meter range, and
 * latches its over flag once the level reaches 0 dB.
 */
#include "MeterBallistics.h"

#include <cmath>

namespace korvane
{

bool MeterBallistics::update (const juce::Array<float>& peaks, double elapsedSeconds)
{
    auto changed = false;

    if (peaks.size() != levelsDb.size())
    {
        levelsDb.clearQuick();
        overFlags.clearQuick();
        levelsDb.insertMultiple (0, floorDb, peaks.size());
        overFlags.insertMultiple (0, false, peaks.size());
        changed = true;
    }

    for (int i = 0; i < peaks.size(); ++i)
    {
        const auto peak = peaks.getUnchecked (i);
        const auto target = peak > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (peak)) : silenceDb;
        // E.g. a level of -10 dB falls to -17.2 dB after 0.1 s; a peak of 0.5 (about -6 dB) then
        // wins.
        const auto fallen = (float) ((double) levelsDb.getUnchecked (i) - elapsedSeconds * fallRateDbPerSecond);
        const auto level = juce::jlimit (floorDb, ceilingDb, juce::jmax (target, fallen));

        if (level != levelsDb.getUnchecked (i))
        {
            levelsDb.set (i, level);
            changed = true;
        }

        if (levelsDb.getUnchecked (i) >= 0.0f && ! overFlags.getUnchecked (i))
        {
            overFlags.set (i, true);
            changed = true;
        }
    }

    return changed;
}

void MeterBallistics::clearOverFlags()
{
    overFlags.fill (false);
}

} // namespace korvane
