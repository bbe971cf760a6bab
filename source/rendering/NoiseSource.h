#pragma once

#include <cstdint>
#include <string>

namespace korvane
{

/** Deterministic noise: splitmix64 with Box-Muller, identical on every platform with IEEE
    doubles (no dependence on the standard library's distributions).

    Threading: a plain value; one thread at a time.
*/
class NoiseSource
{
public:
    explicit NoiseSource (std::uint64_t seed)
        : state (seed)
    {
    }

    std::uint64_t nextBits();
    double nextUniform(); // (0, 1]
    double nextGaussian();

    /** FNV-1a hash of a string, used to give every response its own noise seed. */
    static std::uint64_t hashKey (const std::string& key);

private:
    std::uint64_t state;
    bool hasSpare = false;
    double spare = 0.0;
};

} // namespace korvane
