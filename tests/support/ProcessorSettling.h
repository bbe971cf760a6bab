#pragma once

#include "core/PluginProcessor.h"

namespace korvane::test
{

/** Drives an in-process plug-in processor until its rendering chain for the current "Channel Config" is
    built, swapped in and faded in: it processes silent blocks while it runs the message loop (which runs the
    layout poll, the rebuild and the engines' settling), then a further 0.2 s of silence for the fades.

    Threading: the message thread, which here is also the audio thread.
*/
class ProcessorSettling
{
public:
    /** Prepares the processor as a host does: records rate and block size, then calls prepareToPlay. */
    static void prepare (AudioPluginAudioProcessor& processor, double sampleRate, int blockSize);

    /** The processor must be prepared. Returns false when it did not settle within timeoutMs. */
    static bool settle (AudioPluginAudioProcessor& processor, int timeoutMs = 10000);

    /** True when the chain for the current "Channel Config" is running. */
    static bool isRunningCurrentLayout (AudioPluginAudioProcessor& processor);

    /** Processes silent blocks of the prepared size for that many seconds of audio. */
    static void processSilence (AudioPluginAudioProcessor& processor, double seconds);
};

} // namespace korvane::test
