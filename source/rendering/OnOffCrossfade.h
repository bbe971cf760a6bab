#pragma once

namespace korvane
{

/** The switch between the binaural render and the unprocessed input: a linear crossfade over fadeSeconds.

    out = render × w + input × (1 − w), where w moves towards 1 (on) or 0 (off) by the samples processed.
    Fully off, the output is the input exactly, sample for sample and without delay; fully on, it is the
    render untouched.

    Threading: prepare and jumpTo while not processing; setOn and process on the audio thread; nothing here
    allocates or locks.
*/
class OnOffCrossfade
{
public:
    /** Sets the fade length for that rate; a crossfade under way goes on from where it is. */
    void prepare (double sampleRate) noexcept;

    /** Moves to the state at once, without a crossfade (for a chain that starts in that state). */
    void jumpTo (bool on) noexcept;

    /** The state to fade to. */
    void setOn (bool on) noexcept { target = on ? 1.0f : 0.0f; }

    /** Crossfades numSamples of each channel: render[c] = render[c] × w + input[c] × (1 − w), in place. */
    void process (const float* const* input, float* const* render, int numChannels, int numSamples) noexcept;

    /** The render's share, 0 to 1. */
    float getPosition() const noexcept { return position; }

    static constexpr double fadeSeconds = 0.05;

private:
    float position = 1.0f;
    float target = 1.0f;
    float increment = 1.0f / 2205.0f;
};

} // namespace korvane
