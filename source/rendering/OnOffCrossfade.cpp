/*
 * Blends render and dry input by a step counter that process moves one count a sample towards the
 * target, writing the blend over the render; prepare rescales the counter to a new rate.
 */
#include "OnOffCrossfade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvane
{

void OnOffCrossfade::prepare (double sampleRate) noexcept
{
    // Keeps the share already faded: step 1100 of 2205, prepared at 48 kHz, becomes lround (0.4989
    // × 2400) = 1197.
    const auto position = (double) step / fadeLength;
    fadeLength = std::max (1, (int) std::floor (sampleRate * fadeSeconds));
    step = (int) std::lround (position * fadeLength);
}

void OnOffCrossfade::jumpTo (bool on) noexcept
{
    targetOn = on;
    step = on ? fadeLength : 0;
}

void OnOffCrossfade::process (const float* const* input, float* const* render, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto target = targetOn ? fadeLength : 0;

    if (step == target)
    {
        // Settled fully off, the input is copied; settled on, the render stays untouched.
        if (step == 0)
            for (int channel = 0; channel < numChannels; ++channel)
                std::memcpy (render[channel], input[channel], sizeof (float) * (size_t) numSamples);

        return;
    }

    const auto direction = target > step ? 1 : -1;
    const auto scale = 1.0f / (float) fadeLength;
    auto last = step;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Each channel restarts from the same step, so all of them end on the same count.
        auto s = step;
        const auto* dry = input[channel];
        auto* out = render[channel];

        for (int i = 0; i < numSamples; ++i)
        {
            if (s != target)
                s += direction;

            if (s == 0)
                out[i] = dry[i];
            else if (s != fadeLength)
                out[i] = out[i] * ((float) s * scale) + dry[i] * ((float) (fadeLength - s) * scale);
        }

        last = s;
    }

    step = last;
}

} // namespace korvane
