// The standalone headphone monitor, run as a user runs it (a home folder of its own, stopped with SIGTERM) against
// a JACK server of the test's own with the dummy driver, fed by another JACK client and compared with tarn-render's
// output for the same signal. The test executable runs under xvfb-run, which the monitor's window needs.

#include "formats/JackFixture.h"
#include "support/LoopbackSender.h"
#include "support/OscWriter.h"
#include "support/WavFiles.h"

#include "core/ApvtsManager.h"
#include "core/PluginProcessor.h"
#include "services/ParameterIds.h"

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <thread>

namespace korvane::test
{
namespace
{
constexpr int numMonitorInputs = 24;
constexpr const char* layout714 = "7.1.4ch (Tp 30\xc2\xb0)";

juce::StringArray monitorPorts (const char* prefix, int count)
{
    juce::StringArray ports;
    for (int i = 1; i <= count; ++i)
        ports.add ("Tarn Processor:" + juce::String (prefix) + juce::String (i));
    return ports;
}

/** A UDP port of the loopback address that nothing uses now (0 if none could be had). */
int findFreeUdpPort()
{
    const int handle = ::socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t size = sizeof (address);
    const bool found = ::bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
        && ::getsockname (handle, reinterpret_cast<sockaddr*> (&address), &size) == 0;
    ::close (handle);
    return found ? (int) ntohs (address.sin_port) : 0;
}

/** The full edition's state, as the monitor saves it, with that layout chosen (and, with a port, the head tracker
    receiving on it). */
juce::String stateWithLayout (const char* layoutName, int trackerPort = 0)
{
    AudioPluginAudioProcessor processor (Edition::full(), juce::AudioChannelSet::discreteChannels (numMonitorInputs));

    if (trackerPort > 0)
    {
        auto tracker = processor.getHeadTracker()->getSettings();
        tracker.enabled = true;
        tracker.port = trackerPort;

        // As the editor's head tracking panel keeps them.
        if (! processor.getHeadTracker()->setSettings (tracker))
            return {};

        HeadTracker::writeSettings (tracker, processor.getConfigState());
    }
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
        processor.getApvtsManager().getValueTreeState().getParameter (ParameterIds::channelConfig));
    const auto index = choice != nullptr ? choice->choices.indexOf (juce::CharPointer_UTF8 (layoutName)) : -1;

    if (index < 0)
        return {};

    *choice = index;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state.toBase64Encoding();
}

class StandaloneMonitor : public JackFixture
{
protected:
    juce::File settingsFile = home.getChildFile (".config/Tarn Processor.settings");

    std::unique_ptr<ChildProgram> startMonitor() const
    {
        return std::make_unique<ChildProgram> (juce::StringArray{ TARN_STANDALONE_EXECUTABLE }, environment(), folder);
    }

    /** Settings as if the user had made these choices last time (an empty state or setup is left out). */
    bool saveSettings (const juce::String& state, const juce::XmlElement* audioSetup) const
    {
        settingsFile.getParentDirectory().createDirectory();
        juce::PropertiesFile saved (settingsFile, {});
        if (state.isNotEmpty())
            saved.setValue ("filterState", state);
        if (audioSetup != nullptr)
            saved.setValue ("audioSetup", audioSetup);
        return saved.saveIfNeeded();
    }

    /** Plays the signal into the monitor's first inputs after a second of silence (while it settles) and
        compares its output with tarn-render's for a file of that channel set whose channel k is the signal's
        channel fileOrder[k] (a WAVE file's order of the loudspeakers). */
    void expectRendersAsTarnRender (JackLoopback& player,
                                    const juce::AudioBuffer<float>& signal,
                                    const juce::AudioChannelSet& fileChannels,
                                    const std::vector<int>& fileOrder,
                                    const char* layoutName)
    {
        const auto reference = renderWithTarnRender (signal, fileChannels, fileOrder, layoutName);
        ASSERT_EQ (reference.getNumChannels(), 2);
        const auto recording = playThroughMonitor (player, signal);
        ASSERT_EQ (recording.getNumSamples(), 2 * (int) sampleRate) << "the JACK run did not finish";

        // The monitor's output is the same samples, later by JACK's latency (a few periods).
        const auto [latency, difference] = findLatency (recording, reference, preroll, period);
        EXPECT_LT (difference, 1.0e-5f) << "best match " << latency << " samples late";
        RecordProperty ("JackLatencySamples", latency);
    }

    static constexpr int preroll = (int) sampleRate;

    /** The signal played into the monitor's first inputs after a second of silence (while it settles), and the
        monitor's two outputs recorded meanwhile (two seconds; none if the JACK run did not finish). */
    static juce::AudioBuffer<float> playThroughMonitor (JackLoopback& player, const juce::AudioBuffer<float>& signal)
    {
        return player.playAndRecord (signal,
                                     monitorPorts ("in_", signal.getNumChannels()),
                                     monitorPorts ("out_", 2),
                                     preroll,
                                     2 * (int) sampleRate,
                                     30000);
    }

