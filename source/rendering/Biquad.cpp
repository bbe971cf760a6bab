#include "Biquad.h"

#include <cmath>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

Biquad Biquad::highPass (double sampleRate, double frequency, double q)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cosw = std::cos (w);
    const double a0 = 1.0 + alpha;
    return { (1.0 + cosw) / 2.0 / a0,
             -(1.0 + cosw) / a0,
             (1.0 + cosw) / 2.0 / a0,
             -2.0 * cosw / a0,
             (1.0 - alpha) / a0 };
}

Biquad Biquad::lowPass (double sampleRate, double frequency, double q)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cosw = std::cos (w);
    const double a0 = 1.0 + alpha;
    return { (1.0 - cosw) / 2.0 / a0,
             (1.0 - cosw) / a0,
             (1.0 - cosw) / 2.0 / a0,
             -2.0 * cosw / a0,
             (1.0 - alpha) / a0 };
}

void Biquad::process (std::vector<double>& signal) const
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    for (auto& sample : signal)
    {
        const double x = sample;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = y;
    }
}

std::vector<Biquad> Biquad::butterworthLowPass (double sampleRate, double frequency, int order)
{
    std::vector<Biquad> sections;

    for (int k = 1; k <= order / 2; ++k)
    {
        const double theta = (2.0 * k - 1.0) * pi / (2.0 * order);
        sections.push_back (Biquad::lowPass (sampleRate, frequency, 1.0 / (2.0 * std::cos (theta))));
    }

    return sections;
}

} // namespace korvane
