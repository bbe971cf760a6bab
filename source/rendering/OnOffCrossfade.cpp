#include "OnOffCrossfade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvane
{

void OnOffCrossfade::prepare (double sampleRate) noexcept
{
    increment = 1.0f / (float) std::max (1.0, std::floor (sampleRate * fadeSeconds));
}

void OnOffCrossfade::jumpTo (bool on) noexcept
{
    setOn (on);
    position = target;
}

void OnOffCrossfade::process (const float* const* input, float* const* render, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (position == target)
    {
        if (position == 0.0f)
            for (int channel = 0; channel < numChannels; ++channel)
                std::memcpy (render[channel], input[channel], sizeof (float) * (size_t) numSamples);

        return;
    }

    const auto direction = target > position ? increment : -increment;
    const auto start = position;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto w = start;
        const auto* dry = input[channel];
        auto* out = render[channel];

        for (int i = 0; i < numSamples; ++i)
        {
            w = direction > 0.0f ? std::min (target, w + direction) : std::max (target, w + direction);
            out[i] = out[i] * w + dry[i] * (1.0f - w);
        }

        position = w;
    }
}

} // namespace korvane
