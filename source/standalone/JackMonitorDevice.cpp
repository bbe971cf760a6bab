#include "standalone/JackMonitorDevice.h"

namespace korvane
{
namespace
{
constexpr const char* jackTypeName = "JACK";

juce::String portName (const char* prefix, int index)
{
    return prefix + juce::String (index + 1);
}
} // namespace

JackMonitorDevice::JackMonitorDevice (const JackLibrary& jackIn,
                                      const juce::String& clientName,
                                      int numInputPorts,
                                      const juce::String& outputClientNameIn,
                                      const juce::String& inputClientNameIn,
                                      std::function<void()> onServerGoneIn)
    : juce::AudioIODevice (outputClientNameIn.isNotEmpty() ? outputClientNameIn : inputClientNameIn, jackTypeName)
    , jack (jackIn)
    , outputClientName (outputClientNameIn)
    , inputClientName (inputClientNameIn)
    , onServerGone (std::move (onServerGoneIn))
{
    jack_status_t status{};
    client = jack.clientOpen (clientName.toRawUTF8(), JackNoStartServer, &status);

    if (client == nullptr)
    {
        lastError = "No JACK server is running";
        return;
    }

    for (int i = 0; i < numInputPorts; ++i)
        inputPorts.push_back (
            jack.portRegister (client, portName ("in_", i).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    for (int i = 0; i < numOutputPorts; ++i)
        outputPorts.push_back (
            jack.portRegister (client, portName ("out_", i).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    if (std::find (inputPorts.begin(), inputPorts.end(), nullptr) != inputPorts.end()
        || std::find (outputPorts.begin(), outputPorts.end(), nullptr) != outputPorts.end())
        lastError = "JACK refused to register the monitor's ports";

    activeInputIndices.reserve (inputPorts.size());
    activeOutputIndices.reserve (outputPorts.size());
    inputBuffers.resize (inputPorts.size());
    outputBuffers.resize (outputPorts.size());

    jack.setProcessCallback (client, processCallback, this);
    jack.setXrunCallback (client, xrunCallback, this);
    jack.onShutdown (client, shutdownCallback, this);
}

JackMonitorDevice::~JackMonitorDevice()
{
    close();

    // After the server has gone, libjack has already torn the client down.
    if (client != nullptr && ! serverGone.load())
        jack.clientClose (client);
}

juce::StringArray JackMonitorDevice::getOutputChannelNames()
{
    juce::StringArray names;

    for (size_t i = 0; i < outputPorts.size(); ++i)
        names.add (portName ("out_", (int) i));

    return names;
}

juce::StringArray JackMonitorDevice::getInputChannelNames()
{
    juce::StringArray names;

    for (size_t i = 0; i < inputPorts.size(); ++i)
        names.add (portName ("in_", (int) i));

    return names;
}

juce::Array<double> JackMonitorDevice::getAvailableSampleRates()
{
    if (! hasClient())
        return {};

    return { (double) jack.getSampleRate (client) };
}

juce::Array<int> JackMonitorDevice::getAvailableBufferSizes()
{
    if (! hasClient())
        return {};

    return { (int) jack.getBufferSize (client) };
}

int JackMonitorDevice::getDefaultBufferSize()
{
    return getCurrentBufferSizeSamples();
}

juce::StringArray JackMonitorDevice::getPortsOf (const juce::String& otherClient, unsigned long direction) const
{
    juce::StringArray names;

    if (! hasClient() || otherClient.isEmpty())
        return names;

    if (const char** ports = jack.getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, direction))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            if (juce::String (juce::CharPointer_UTF8 (*port)).upToFirstOccurrenceOf (":", false, false) == otherClient)
                names.add (juce::CharPointer_UTF8 (*port));

        jack.free (ports);
    }

    return names;
}

juce::String
    JackMonitorDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int)
{
    close();

    if (! hasClient())
        return lastError = "No JACK server is running";

    lastError.clear();
    activeInputs.clear();
    activeOutputs.clear();
    activeInputIndices.clear();
    activeOutputIndices.clear();

    for (int i = 0; i < (int) inputPorts.size(); ++i)
        if (inputChannels[i])
        {
            activeInputs.setBit (i);
            activeInputIndices.push_back (i);
        }

    for (int i = 0; i < (int) outputPorts.size(); ++i)
        if (outputChannels[i])
        {
            activeOutputs.setBit (i);
            activeOutputIndices.push_back (i);
        }

    xruns = 0;

    if (jack.activate (client) != 0)
        return lastError = "The JACK server refused to activate the monitor's client";

    deviceIsOpen = true;

    // The outputs go to the chosen client's inputs, in order; the inputs come from the chosen client's outputs,
    // or from nothing: free ports wait for a patchbay.
    const auto destinations = getPortsOf (outputClientName, JackPortIsInput);
    for (const auto index : activeOutputIndices)
        if (index < destinations.size())
            jack.connect (client, jack.portName (outputPorts[(size_t) index]), destinations[index].toRawUTF8());

    const auto sources = getPortsOf (inputClientName, JackPortIsOutput);
    for (const auto index : activeInputIndices)
        if (index < sources.size())
            jack.connect (client, sources[index].toRawUTF8(), jack.portName (inputPorts[(size_t) index]));

    return {};
}

void JackMonitorDevice::close()
{
    stop();

    if (deviceIsOpen && hasClient())
        jack.deactivate (client);

    deviceIsOpen = false;
}

bool JackMonitorDevice::isOpen()
{
    return deviceIsOpen && hasClient();
}

void JackMonitorDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! deviceIsOpen || newCallback == callback)
        return;

    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    auto* const oldCallback = callback;

