#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace korvane
{

/** A single-producer single-consumer ring of one channel's samples: the audio thread writes, the analyser's
    timer reads. Holds at most its size minus one samples; what does not fit is dropped.
*/
class ChannelRing
{
public:
    explicit ChannelRing (int size);

    /** Empties the ring and gives it a new size. Not while the audio thread writes. */
    void setSize (int size);

    /** [audio thread] Stores as many of the samples as fit. */
    void write (const float* samples, int numSamples) noexcept;

    /** [reader] Reads up to maxSamples into destination; returns the count read. */
    int read (float* destination, int maxSamples) noexcept;

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getTotalSize() const noexcept { return fifo.getTotalSize(); }

private:
    juce::AudioBuffer<float> buffer;
    juce::AbstractFifo fifo;
};

} // namespace korvane
