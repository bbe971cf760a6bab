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

    /** The RBJ cookbook's peaking filter and shelves (the shelves' slope given by q as the cookbook's Q). */
    static Biquad peaking (double sampleRate, double frequency, double gainDb, double q);
    static Biquad lowShelf (double sampleRate, double frequency, double gainDb, double q);
    static Biquad highShelf (double sampleRate, double frequency, double gainDb, double q);

    /** The section's magnitude response in dB at a frequency, at that rate. */
    double magnitudeDb (double frequency, double sampleRate) const;

    void process (std::vector<double>& signal) const;
};

} // namespace korvane
