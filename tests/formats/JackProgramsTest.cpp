// The programs that play through JACK, run as a user runs them against a JACK server of the test's own (the dummy
// driver, no sound card), fed by another JACK client and compared with tarn-render's output for the same signal:
// the standalone headphone monitor (with a home folder of its own; stopped with SIGTERM) and the LV2 bundles in
// jalv, a JACK host for LV2 plug-ins. The test executable runs under xvfb-run, which the monitor's window needs.

#include "support/ChildProgram.h"
#include "support/JackLoopback.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <csignal>

namespace korvane::test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int period = 256;
constexpr int numInputs = 6;

class JackPrograms : public ::testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("tarn-standalone-test");
    juce::File home = folder.getChildFile ("home");
    juce::File settings = home.getChildFile (".config/Tarn Processor.settings");
    std::string server = "tarn-test-" + std::to_string (::getpid());

    void SetUp() override
    {
        home.createDirectory();
        // ALSA without any device (an empty configuration), so that only JACK, or nothing, is there.
        folder.getChildFile ("asound.conf").replaceWithText ({});
        ::setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::map<std::string, std::string> environment() const
    {
        return { { "HOME", home.getFullPathName().toStdString() },
                 { "ALSA_CONFIG_PATH", folder.getChildFile ("asound.conf").getFullPathName().toStdString() },
                 { "JACK_DEFAULT_SERVER", server },
                 { "JACK_NO_AUDIO_RESERVATION", "1" } };
    }

    std::unique_ptr<ChildProgram> startJackServer (int numCaptureChannels = numInputs) const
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

    std::unique_ptr<ChildProgram> startMonitor() const
    {
        return std::make_unique<ChildProgram> (juce::StringArray{ TARN_STANDALONE_EXECUTABLE }, environment(), folder);
    }
};

using StandaloneMonitor = JackPrograms;
using Lv2Bundle = JackPrograms;

/** Channels of different noise, -12 dBFS peak: every loudspeaker gets its own signal. */
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (42);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (channel, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    return signal;
}

/** The largest difference between the recording from offset on and the reference, relative to its peak. */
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

/** How much later than preroll the reference starts in the recording (within eight periods), where it matches
    best, and how well it matches there (relativeDifference).
*/
std::pair<int, float>
    findLatency (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& reference, int preroll)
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
} // namespace

/** A client of the test's JACK server, once the server answers (it takes a moment to start). */
std::unique_ptr<JackLoopback> connectToServer()
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (auto client = std::make_unique<JackLoopback> ("tarn-test-player"); client->isOpen())
            return client;

        juce::Thread::sleep (100);
    }

    return nullptr;
}

