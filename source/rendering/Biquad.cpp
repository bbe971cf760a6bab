#include "Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>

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

Biquad Biquad::peaking (double sampleRate, double frequency, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * frequency / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cosw = std::cos (w);
    const double a0 = 1.0 + alpha / a;
    return { (1.0 + alpha * a) / a0,
             -2.0 * cosw / a0,
             (1.0 - alpha * a) / a0,
             -2.0 * cosw / a0,
             (1.0 - alpha / a) / a0 };
}

Biquad Biquad::lowShelf (double sampleRate, double frequency, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * frequency / sampleRate;
    const double beta = 2.0 * std::sqrt (a) * std::sin (w) / (2.0 * q);
    const double cosw = std::cos (w);
    const double a0 = (a + 1.0) + (a - 1.0) * cosw + beta;
    return { a * ((a + 1.0) - (a - 1.0) * cosw + beta) / a0,
             2.0 * a * ((a - 1.0) - (a + 1.0) * cosw) / a0,
             a * ((a + 1.0) - (a - 1.0) * cosw - beta) / a0,
             -2.0 * ((a - 1.0) + (a + 1.0) * cosw) / a0,
             ((a + 1.0) + (a - 1.0) * cosw - beta) / a0 };
}

Biquad Biquad::highShelf (double sampleRate, double frequency, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * frequency / sampleRate;
    const double beta = 2.0 * std::sqrt (a) * std::sin (w) / (2.0 * q);
    const double cosw = std::cos (w);
    const double a0 = (a + 1.0) - (a - 1.0) * cosw + beta;
    return { a * ((a + 1.0) + (a - 1.0) * cosw + beta) / a0,
             -2.0 * a * ((a - 1.0) + (a + 1.0) * cosw) / a0,
             a * ((a + 1.0) + (a - 1.0) * cosw - beta) / a0,
             2.0 * ((a - 1.0) - (a + 1.0) * cosw) / a0,
             ((a + 1.0) - (a - 1.0) * cosw - beta) / a0 };
}

double Biquad::magnitudeDb (double frequency, double sampleRate) const
{
    const auto z = std::polar (1.0, -2.0 * pi * frequency / sampleRate); // z^-1
    const auto response = (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    return 20.0 * std::log10 (std::max (std::abs (response), 1.0e-30));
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