    {
        const juce::ScopedLock lock (callbackLock);
        callback = newCallback;
    }

    if (oldCallback != nullptr)
        oldCallback->audioDeviceStopped();
}

void JackMonitorDevice::stop()
{
    start (nullptr);
}

bool JackMonitorDevice::isPlaying()
{
    return callback != nullptr;
}

juce::String JackMonitorDevice::getLastError()
{
    return lastError;
}

int JackMonitorDevice::getCurrentBufferSizeSamples()
{
    return hasClient() ? (int) jack.getBufferSize (client) : 0;
}

double JackMonitorDevice::getCurrentSampleRate()
{
    return hasClient() ? (double) jack.getSampleRate (client) : 0.0;
}

int JackMonitorDevice::getCurrentBitDepth()
{
    return 32;
}

juce::BigInteger JackMonitorDevice::getActiveOutputChannels() const
{
    return activeOutputs;
}

juce::BigInteger JackMonitorDevice::getActiveInputChannels() const
{
    return activeInputs;
}

int JackMonitorDevice::getLatency (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
{
    int latency = 0;

    if (hasClient())
        for (auto* port : ports)
        {
            jack_latency_range_t range{};
            jack.portGetLatencyRange (port, mode, &range);
            latency = std::max (latency, (int) range.max);
        }

    return latency;
}

int JackMonitorDevice::getOutputLatencyInSamples()
{
    return getLatency (outputPorts, JackPlaybackLatency);
}

int JackMonitorDevice::getInputLatencyInSamples()
{
    return getLatency (inputPorts, JackCaptureLatency);
}

int JackMonitorDevice::getXRunCount() const noexcept
{
    return xruns.load();
}

int JackMonitorDevice::processCallback (jack_nframes_t numFrames, void* self)
{
    static_cast<JackMonitorDevice*> (self)->process (numFrames);
    return 0;
}

int JackMonitorDevice::xrunCallback (void* self)
{
    ++static_cast<JackMonitorDevice*> (self)->xruns;
    return 0;
}

void JackMonitorDevice::shutdownCallback (void* self)
{
    auto& device = *static_cast<JackMonitorDevice*> (self);
    device.serverGone = true;

    if (device.onServerGone != nullptr)
        device.onServerGone();
}

void JackMonitorDevice::process (jack_nframes_t numFrames)
{
    const auto numSamples = (int) numFrames;
    const auto numInputs = (int) activeInputIndices.size();
    const auto numOutputs = (int) activeOutputIndices.size();

    for (int i = 0; i < numInputs; ++i)
        inputBuffers[(size_t) i] = static_cast<const float*> (
            jack.portGetBuffer (inputPorts[(size_t) activeInputIndices[(size_t) i]], numFrames));

    for (int i = 0; i < numOutputs; ++i)
        outputBuffers[(size_t) i] =
            static_cast<float*> (jack.portGetBuffer (outputPorts[(size_t) activeOutputIndices[(size_t) i]], numFrames));

    const juce::ScopedTryLock lock (callbackLock);

    if (lock.isLocked() && callback != nullptr)
    {
        callback->audioDeviceIOCallbackWithContext (inputBuffers.data(),
                                                    numInputs,
                                                    outputBuffers.data(),
                                                    numOutputs,
                                                    numSamples,
                                                    {});
        return;
    }

    for (int i = 0; i < numOutputs; ++i)
        juce::FloatVectorOperations::clear (outputBuffers[(size_t) i], numSamples);
}
} // namespace korvane
