#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace korvane::test
{
/**
    A JACK client that routes a signal through another client, as a media player routed through the standalone
    monitor would: its outputs feed the other client's inputs (replacing whatever else fed them), the other
    client's outputs feed its inputs, and it records what comes back.
*/
class JackLoopback
{
public:
    /** Connects to the running server (JACK_DEFAULT_SERVER names it); isOpen() says whether that worked. */
    explicit JackLoopback (const char* clientName);
    ~JackLoopback();

    bool isOpen() const noexcept { return client != nullptr; }
    double getSampleRate() const;
    int getBufferSize() const;

    /** Waits until every named port exists. */
    bool waitForPorts (const juce::StringArray& portNames, int timeoutMs) const;

    /** The ports connected to the named one (empty for a port that does not exist). */
    juce::StringArray getConnections (const juce::String& portName) const;

    /** Every port of that client's, of either direction, in the server's order. */
    juce::StringArray getPortsOf (const juce::String& clientName) const;

    /** Plays signal (channel k into targetInputs[k]) after prerollSamples of silence and records the
        sourceOutputs for length samples from the same moment. Empty when the run did not finish in time.
    */
    juce::AudioBuffer<float> playAndRecord (const juce::AudioBuffer<float>& signal,
                                            const juce::StringArray& targetInputs,
                                            const juce::StringArray& sourceOutputs,
                                            int prerollSamples,
                                            int length,
                                            int timeoutMs);

private:
    static int process (unsigned int numFrames, void* self);

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> outputs, inputs;
    juce::AudioBuffer<float> playing, recording;
    std::atomic<int> position{ 0 };
    std::atomic<bool> running{ false };
};
} // namespace korvane::test
