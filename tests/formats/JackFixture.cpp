#include "formats/JackFixture.h"

#include <limits>

namespace korvane::test
{
void JackFixture::SetUp()
{
    home.createDirectory();
    // ALSA without any device (an empty configuration), so that only JACK, or nothing, is there.
    folder.getChildFile ("asound.conf").replaceWithText ({});
    ::setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
}

void JackFixture::TearDown()
{
    folder.deleteRecursively();
}

std::map<std::string, std::string> JackFixture::environment() const
{
    return { { "HOME", home.getFullPathName().toStdString() },
             { "ALSA_CONFIG_PATH", folder.getChildFile ("asound.conf").getFullPathName().toStdString() },
             { "JACK_DEFAULT_SERVER", server },
             { "JACK_NO_AUDIO_RESERVATION", "1" } };
}

std::unique_ptr<ChildProgram> JackFixture::startJackServer (int numCaptureChannels) const
{
    // Synchronous, with a long client timeout: the server waits for every client in each cycle, so a busy
    // machine makes the cycles late rather than dropping audio.
    return std::make_unique<ChildProgram> (juce::StringArray{ "jackd",
                                                              "--no-realtime",
                                                              "--sync",
                                                              "--timeout",
                                                              "10000",
                                                              "--name",
                                                              server,
                                                              "-d",
                                                              "dummy",
                                                              "-r",
                                                              juce::String ((int) sampleRate),
                                                              "-p",
                                                              juce::String (period),
                                                              "-C",
                                                              juce::String (numCaptureChannels),
                                                              "-P",
                                                              "2" },
                                           environment(),
                                           folder);
}

std::unique_ptr<JackLoopback> JackFixture::connectToServer (const char* clientName)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (auto client = std::make_unique<JackLoopback> (clientName); client->isOpen())
            return client;

        juce::Thread::sleep (100);
    }

    return nullptr;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (42);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (channel, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    return signal;
}

namespace
{
float relativeDifference (const juce::AudioBuffer<float>& recording,
                          const juce::AudioBuffer<float>& reference,
                          int offset)
{
    float difference = 0.0f, peak = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const auto expected = reference.getSample (channel, i);
            peak = std::max (peak, std::abs (expected));
            difference = std::max (difference, std::abs (recording.getSample (channel, offset + i) - expected));
        }

    return difference / peak;
}
} // namespace

std::pair<int, float> findLatency (const juce::AudioBuffer<float>& recording,
                                   const juce::AudioBuffer<float>& reference,
                                   int preroll,
                                   int period)
{
    auto bestOffset = preroll;
    auto bestDifference = std::numeric_limits<float>::max();

    for (int offset = preroll;
         offset + reference.getNumSamples() <= recording.getNumSamples() && offset <= preroll + 8 * period;
         ++offset)
    {
        if (const auto difference = relativeDifference (recording, reference, offset); difference < bestDifference)
        {
            bestDifference = difference;
            bestOffset = offset;
        }
    }

    return { bestOffset - preroll, bestDifference };
}

std::pair<int, juce::String> runTarnRender (const juce::StringArray& arguments, const juce::File& folder)
{
    juce::StringArray command{ TARN_RENDER_EXECUTABLE };
    command.addArray (arguments);
    ChildProgram render (command, {}, folder);
    return { render.waitForExit (60000).value_or (-1), render.getErrors() };
}
} // namespace korvane::test
