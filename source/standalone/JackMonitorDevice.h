#pragma once

#include "standalone/JackLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <vector>

namespace korvane
{
/**
    The standalone monitor's JACK client: a fixed set of input ports in_1 ... in_N and output ports out_1, out_2,
    registered whatever the server's sound card has, so that any program's outputs (a DAW's 7.1.4 bus, a player)
    can be patched into it with any patchbay.

    Unlike JUCE's own JACK device, whose inputs are as many as the chosen input client has outputs and which hands
    its callback only the ports that happen to be connected, this device hands its callback every active port,
    connected or not, in port order: in_k is always channel k of the processor's bus (among the active ones, which
    the audio settings choose; all by default).

    When it opens, it connects out_k to the k-th input port of the output client ("system" by default) and, when
    an input client is chosen, that client's k-th output port to in_k; with the input "device" named
    freeInputsName it connects no input, and the ports wait for a patchbay.

    Threading: constructed, opened, started, stopped and closed on the message thread. JACK's process thread
    runs the callback; it takes the callback lock with a try-lock only (a start or stop under way makes that one
    cycle silent). JACK's shutdown notice may come on any thread; it only marks the client gone and calls
    onServerGone, which must be safe to call from any thread.
*/
class JackMonitorDevice final : public juce::AudioIODevice
{
public:
    /** The input "device" that connects nothing to the inputs. */
    static constexpr const char* freeInputsName = "Patchbay (free inputs)";

    /** The output "device" that connects nothing to the outputs. */
    static constexpr const char* freeOutputsName = "Patchbay (free outputs)";

    static constexpr int numOutputPorts = 2;

    JackMonitorDevice (const JackLibrary& jack,
                       const juce::String& clientName,
                       int numInputPorts,
                       const juce::String& outputClientName,
                       const juce::String& inputClientName,
                       std::function<void()> onServerGone);
    ~JackMonitorDevice() override;

    /** Whether the client is connected to a server (the constructor's open may have failed). */
    bool hasClient() const noexcept { return client != nullptr && ! serverGone.load(); }

    const juce::String& getOutputClientName() const noexcept { return outputClientName; }
    const juce::String& getInputClientName() const noexcept { return inputClientName; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels,
                       const juce::BigInteger& outputChannels,
                       double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    static int processCallback (jack_nframes_t numFrames, void* self);
    static int xrunCallback (void* self);
    static void shutdownCallback (void* self);

    void process (jack_nframes_t numFrames);

    /** The ports of another client, of the given direction (JackPortIsInput or JackPortIsOutput), in the
        server's order. */
    juce::StringArray getPortsOf (const juce::String& otherClient, unsigned long direction) const;

    int getLatency (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const;

    const JackLibrary& jack;
    const juce::String outputClientName, inputClientName;
    const std::function<void()> onServerGone;

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> inputPorts, outputPorts;
    juce::BigInteger activeInputs, activeOutputs;

    // What the process thread uses, sized when the ports are registered.
    std::vector<int> activeInputIndices, activeOutputIndices;
    std::vector<const float*> inputBuffers;
    std::vector<float*> outputBuffers;

    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool deviceIsOpen = false;
    std::atomic<bool> serverGone{ false };
    std::atomic<int> xruns{ 0 };
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackMonitorDevice)
};
} // namespace korvane
