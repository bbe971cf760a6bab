#include "PluginLoader.h"
#include "support/PluginHarness.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvane::test
{
namespace
{
/** Transform sizes another FFTW user plans here: every one the engine uses at 192 kHz, and more. */
constexpr int largestForeignTransform = 8192;

/** What another FFTW user in the host's process (the host, another plug-in) may do at any time, through the
    system's shared FFTW that this test links: plan with FFTW_MEASURE, which records wisdom; free everything FFTW
    holds (fftwf_cleanup: every plan made so far becomes invalid); import the wisdom again, which later plans of
    those sizes follow, FFTW_ESTIMATE ones included. The arrays are 64-byte aligned, as the engine's are, so the
    wisdom covers the engine's transforms.
*/
void actAsAnotherFftwUser()
{
    const auto release = [] (void* block) { std::free (block); };
    const std::unique_ptr<float, decltype (release)> samples (
        static_cast<float*> (std::aligned_alloc (64, sizeof (float) * largestForeignTransform)),
        release);
    const std::unique_ptr<float, decltype (release)> bins (
        static_cast<float*> (std::aligned_alloc (64, sizeof (float) * (largestForeignTransform + 64))),
        release);
    ASSERT_NE (samples, nullptr);
    ASSERT_NE (bins, nullptr);
    auto* spectrum = reinterpret_cast<fftwf_complex*> (bins.get());

    for (int size = 32; size <= largestForeignTransform; size *= 2)
    {
        fftwf_destroy_plan (fftwf_plan_dft_r2c_1d (size, samples.get(), spectrum, FFTW_MEASURE));
        fftwf_destroy_plan (fftwf_plan_dft_c2r_1d (size, spectrum, samples.get(), FFTW_MEASURE));
    }

    char* wisdom = fftwf_export_wisdom_to_string();
    ASSERT_NE (wisdom, nullptr);
    fftwf_cleanup();
    EXPECT_EQ (fftwf_import_wisdom_from_string (wisdom), 1);
    std::free (wisdom);
}

juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (41);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** The plug-in's output for the input, from silence (a reset by the host). */
juce::AudioBuffer<float> renderFromSilence (PluginHarness& harness, const juce::AudioBuffer<float>& input)
{
    auto buffer = input;
    harness.plugin().reset();
    harness.process (buffer);
    return buffer;
}

bool sameBytes (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < 2; ++channel)
        if (std::memcmp (a.getReadPointer (channel),
                         b.getReadPointer (channel),
                         sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;

    return true;
}

/** The output of a command (its standard output), or an empty string if it could not run. */
juce::String runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return output;
}

//==============================================================================
TEST (PrivateFft, AnotherFftwUserInTheHostChangesNoBitOfTheRender)
{
    constexpr double sampleRate = 192000.0;
    constexpr int blockSize = 512;
    const auto input = makeNoise ((int) sampleRate / 2);

    PluginHarness lite (sampleRate, blockSize);
    const auto before = renderFromSilence (lite, input);
    ASSERT_GT (before.getMagnitude (0, before.getNumSamples()), 0.01f);

    actAsAnotherFftwUser();

    // The other bundle, loaded now, plans its transforms after the foreign wisdom; the first one runs the plans it
    // made before the cleanup.
    PluginHarness full (sampleRate, blockSize, PluginLoader::Edition::full);
    ASSERT_TRUE (full.setInputBus (juce::AudioChannelSet::stereo()));
    EXPECT_TRUE (sameBytes (renderFromSilence (full, input), before)) << "a bundle planned after the foreign wisdom";
    EXPECT_TRUE (sameBytes (renderFromSilence (lite, input), before)) << "a bundle whose plans were made before";
}

TEST (PrivateFft, TheBundlesExportNoFftwSymbolAndNeedNoFftwLibrary)
{
    for (const auto edition : { PluginLoader::Edition::lite, PluginLoader::Edition::full })
    {
        const auto binaries = PluginLoader::getDefaultBundle (edition)
                                  .getChildFile ("Contents/x86_64-linux")
                                  .findChildFiles (juce::File::findFiles, false, "*.so");
        ASSERT_EQ (binaries.size(), 1);
        const auto path = binaries.getFirst().getFullPathName();

        const auto symbols = runCommand ({ "nm", "--dynamic", path });
        const auto dynamicSection = runCommand ({ "readelf", "--dynamic", path });
        ASSERT_TRUE (symbols.contains ("GetPluginFactory")) << "nm could not read " << path;
        ASSERT_TRUE (dynamicSection.contains ("NEEDED")) << "readelf could not read " << path;

        EXPECT_FALSE (symbols.containsIgnoreCase ("fftw")) << path << " exports or imports FFTW symbols";
        EXPECT_FALSE (dynamicSection.containsIgnoreCase ("fftw")) << path << " needs a shared FFTW";
    }
}
} // namespace
} // namespace korvane::test
