#include "services/ListenerSelection.h"

#include "support/DirectSound.h"
#include "support/MessageLoop.h"
#include "support/PluginHarness.h"
#include "support/SofaFiles.h"

#include "PluginStateBlob.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace korvane::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int synthesisTimeoutMs = 100000; // a Debug build makes the responses several times slower than Release

/** The interaural time difference is read from a cross-correlation interpolated between samples. */
constexpr double itdToleranceSeconds = 15.0e-6;

/** The same responses rendered from another position within the engine's partitions differ by rounding only. */
constexpr float sameRenderTolerance = 1.0e-5f;

juce::File temporaryFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

/** The "Listener" document of the plug-in's state, as a host would save it now. */
std::unique_ptr<juce::XmlElement> readListener (juce::AudioPluginInstance& plugin)
{
    const auto outer = PluginStateBlob::read (plugin);
    return outer != nullptr ? juce::parseXML (outer->getStringAttribute (ListenerSelection::elementName)) : nullptr;
}

/** Gives the plug-in its own state with this selection, as a host restores a project. */
void restoreSelection (juce::AudioPluginInstance& plugin, const ListenerSelection& selection)
{
    auto outer = PluginStateBlob::read (plugin);
    ASSERT_NE (outer, nullptr);
    outer->setAttribute (ListenerSelection::elementName, selection.toXml()->toString());
    ASSERT_TRUE (PluginStateBlob::write (plugin, *outer));
}

/** Waits (processing silence, as a playing host does) until the plug-in is no longer making responses. */
std::unique_ptr<juce::XmlElement> waitUntilIdle (PluginHarness& harness)
{
    std::unique_ptr<juce::XmlElement> listener;
    juce::AudioBuffer<float> silence (juce::jmax (2, harness.plugin().getTotalNumInputChannels()), blockSize);

    MessageLoop::runUntil (
        [&]
        {
            silence.clear();
            harness.processBlock (silence);
            listener = readListener (harness.plugin());
            const auto* status =
                listener != nullptr ? listener->getChildByName (ListenerSelection::statusElementName) : nullptr;
            return status != nullptr && status->getIntAttribute (ListenerSelection::workingAttribute) == 0;
        },
        synthesisTimeoutMs);

    return listener;
}

/** Both ears' response to an impulse on the first input, after the plug-in's tail has died away. */
std::array<std::vector<float>, 2> impulseResponse (PluginHarness& harness, int length)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, harness.plugin().getTotalNumInputChannels()), (int) rate);
    buffer.clear();
    harness.process (buffer);

    buffer.setSize (buffer.getNumChannels(), length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    harness.process (buffer);
    return { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + length),
             std::vector<float> (buffer.getReadPointer (1), buffer.getReadPointer (1) + length) };
}

