#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace korvane
{

/** Waits, as an offline host must, until a freshly loaded plug-in renders steadily: it processes blocks
    (silence, and now and then an impulse probe) while real time passes, so that the plug-in's own message
    thread can build its rendering chain, and returns once three probes in a row gave the same, non-silent
    response. It then flushes the probes' tails with silence, so the next block starts from a clean state.

    Threading: the caller's thread, which must be the one that processes the plug-in.
*/
class PluginSettler
{
public:
    /** The plug-in must be prepared with that rate, block size and channel count. Returns false when it did
        not settle within timeoutMs. The steady response goes to steadyResponse, if given; with unlike, a response
        equal to that one does not count (a change the host asked for, a new layout say, has not reached the
        render yet).
    */
    static bool settle (juce::AudioProcessor& plugin,
                        double sampleRate,
                        int blockSize,
                        int numChannels,
                        int timeoutMs = 10000,
                        std::vector<float>* steadyResponse = nullptr,
                        const std::vector<float>* unlike = nullptr);
};

} // namespace korvane