TEST_F (StandaloneMonitor, RendersWhatJackSendsItAsTarnRenderDoesAndKeepsItsSettings)
{
    auto jack = startJackServer();
    auto player = connectToServer();
    ASSERT_NE (player, nullptr) << "jackd did not start: " << jack->getErrors();
    ASSERT_EQ (player->getSampleRate(), sampleRate);

    auto monitor = startMonitor();

    // The server's six capture channels make the monitor's bus a 5.1 one: it opens six inputs and picks "5.1ch".
    juce::StringArray monitorInputs, monitorOutputs{ "Tarn Processor:out_1", "Tarn Processor:out_2" };
    for (int channel = 1; channel <= numInputs; ++channel)
        monitorInputs.add ("Tarn Processor:in_" + juce::String (channel));

    ASSERT_TRUE (player->waitForPorts (monitorInputs, 30000) && player->waitForPorts (monitorOutputs, 1000))
        << "the monitor registered no JACK ports\n"
        << monitor->getOutput() << monitor->getErrors();
    EXPECT_TRUE (monitor->waitForText ("playing through JACK", 5000)) << monitor->getOutput();

    // A second of silence first, while the monitor settles on its layout.
    const auto signal = makeSignal (numInputs, (int) sampleRate / 2);
    const auto preroll = (int) sampleRate;
    const auto recording =
        player->playAndRecord (signal, monitorInputs, monitorOutputs, preroll, 2 * (int) sampleRate, 30000);
    ASSERT_EQ (recording.getNumSamples(), 2 * (int) sampleRate) << "the JACK run did not finish";

    // tarn-render renders the same six channels, as a 5.1 file, through the full edition's VST3 bundle.
    const auto input = folder.getChildFile ("five-one.wav"), rendered = folder.getChildFile ("rendered.wav");
    ASSERT_TRUE (writeWav (input, signal, sampleRate, juce::AudioChannelSet::create5point1()));
    const auto [exitCode, errors] =
        runTarnRender ({ input.getFullPathName(), rendered.getFullPathName(), "--layout", "5.1ch" }, folder);
    ASSERT_EQ (exitCode, 0) << errors;
    double renderedRate = 0.0;
    const auto reference = readWav (rendered, renderedRate);
    ASSERT_EQ (reference.getNumChannels(), 2);

    // The monitor's output is the same samples, later by JACK's latency (a few periods).
    const auto [latency, difference] = findLatency (recording, reference, preroll);
    EXPECT_LT (difference, 1.0e-5f) << "best match " << latency << " samples late";
    RecordProperty ("JackLatencySamples", latency);

    // Stopped like a service or a terminal stops it, it quits cleanly and keeps its settings: its input unmuted
    // and the processor's state.
    EXPECT_EQ (monitor->stop (SIGTERM, 10000), std::optional<int> (0)) << monitor->getErrors();
    {
        juce::PropertiesFile saved (settings, {});
        EXPECT_FALSE (saved.getBoolValue ("shouldMuteInput", true));
        EXPECT_TRUE (saved.containsKey ("filterState"));

        // As if two of the six inputs had been chosen under Options last time.
        juce::XmlElement chosen ("DEVICESETUP");
        chosen.setAttribute ("deviceType", "JACK");
        chosen.setAttribute ("audioInputDeviceName", "system");
        chosen.setAttribute ("audioOutputDeviceName", "system");
        chosen.setAttribute ("audioDeviceInChans", "11");
        saved.setValue ("audioSetup", &chosen);
        ASSERT_TRUE (saved.saveIfNeeded());
    }

    // Started again, it opens the device as chosen, and still has the choice when it quits.
    auto again = startMonitor();
    EXPECT_TRUE (again->waitForText ("playing through JACK device \"system\", 2 inputs", 30000))
        << again->getOutput() << again->getErrors();
    EXPECT_EQ (again->stop (SIGTERM, 10000), std::optional<int> (0));
    juce::PropertiesFile saved (settings, {});
    const auto audioSetup = saved.getXmlValue ("audioSetup");
    ASSERT_NE (audioSetup, nullptr) << settings.loadFileAsString();
    EXPECT_EQ (audioSetup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (audioSetup->getStringAttribute ("audioDeviceInChans"), "11");
}

TEST_F (StandaloneMonitor, StartsWithoutAnAudioDeviceAndSaysSo)
{
    // No JACK server under this name, and ALSA without devices: like a machine without a sound card.
    auto monitor = startMonitor();

    EXPECT_TRUE (monitor->waitForText ("No audio device could be opened", 30000))
        << monitor->getOutput() << monitor->getErrors();
    juce::Thread::sleep (1000);
    EXPECT_TRUE (monitor->isRunning()) << "it ended: " << monitor->getErrors();
    EXPECT_EQ (monitor->stop (SIGTERM, 10000), std::optional<int> (0)) << monitor->getErrors();
}
// Each edition's LV2 bundle, in a host that is not JUCE's, renders a stereo signal as tarn-render renders it
// through the same edition's VST3 bundle.
TEST_F (Lv2Bundle, RendersInJalvAsTarnRenderDoesThroughTheVst3Bundle)
{
    // A VST3 bundle is the folder three levels above its shared object; LV2_PATH is the folder of the LV2 bundle.
    struct Edition
    {
        const char* uri;
        juce::File lv2Binary;
        juce::File vst3Binary;
    };
    const Edition editions[] = {
        { "https://korvane.example.com/plugins/tarn-processor-lite",
          juce::File (TARN_LITE_LV2_BINARY),
          juce::File (TARN_LITE_VST3_BINARY) },
        { "https://korvane.example.com/plugins/tarn-processor",
          juce::File (TARN_FULL_LV2_BINARY),
          juce::File (TARN_FULL_VST3_BINARY) },
    };

    auto jack = startJackServer (2);
    auto player = connectToServer();
    ASSERT_NE (player, nullptr) << "jackd did not start: " << jack->getErrors();

    const auto signal = makeSignal (2, (int) sampleRate / 2);
    const auto input = folder.getChildFile ("stereo.wav");
    ASSERT_TRUE (writeWav (input, signal, sampleRate));

    for (const auto& edition : editions)
    {
        SCOPED_TRACE (edition.uri);

        auto environmentWithBundle = environment();
        environmentWithBundle["LV2_PATH"] =
            edition.lv2Binary.getParentDirectory().getParentDirectory().getFullPathName().toStdString();
        ChildProgram jalv ({ "jalv", "-x", "-n", "tarn-lv2", edition.uri }, environmentWithBundle, folder);

        const juce::StringArray pluginInputs{ "tarn-lv2:audio_in_1", "tarn-lv2:audio_in_2" };
        const juce::StringArray pluginOutputs{ "tarn-lv2:audio_out_1", "tarn-lv2:audio_out_2" };
        ASSERT_TRUE (player->waitForPorts (pluginInputs, 30000) && player->waitForPorts (pluginOutputs, 1000))
            << "jalv registered no ports\n"
            << jalv.getOutput() << jalv.getErrors();

        // A second of silence first, while the plug-in settles (a busy machine makes that slow).
        const auto preroll = (int) sampleRate;
        const auto recording =
            player->playAndRecord (signal, pluginInputs, pluginOutputs, preroll, 2 * (int) sampleRate, 30000);
        ASSERT_EQ (recording.getNumSamples(), 2 * (int) sampleRate) << "the JACK run did not finish";
        player = nullptr; // a new client for the next edition, with ports of its own
        player = connectToServer();

        const auto rendered = folder.getChildFile ("rendered.wav");
        const auto [exitCode, errors] = runTarnRender (
            { input.getFullPathName(),
              rendered.getFullPathName(),
              "--plugin",
              edition.vst3Binary.getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName() },
            folder);
        ASSERT_EQ (exitCode, 0) << errors;
        double renderedRate = 0.0;
        const auto reference = readWav (rendered, renderedRate);
        ASSERT_EQ (reference.getNumChannels(), 2);

        const auto [latency, difference] = findLatency (recording, reference, preroll);
        EXPECT_LT (difference, 1.0e-5f) << "best match " << latency << " samples late";
        EXPECT_EQ (jalv.stop (SIGTERM, 10000).has_value(), true);
    }
}
} // namespace korvane::test
