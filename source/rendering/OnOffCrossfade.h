#pragma once

namespace korvane
{

/** The switch between the binaural render and the unprocessed input: a linear crossfade over fadeSeconds.

    out = render × w + input × (1 − w), where w moves by one step a sample towards 1 (on) or 0 (off), in
    fadeLength steps. Fully off, the output is the input exactly, sample for sample and without delay; fully
    on, it is the render untouched.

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
    void setOn (bool on) noexcept { targetOn = on; }

    /** Crossfades numSamples of each channel: render[c] = render[c] × w + input[c] × (1 − w), in place. */
    void process (const float* const* input, float* const* render, int numChannels, int numSamples) noexcept;

    /** The render's share, 0 to 1. */
    float getPosition() const noexcept { return (float) step / (float) fadeLength; }

    static constexpr double fadeSeconds = 0.05;

private:
    int fadeLength = 2205; // fadeSeconds at 44.1 kHz until prepared
    int step = 2205; // 0 (off) to fadeLength (on)
    bool targetOn = true;
};

} // namespace korvane
