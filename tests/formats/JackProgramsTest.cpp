// The LV2 bundles in jalv, a JACK host for LV2 plug-ins, run as a user runs them against a JACK server of the
// test's own (the dummy driver, no sound card), fed by another JACK client and compared with tarn-render's output
// for the same signal. (The standalone monitor's JACK tests are in StandaloneMonitorTest.cpp.)

#include "formats/JackFixture.h"
#include "support/WavFiles.h"

#include <csignal>

namespace korvane::test
{
using Lv2Bundle = JackFixture;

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

    const auto signal = makeNoise (2, (int) sampleRate / 2);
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

        const auto [latency, difference] = findLatency (recording, reference, preroll, period);
        EXPECT_LT (difference, 1.0e-5f) << "best match " << latency << " samples late";
        EXPECT_EQ (jalv.stop (SIGTERM, 10000).has_value(), true);
    }
}
} // namespace korvane::test
