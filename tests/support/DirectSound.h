#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace korvane::test
{

/** How much later the right ear hears the direct sound than the left, in seconds, from both ears' response to an
    impulse, measured where interaural time is defined, at low frequencies: both ears through the same linear-phase
    low-pass (below lowPassHz), then the peak of their cross-correlation over the window after the left ear's onset
    (before the first reflection), interpolated between lags with a parabola.
*/
inline double directSoundItd (const std::array<std::vector<float>, 2>& ears, double sampleRate)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double lowPassHz = 1500.0;
    constexpr double windowSeconds = 0.0015;
    const auto halfTaps = (int) std::lround (0.001 * sampleRate);
    const auto maxLag = (int) std::lround (0.001 * sampleRate);

    // A Hann-windowed sinc, the same for both ears: it delays both alike.
    std::vector<double> taps ((size_t) (2 * halfTaps + 1));

    for (int i = -halfTaps; i <= halfTaps; ++i)
    {
        const double x = 2.0 * lowPassHz / sampleRate * i;
        const double sinc = i == 0 ? 1.0 : std::sin (pi * x) / (pi * x);
        taps[(size_t) (i + halfTaps)] = sinc * 0.5 * (1.0 + std::cos (pi * i / (halfTaps + 1)));
    }

    std::array<std::vector<double>, 2> filtered;

    for (size_t ear = 0; ear < 2; ++ear)
    {
        filtered[ear].assign (ears[ear].size(), 0.0);

        for (size_t n = 0; n < ears[ear].size(); ++n)
            for (int k = -halfTaps; k <= halfTaps; ++k)
                if ((int) n - k >= 0 && (int) n - k < (int) ears[ear].size())
                    filtered[ear][n] += taps[(size_t) (k + halfTaps)] * ears[ear][(size_t) ((int) n - k)];
    }

    const auto onset = (int) std::distance (
        ears[0].begin(),
        std::find_if (ears[0].begin(), ears[0].end(), [] (float x) { return std::abs (x) > 1.0e-4f; }));
    const auto start = std::max (0, onset - halfTaps);
    const auto end = std::min ((int) ears[0].size(), onset + halfTaps + (int) std::lround (windowSeconds * sampleRate));
    std::vector<double> correlation ((size_t) (2 * maxLag + 1));

    for (int lag = -maxLag; lag <= maxLag; ++lag)
        for (int i = start; i < end; ++i)
            if (i + lag >= 0 && i + lag < (int) filtered[1].size())
                correlation[(size_t) (lag + maxLag)] += filtered[0][(size_t) i] * filtered[1][(size_t) (i + lag)];

    const auto best =
        (int) std::distance (correlation.begin(), std::max_element (correlation.begin() + 1, correlation.end() - 1));
    const auto y0 = correlation[(size_t) best - 1], y1 = correlation[(size_t) best],
               y2 = correlation[(size_t) best + 1];
    const auto denominator = y0 - 2.0 * y1 + y2;
    const auto offset = denominator != 0.0 ? 0.5 * (y0 - y2) / denominator : 0.0;
    return ((double) (best - maxLag) + offset) / sampleRate;
}

} // namespace korvane::test