TEST (ListenerFiles, ASofaFileInTheStateReachesTheRenderWithItsOwnInterauralTime)
{
    const auto sofa = temporaryFile ("tarn-hosted-head.sofa");
    ASSERT_TRUE (writeSofaFile (sofa.getFullPathName().toStdString(),
                                SyntheticHead::makeContent (SyntheticHead::rings (15.0, 15.0, -30.0), rate, 256)));

    PluginHarness harness (rate, blockSize, PluginLoader::Edition::full);
    harness.setParameterText ("Channel Config", "Stereo");
    std::vector<float> reference;
    ASSERT_TRUE (harness.settle (&reference));
    const auto referenceItd = directSoundItd (impulseResponse (harness, 4096), rate);

    ListenerSelection selection;
    selection.sofa.path = sofa.getFullPathName();
    restoreSelection (harness.plugin(), selection);
    const auto listener = waitUntilIdle (harness);
    ASSERT_NE (listener, nullptr);
    const auto* status = listener->getChildByName (ListenerSelection::statusElementName);
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getStringAttribute (ListenerSelection::messageKindAttribute), "none")
        << status->getStringAttribute (ListenerSelection::messageAttribute);

    // The project remembers the file with its content's hash.
    const auto saved = ListenerSelection::fromXml (*listener);
    EXPECT_EQ (saved.sofa.path, sofa.getFullPathName());
    EXPECT_EQ (saved.sofa.hash, ListenerSelection::hashFile (sofa));

    // The new responses are swapped in with the usual fade, and the direct sound of the left loudspeaker (30
    // degrees to the left) reaches the right ear as much later as the file's head says.
    ASSERT_TRUE (harness.settle (nullptr, &reference));
    const auto itd = directSoundItd (impulseResponse (harness, 4096), rate);
    RecordProperty ("ItdMicroseconds", juce::String (itd * 1.0e6, 2).toStdString());
    RecordProperty ("ReferenceItdMicroseconds", juce::String (referenceItd * 1.0e6, 2).toStdString());
    const auto expected = std::abs (SyntheticHead::itdSeconds (30.0, 0.0));
    EXPECT_NEAR (std::abs (itd), expected, itdToleranceSeconds);
    EXPECT_GT (std::abs (std::abs (referenceItd) - expected), itdToleranceSeconds)
        << "the embedded set's interaural time is told apart from the file's";
}

TEST (ListenerFiles, AnUnusableOrMissingFileInTheStateKeepsTheReferenceAndSaysWhy)
{
    const auto text = temporaryFile ("tarn-hosted-not-sofa.sofa");
    text.replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n");
    const auto changed = temporaryFile ("tarn-hosted-changed.sofa");
    ASSERT_TRUE (writeSofaFile (changed.getFullPathName().toStdString(),
                                SyntheticHead::makeContent (SyntheticHead::rings (30.0, 30.0, -30.0), rate, 128)));

    struct Case
    {
        const char* name;
        ListenerSelection::FileChoice sofa;
        const char* expectedWords;
    };

    const Case cases[] = {
        { "not a SOFA file", { text.getFullPathName(), {} }, "SOFA" },
        { "gone since the project was saved",
          { temporaryFile ("tarn-hosted-gone.sofa").getFullPathName(), "00" },
          "missing" },
        { "changed since the project was saved",
          { changed.getFullPathName(), juce::String::repeatedString ("0", 64) },
          "changed" },
    };

    PluginHarness harness (rate, blockSize, PluginLoader::Edition::full);
    harness.setParameterText ("Channel Config", "Stereo");
    ASSERT_TRUE (harness.settle());
    const auto before = impulseResponse (harness, 4096);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ListenerSelection selection;
        selection.sofa = c.sofa;
        restoreSelection (harness.plugin(), selection);
        const auto listener = waitUntilIdle (harness);
        ASSERT_NE (listener, nullptr);
        const auto* status = listener->getChildByName (ListenerSelection::statusElementName);
        ASSERT_NE (status, nullptr);

        // A notice, one line, naming the file; the state now holds "Reference"; the render is what it was.
        const auto problem = status->getStringAttribute (ListenerSelection::sofaProblemAttribute);
        EXPECT_TRUE (problem.contains (c.expectedWords)) << problem;
        EXPECT_TRUE (problem.contains (juce::File (c.sofa.path).getFileName())) << problem;
        EXPECT_EQ (status->getStringAttribute (ListenerSelection::messageKindAttribute), "note");
        EXPECT_FALSE (status->getStringAttribute (ListenerSelection::messageAttribute).containsAnyOf ("\r\n"));
        EXPECT_TRUE (ListenerSelection::fromXml (*listener).sofa.isEmpty());
        const auto after = impulseResponse (harness, 4096);

        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t i = 0; i < after[ear].size(); ++i)
                ASSERT_NEAR (after[ear][i], before[ear][i], sameRenderTolerance) << "ear " << ear << " sample " << i;
    }
}

} // namespace
} // namespace korvane::test
