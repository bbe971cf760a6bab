/*
 * Synthesises a deterministic stereo test signal into one buffer. Three pink-noise sections are
 * laid out in turn (left, right, both), each followed by a gap, then a panned plucked melody,
 * another gap and eight alternating clicks. Each noise section and each note is faded in and out
 * by a shared raised-cosine envelope. At 48 kHz the buffer is 3 × (96000 + 24000) + 192000 + 24000
 * + 96000 = 672000 samples, 14 s.
 */
#include "DemoSignal.h"

#include <cmath>

namespace korvane
{
namespace
{
/** Paul Kellet's economical pink-noise filter on a seeded white-noise source. */
class PinkNoise
{
public:
    explicit PinkNoise (juce::int64 seed)
        : random (seed)
    {
    }

    float next()
    {
        // Maps the uniform [0, 1) draw onto [−1, 1).
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        return (b0 + b1 + b2 + white * 0.1848f) * 0.11f;
    }

private:
    juce::Random random;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};

/** A raised-cosine fade of the section's first and last 20 ms. */
float sectionEnvelope (int index, int length, double sampleRate)
{
    // At 48 kHz the fade is 960 samples. The floor of 1 keeps the division below defined at very
    // low rates.
    const auto fade = juce::jmax (1, (int) (0.02 * sampleRate));
    // Distance to the nearer end of the section. At i = 480 with fade 960 the gain is 0.5 −
    // 0.5·cos(π/2) = 0.5, and at either end it is 0.
    const auto edge = juce::jmin (index, length - 1 - index);

    if (edge >= fade)
        return 1.0f;

    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) edge / (float) fade);
}
} // namespace

juce::AudioBuffer<float> DemoSignal::create (double sampleRate)
{
    const auto seconds = [sampleRate] (double s) { return (int) std::lround (s * sampleRate); };
    const auto noiseLength = seconds (2.0);
    const auto gap = seconds (0.5);
    const auto melodyLength = seconds (4.0);
    const auto clicksLength = seconds (2.0);
    // Every section's length is counted here, so the buffer is sized to hold them all and no
    // setSample below runs past the end.
    const auto total = 3 * (noiseLength + gap) + melodyLength + gap + clicksLength;

    juce::AudioBuffer<float> buffer (2, total);
    buffer.clear();

    // Different seeds give the two sides uncorrelated noise. Both generators advance in every
    // section, even when one side is not written.
    PinkNoise left (1), right (2);
    // −12 dB is about 0.251, so the level is about 1.0.
    const auto noiseLevel = juce::Decibels::decibelsToGain (-12.0f) * 4.0f;
    auto position = 0;

    // Pink noise: left only, right only, both (uncorrelated).
    for (int section = 0; section < 3; ++section)
    {
        for (int i = 0; i < noiseLength; ++i)
        {
            const auto envelope = sectionEnvelope (i, noiseLength, sampleRate) * noiseLevel;
            const auto l = left.next() * envelope;
            const auto r = right.next() * envelope;

            if (section != 1)
                buffer.setSample (0, position + i, l);

            if (section != 0)
                buffer.setSample (1, position + i, r);
        }

        position += noiseLength + gap;
    }

    // A plucked melody panned from left to right (constant-power pan).
    const double notes[] = { 57, 60, 64, 69, 67, 64, 60, 62, 65, 69, 72, 76 };
    // At 48 kHz each of the 12 notes gets 192000 / 12 = 16000 samples; any remainder of the
    // division is left silent.
    const auto noteLength = melodyLength / (int) std::size (notes);

    for (size_t n = 0; n < std::size (notes); ++n)
    {
        // Notes are MIDI numbers: 69 gives 440 Hz, 57 gives 220 Hz.
        const auto frequency = 440.0 * std::pow (2.0, (notes[n] - 69.0) / 12.0);
        // Runs from 0 for the first note to 1 for the last. cos² + sin² = 1 keeps the power
        // constant, moving from left-only to right-only.
        const auto pan = (double) n / (double) (std::size (notes) - 1);
        const auto gainLeft = (float) std::cos (pan * juce::MathConstants<double>::halfPi);
        const auto gainRight = (float) std::sin (pan * juce::MathConstants<double>::halfPi);
        const auto start = position + (int) n * noteLength;

        for (int i = 0; i < noteLength; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto phase = juce::MathConstants<double>::twoPi * frequency * t;
            const auto tone = std::sin (phase) + 0.4 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase);
            // The second factor rises from 0 within a few milliseconds, so each note starts
            // without a click before the exp(−4t) decay.
            const auto decay = std::exp (-4.0 * t) * (1.0 - std::exp (-t * 400.0));
            const auto value = (float) (0.25 * tone * decay) * sectionEnvelope (i, noteLength, sampleRate);
            buffer.setSample (0, start + i, value * gainLeft);
            buffer.setSample (1, start + i, value * gainRight);
        }
    }

    position += melodyLength + gap;

    // Clicks: alternate sides, four per second.
    for (int k = 0; k < 8; ++k)
    {
        const auto start = position + k * seconds (0.25);

        // At 48 kHz each click is a 96-sample linear ramp down from 0.5. k % 2 alternates left and
        // right every 0.25 s.
        for (int i = 0; i < seconds (0.002); ++i)
            buffer.setSample (k % 2, start + i, 0.5f * (1.0f - (float) i / (float) seconds (0.002)));
    }

    return buffer;
}

} // namespace korvane
