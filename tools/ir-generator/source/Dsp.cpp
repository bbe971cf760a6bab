#include "Dsp.h"

#include <cmath>

namespace korvane
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

std::uint64_t NoiseSource::nextBits()
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double NoiseSource::nextUniform()
{
    return (double) ((nextBits() >> 11) + 1) * (1.0 / 9007199254740992.0);
}

double NoiseSource::nextGaussian()
{
    if (hasSpare)
    {
        hasSpare = false;
        return spare;
    }

    const double radius = std::sqrt (-2.0 * std::log (nextUniform()));
    const double angle = 2.0 * pi * nextUniform();
    spare = radius * std::sin (angle);
    hasSpare = true;
    return radius * std::cos (angle);
}

std::uint64_t hashKey (const std::string& key)
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;

    for (unsigned char c : key)
    {
        hash ^= c;
        hash *= 0x100000001B3ULL;
    }

    return hash;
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

std::vector<Biquad> butterworthLowPass (double sampleRate, double frequency, int order)
{
    std::vector<Biquad> sections;

    for (int k = 1; k <= order / 2; ++k)
    {
        const double theta = (2.0 * k - 1.0) * pi / (2.0 * order);
        sections.push_back (Biquad::lowPass (sampleRate, frequency, 1.0 / (2.0 * std::cos (theta))));
    }

    return sections;
}

void applyEndFade (std::vector<double>& signal, int fadeLength)
{
    const int n = (int) signal.size();

    for (int i = 0; i < fadeLength && i < n; ++i)
    {
        const double t = (i + 1.0) / fadeLength; // 0 < t <= 1 towards the end
        signal[(size_t) (n - fadeLength + i)] *= 0.5 + 0.5 * std::cos (pi * t);
    }
}

} // namespace korvane
