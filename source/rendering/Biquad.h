#pragma once

#include <vector>

namespace korvane
{

/** Second-order section, direct form I, in double precision.

    Threading: a plain value; any thread.
*/
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static Biquad highPass (double sampleRate, double frequency, double q);
    static Biquad lowPass (double sampleRate, double frequency, double q);

    /** Butterworth low-pass of even order as a cascade of second-order sections. */
    static std::vector<Biquad> butterworthLowPass (double sampleRate, double frequency, int order);

    void process (std::vector<double>& signal) const;
};

} // namespace korvane
