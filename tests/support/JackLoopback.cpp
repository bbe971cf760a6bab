#include "support/JackLoopback.h"

#include <jack/jack.h>

#include <algorithm>

namespace korvane::test
{
JackLoopback::JackLoopback (const char* clientName)
{
    jack_status_t status{};
    client = jack_client_open (clientName, JackNoStartServer, &status);
}

JackLoopback::~JackLoopback()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

double JackLoopback::getSampleRate() const
{
    return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0;
}

int JackLoopback::getBufferSize() const
{
    return client != nullptr ? (int) jack_get_buffer_size (client) : 0;
}

bool JackLoopback::waitForPorts (const juce::StringArray& portNames, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        const auto allThere = std::all_of (portNames.begin(),
                                           portNames.end(),
                                           [this] (const juce::String& name)
                                           { return jack_port_by_name (client, name.toRawUTF8()) != nullptr; });

        if (allThere)
            return true;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (50);
    }
}

juce::StringArray JackLoopback::getConnections (const juce::String& portName) const
{
    juce::StringArray connections;

    if (auto* port = jack_port_by_name (client, portName.toRawUTF8()))
        if (const char** connected = jack_port_get_all_connections (client, port))
        {
            for (auto** other = connected; *other != nullptr; ++other)
                connections.add (*other);
            jack_free (connected);
        }

    return connections;
}

juce::StringArray JackLoopback::getPortsOf (const juce::String& clientName) const
{
    juce::StringArray names;

    if (const char** ports = jack_get_ports (client, nullptr, nullptr, 0))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            if (juce::String (*port).startsWith (clientName + ":"))
                names.add (*port);
        jack_free (ports);
    }

    return names;
}

juce::AudioBuffer<float> JackLoopback::playAndRecord (const juce::AudioBuffer<float>& signal,
                                                      const juce::StringArray& targetInputs,
                                                      const juce::StringArray& sourceOutputs,
                                                      int prerollSamples,
                                                      int length,
                                                      int timeoutMs)
{
    if (client == nullptr)
        return {};

    playing.setSize (signal.getNumChannels(), length);
    playing.clear();
    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        playing.copyFrom (channel,
                          prerollSamples,
                          signal,
                          channel,
                          0,
                          std::min (signal.getNumSamples(), length - prerollSamples));

    recording.setSize (sourceOutputs.size(), length);
    recording.clear();
    position = 0;

    for (int channel = 0; channel < targetInputs.size(); ++channel)
        outputs.push_back (jack_port_register (client,
                                               ("out_" + juce::String (channel + 1)).toRawUTF8(),
                                               JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsOutput,
                                               0));

    for (int channel = 0; channel < sourceOutputs.size(); ++channel)
        inputs.push_back (jack_port_register (client,
                                              ("in_" + juce::String (channel + 1)).toRawUTF8(),
                                              JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsInput,
                                              0));

    jack_set_process_callback (client, process, this);

    if (jack_activate (client) != 0)
        return {};

    for (int channel = 0; channel < targetInputs.size(); ++channel)
    {
        const auto target = targetInputs[channel].toStdString();

        // Nothing but this signal feeds the input (the server's own capture ports are connected by default).
        if (auto* port = jack_port_by_name (client, target.c_str()))
            if (const char** feeding = jack_port_get_all_connections (client, port))
            {
                for (auto** source = feeding; *source != nullptr; ++source)
                    jack_disconnect (client, *source, target.c_str());
                jack_free (feeding);
            }

        jack_connect (client, jack_port_name (outputs[(size_t) channel]), target.c_str());
    }

    for (int channel = 0; channel < sourceOutputs.size(); ++channel)
        jack_connect (client, sourceOutputs[channel].toRawUTF8(), jack_port_name (inputs[(size_t) channel]));

    // The routing takes effect from one cycle to the next: the run starts once everything is connected.
    running = true;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (position.load() < length)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return {};

        juce::Thread::sleep (20);
    }

    running = false;
    return recording;
}

int JackLoopback::process (unsigned int numFrames, void* selfPointer)
{
    auto& self = *static_cast<JackLoopback*> (selfPointer);
    const auto frames = (int) numFrames;
    const auto start = self.running.load() ? self.position.load() : self.playing.getNumSamples();
    const auto count = std::max (0, std::min (frames, self.playing.getNumSamples() - start));

    for (size_t channel = 0; channel < self.outputs.size(); ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (self.outputs[channel], numFrames));
        std::fill (out, out + frames, 0.0f);
        if (count > 0)
            std::copy_n (self.playing.getReadPointer ((int) channel, start), count, out);
    }

    for (size_t channel = 0; channel < self.inputs.size(); ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (self.inputs[channel], numFrames));
        if (count > 0)
            std::copy_n (in, count, self.recording.getWritePointer ((int) channel, start));
    }

    if (count > 0)
        self.position = start + count;

    return 0;
}
} // namespace korvane::test