    /** tarn-render's output for a file of that channel set whose channel k is the signal's channel fileOrder[k] (a
        WAVE file's order of the loudspeakers), with that layout and any further options; no channels on failure. */
    juce::AudioBuffer<float> renderWithTarnRender (const juce::AudioBuffer<float>& signal,
                                                   const juce::AudioChannelSet& fileChannels,
                                                   const std::vector<int>& fileOrder,
                                                   const char* layoutName,
                                                   const juce::StringArray& options = {}) const
    {
        juce::AudioBuffer<float> file (signal.getNumChannels(), signal.getNumSamples());
        for (int channel = 0; channel < file.getNumChannels(); ++channel)
            file.copyFrom (channel, 0, signal, fileOrder[(size_t) channel], 0, signal.getNumSamples());

        const auto input = folder.getChildFile ("signal.wav"), rendered = folder.getChildFile ("rendered.wav");
        EXPECT_TRUE (writeWav (input, file, sampleRate, fileChannels));
        juce::StringArray arguments{ input.getFullPathName(),
                                     rendered.getFullPathName(),
                                     "--layout",
                                     juce::CharPointer_UTF8 (layoutName) };
        arguments.addArray (options);
        const auto [exitCode, errors] = runTarnRender (arguments, folder);
        EXPECT_EQ (exitCode, 0) << errors;
        double renderedRate = 0.0;
        return exitCode == 0 ? readWav (rendered, renderedRate) : juce::AudioBuffer<float>();
    }
};
} // namespace

TEST_F (StandaloneMonitor, OffersTwentyFourFreeInputsOnATwoChannelCardAndRendersA714BusAsTarnRenderDoes)
{
    // A sound card with two inputs; the user chose 7.1.4 last time and nothing else.
    auto jack = startJackServer (2);
    auto player = connectToServer();
    ASSERT_NE (player, nullptr) << "jackd did not start: " << jack->getErrors();
    ASSERT_EQ (player->getSampleRate(), sampleRate);
    const auto state = stateWithLayout (layout714);
    ASSERT_TRUE (state.isNotEmpty());
    ASSERT_TRUE (saveSettings (state, nullptr));

    auto monitor = startMonitor();
    const auto inputs = monitorPorts ("in_", numMonitorInputs);
    ASSERT_TRUE (player->waitForPorts (inputs, 30000) && player->waitForPorts (monitorPorts ("out_", 2), 1000))
        << "the monitor registered its ports: " << player->getPortsOf ("Tarn Processor").joinIntoString (" ") << "\n"
        << monitor->getOutput() << monitor->getErrors();
    EXPECT_TRUE (monitor->waitForText ("playing through JACK device \"system\", 24 inputs, 2 outputs", 5000))
        << monitor->getOutput();

    // Its inputs wait for a patchbay; its outputs play on the sound card.
    EXPECT_EQ (player->getPortsOf ("Tarn Processor").size(), numMonitorInputs + 2);
    for (const auto& input : inputs)
        EXPECT_TRUE (player->getConnections (input).isEmpty()) << input << " is connected";
    EXPECT_EQ (player->getConnections ("Tarn Processor:out_1"), juce::StringArray ("system:playback_1"));
    EXPECT_EQ (player->getConnections ("Tarn Processor:out_2"), juce::StringArray ("system:playback_2"));

    // Another program's 7.1.4 bus (L, R, C, LFE, side, rear and top pairs), patched into in_1 ... in_12, is heard
    // as tarn-render renders a 7.1.4 WAVE file of the same loudspeaker feeds (whose rear pair comes before the
    // side pair).
    using X = juce::AudioChannelSet;
    const auto waveChannels = X::channelSetWithChannels ({ X::left,
                                                           X::right,
                                                           X::centre,
                                                           X::LFE,
                                                           X::leftSurround,
                                                           X::rightSurround,
                                                           X::leftSurroundSide,
                                                           X::rightSurroundSide,
                                                           X::topFrontLeft,
                                                           X::topFrontRight,
                                                           X::topRearLeft,
                                                           X::topRearRight });
    expectRendersAsTarnRender (*player,
                               makeNoise (12, (int) sampleRate / 2),
                               waveChannels,
                               { 0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11 },
                               layout714);

    // Stopped like a service or a terminal stops it, it quits cleanly and keeps the layout.
    EXPECT_EQ (monitor->stop (SIGTERM, 10000), std::optional<int> (0)) << monitor->getErrors();
    juce::PropertiesFile saved (settingsFile, {});
    EXPECT_TRUE (saved.containsKey ("filterState"));
}

