#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane
{

/** Deterministic noise: splitmix64 with Box-Muller, identical on every platform with IEEE
    doubles (no dependence on the standard library's distributions). */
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

private:
    std::uint64_t state;
    bool hasSpare = false;
    double spare = 0.0;
};

/** FNV-1a hash of a string, used to give every response its own noise seed. */
std::uint64_t hashKey (const std::string& key);

/** Second-order section, direct form I, in double precision. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static Biquad highPass (double sampleRate, double frequency, double q);
    static Biquad lowPass (double sampleRate, double frequency, double q);

    void process (std::vector<double>& signal) const;
};

/** Butterworth low-pass of even order as a cascade of second-order sections. */
std::vector<Biquad> butterworthLowPass (double sampleRate, double frequency, int order);

/** Half-Hann fade to zero over the last fadeLength samples. */
void applyEndFade (std::vector<double>& signal, int fadeLength);

} // namespace korvane
