/*
 * Generates a reproducible random stream: nextBits mixes a counter advanced by a fixed step,
 * nextUniform scales its top 53 bits into (0, 1], and nextGaussian makes two normal values from
 * each pair of uniforms, returning the second on the next call.
 */
#include "NoiseSource.h"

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
    // The plus one keeps zero out, so the log in nextGaussian stays finite.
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

std::uint64_t NoiseSource::hashKey (const std::string& key)
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;

    for (unsigned char c : key)
    {
        hash ^= c;
        hash *= 0x100000001B3ULL;
    }

    return hash;
}

} // namespace korvane