// A head tracker on the same computer sends the head's orientation to the port the user chose last time: the
// monitor turns the room as tarn-render renders it for that orientation.
TEST_F (StandaloneMonitor, ATrackerOnTheLoopbackAddressTurnsTheRoom)
{
    auto jack = startJackServer (2);
    auto player = connectToServer();
    ASSERT_NE (player, nullptr) << "jackd did not start: " << jack->getErrors();
    const auto port = findFreeUdpPort();
    ASSERT_GT (port, 0);
    const auto state = stateWithLayout ("5.1ch", port);
    ASSERT_TRUE (state.isNotEmpty());
    ASSERT_TRUE (saveSettings (state, nullptr));

    auto monitor = startMonitor();
    ASSERT_TRUE (player->waitForPorts (monitorPorts ("in_", numMonitorInputs), 30000)
                 && player->waitForPorts (monitorPorts ("out_", 2), 1000))
        << monitor->getOutput() << monitor->getErrors();

    const auto signal = makeNoise (6, (int) sampleRate / 2);
    const auto fileChannels = juce::AudioChannelSet::create5point1();
    const std::vector<int> order{ 0, 1, 2, 3, 4, 5 };
    const auto straight = renderWithTarnRender (signal, fileChannels, order, "5.1ch");
    const auto turned = renderWithTarnRender (signal, fileChannels, order, "5.1ch", { "--yaw", "40" });
    ASSERT_EQ (turned.getNumChannels(), 2);
    ASSERT_EQ (straight.getNumChannels(), 2);
    ASSERT_GT (findLatency (straight, turned, 0, period).second, 0.05f) << "turning changes the render";

    // Turned 40 degrees to the left. The monitor's first turn loads the head-related set and prepares the layout (a
    // second or so, several under a sanitizer), so the take is repeated until the room has turned.
    const LoopbackSender tracker;
    std::pair<int, float> match{ 0, 1.0f };

    for (int attempt = 0; attempt < 10 && match.second >= 1.0e-5f; ++attempt)
    {
        ASSERT_TRUE (tracker.send (port, OscWriter::message ("/ypr", { 40.0f, 0.0f, 0.0f })));
        const auto client = connectToServer (("tarn-test-take-" + std::to_string (attempt)).c_str()); // one take each
        ASSERT_NE (client, nullptr);
        const auto recording = playThroughMonitor (*client, signal);
        ASSERT_EQ (recording.getNumSamples(), 2 * (int) sampleRate) << "the JACK run did not finish";
        match = findLatency (recording, turned, preroll, period);
    }

    EXPECT_LT (match.second, 1.0e-5f) << "best match with the turned render " << match.first << " samples late";
    EXPECT_EQ (monitor->stop (SIGTERM, 10000), std::optional<int> (0)) << monitor->getErrors();
}

TEST_F (StandaloneMonitor, TakesTheInputsAndTheSourceTheUserChose)
{
    // Last time the user made six inputs active and chose the sound card's capture ports as their source.
    auto jack = startJackServer (6);
    auto player = connectToServer();
    ASSERT_NE (player, nullptr) << "jackd did not start: " << jack->getErrors();

    juce::XmlElement chosen ("DEVICESETUP");
    chosen.setAttribute ("deviceType", "JACK");
    chosen.setAttribute ("audioOutputDeviceName", "system");
    chosen.setAttribute ("audioInputDeviceName", "system");
    chosen.setAttribute ("audioDeviceInChans", "111111");
    ASSERT_TRUE (saveSettings ({}, &chosen));

    auto monitor = startMonitor();
    EXPECT_TRUE (monitor->waitForText ("playing through JACK device \"system\", 6 inputs", 30000))
        << monitor->getOutput() << monitor->getErrors();
    ASSERT_TRUE (player->waitForPorts (monitorPorts ("in_", numMonitorInputs), 1000));

    // The six are connected to the capture ports, the others stay free (and registered).
    for (int i = 1; i <= numMonitorInputs; ++i)
    {
        const auto connections = player->getConnections ("Tarn Processor:in_" + juce::String (i));
        EXPECT_EQ (connections, i <= 6 ? juce::StringArray ("system:capture_" + juce::String (i)) : juce::StringArray())
            << "in_" << i;
    }

    // Six inputs make a 5.1 bus, which picks "5.1ch" (no layout was saved): in_1 ... in_6 are heard as the
    // channels of a 5.1 file.
    expectRendersAsTarnRender (*player,
                               makeNoise (6, (int) sampleRate / 2),
                               juce::AudioChannelSet::create5point1(),
                               { 0, 1, 2, 3, 4, 5 },
                               "5.1ch");

    EXPECT_EQ (monitor->stop (SIGTERM, 10000), std::optional<int> (0));
    juce::PropertiesFile saved (settingsFile, {});
    const auto audioSetup = saved.getXmlValue ("audioSetup");
    ASSERT_NE (audioSetup, nullptr) << settingsFile.loadFileAsString();
    EXPECT_EQ (audioSetup->getStringAttribute ("audioInputDeviceName"), "system");
    EXPECT_EQ (audioSetup->getStringAttribute ("audioDeviceInChans"), "111111");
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
} // namespace korvane::test
