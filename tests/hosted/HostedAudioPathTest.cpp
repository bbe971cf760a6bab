#include "PluginSettler.h"
#include "support/AudioThreadGuard.h"
#include "support/MessageLoop.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace korvane::test
{
namespace
{
/** Block lengths a host may use in turn, e.g. when it splits its cycles at loop and automation points. */
const std::vector<int> splitSequence{ 16, 256, 256, 240, 16, 1, 512 };

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** Processes the buffer in place, in blocks of the given lengths in turn. */
void processInBlocks (PluginHarness& harness, juce::AudioBuffer<float>& buffer, const std::vector<int>& lengths)
{
    size_t next = 0;

    for (int start = 0; start < buffer.getNumSamples();)
    {
        const auto length = juce::jmin (lengths[next++ % lengths.size()], buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        harness.processBlock (block);
        start += length;
    }
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

/** A harness whose plug-in renders steadily, in real-time or offline mode, with "Tarn On" as given. */
std::unique_ptr<PluginHarness> makeSettled (bool offline, bool tarnOn, int blockSize = 512)
{
    auto harness = std::make_unique<PluginHarness> (48000.0, blockSize);
    harness->plugin().setNonRealtime (offline);
    harness->prepare (48000.0, blockSize);
    harness->setParameterText ("Tarn On", tarnOn ? "On" : "Off");
    EXPECT_TRUE (harness->settle());
    return harness;
}

TEST (HostedAudioPath, SwitchedOffGivesTheInputExactlyWhateverTheBlockSplit)
{
    for (const auto offline : { false, true })
    {
        auto harness = makeSettled (offline, false);
        const auto input = makeNoise (2, 48000, 1);

        for (const auto& lengths : { splitSequence, std::vector<int>{ 512 }, std::vector<int>{ 1, 7, 333 } })
        {
            auto output = input;
            processInBlocks (*harness, output, lengths);
            EXPECT_EQ (largestDifference (output, input), 0.0f)
                << (offline ? "offline" : "real-time") << ", first block " << lengths.front();
        }
    }
}

// Ardour's VST3 host in live playback: the plug-in is set up and activated, then its audio thread calls process
// in place, one whole buffer a cycle, first with the transport stopped (silence), then rolling, while the
// message loops run; finally it is deactivated. (Ardour activates from its session thread; JUCE's hosting insists
// on the message thread, where VST3 plug-ins expect it.)
TEST (HostedAudioPath, ArdoursCallingPatternPassesTheInputThroughExactly)
{
    for (const auto bufferSize : { 256, 1024 })
    {
        PluginHarness harness (48000.0, bufferSize);
        harness.setParameterText ("Tarn On", "Off");
        auto& plugin = harness.plugin();
        plugin.releaseResources();
        plugin.prepareToPlay (48000.0, bufferSize);

        const auto input = makeNoise (2, 48000 * 2, 8);
        auto output = input;
        std::atomic<bool> done{ false };

        std::thread audio (
            [&]
            {
                // The transport stands still at first: silence, until the plug-in renders steadily.
                EXPECT_TRUE (PluginSettler::settle (plugin, 48000.0, bufferSize, 2));

                for (int start = 0; start + bufferSize <= output.getNumSamples(); start += bufferSize)
                {
                    juce::AudioBuffer<float> cycle (output.getArrayOfWritePointers(), 2, start, bufferSize);
                    juce::MidiBuffer midi;
                    plugin.processBlock (cycle, midi);

                    // Real time: the plug-in's message thread builds its chain meanwhile.
                    std::this_thread::sleep_for (std::chrono::microseconds (bufferSize * 1000000 / 48000 / 4));
                }

                done = true;
            });

        MessageLoop::runUntil ([&] { return done.load(); }, 20000);
        audio.join();

        plugin.releaseResources();

        const auto whole = (output.getNumSamples() / bufferSize) * bufferSize;
        float largest = 0.0f;
        int firstDifferent = -1;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < whole; ++i)
                if (const auto difference = std::abs (output.getSample (channel, i) - input.getSample (channel, i));
                    difference > 0.0f)
                {
                    largest = juce::jmax (largest, difference);
                    firstDifferent = firstDifferent < 0 ? i : juce::jmin (firstDifferent, i);
                }

        EXPECT_EQ (largest, 0.0f) << "buffer " << bufferSize << ": first different sample " << firstDifferent
                                  << " (a delay would show from the first block on)";
    }
}

TEST (HostedAudioPath, SwitchedOnGivesTheSameSamplesWhateverTheBlockSplit)
{
    for (const auto offline : { false, true })
    {
        // Two instances just prepared render from the same state.
        PluginHarness evenly (48000.0, 512), unevenly (48000.0, 512);

        for (auto* harness : { &evenly, &unevenly })
        {
            harness->plugin().setNonRealtime (offline);
            harness->prepare (48000.0, 512);
        }

        auto expected = makeNoise (2, 48000, 2);
        auto output = expected;

        processInBlocks (evenly, expected, { 512 });
        processInBlocks (unevenly, output, splitSequence);

        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
        EXPECT_EQ (largestDifference (output, expected), 0.0f) << (offline ? "offline" : "real-time");
    }
}

// After any preparation (the first, another rate, another largest block, a reset by the host) the first block is
// already the binaural render, at full level: what an instance that has rendered silence for a while gives for the
// same input, never the input passed through and never silence.
TEST (HostedAudioPath, TheFirstBlockAfterAnyPreparationIsTheSteadyRender)
{
    struct Preparation
    {
        double sampleRate;
        int blockSize;
        bool resetByTheHost;
    };

    const Preparation preparations[] = { { 48000.0, 512, false },
                                         { 96000.0, 512, false },
                                         { 96000.0, 128, false },
                                         { 96000.0, 128, true } };

    PluginHarness prepared (44100.0, 256);
    auto input = makeNoise (2, 256, 9);
    prepared.processBlock (input); // it was rendering at another rate before

    for (const auto& p : preparations)
    {
        if (p.resetByTheHost)
            prepared.plugin().reset();
        else
            prepared.prepare (p.sampleRate, p.blockSize);

        PluginHarness steady (p.sampleRate, p.blockSize);
        auto silence = makeNoise (2, (int) p.sampleRate, 10, 0.0f);
        steady.process (silence);

        auto first = makeNoise (2, p.blockSize, 11);
        auto reference = first;
        const auto dry = first;
        prepared.processBlock (first);
        steady.processBlock (reference);

        const auto peak = reference.getMagnitude (0, p.blockSize);
        EXPECT_GT (peak, 0.01f);
        EXPECT_LE (largestDifference (first, reference), 1.0e-6f * peak)
            << p.sampleRate << " Hz, " << p.blockSize << (p.resetByTheHost ? ", reset" : "");
        EXPECT_GT (largestDifference (first, dry), 0.01f) << "not the input passed through";
    }
}

TEST (HostedAudioPath, AGainJumpIsRampedOver30msWhateverTheBlockSize)
{
    for (const auto blockSize : { 32, 2048 })
    {
        // Switched off, the output is the input times the master gain.
        auto harness = makeSettled (false, false, blockSize);
        harness->setParameterText ("Master Gain", "-48");
        auto silence = makeNoise (2, 4800, 4, 0.0f);
        harness->process (silence);

        auto* gain = harness->findParameter ("Master Gain");
        juce::AudioBuffer<float> constant (2, 9600);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (constant.getWritePointer (channel), 0.5f, constant.getNumSamples());

        gain->setValue (1.0f); // +12 dB, delivered with the next process call
        harness->process (constant);

        const auto ramp = 0.03 * 48000.0;
        const auto largestStep = (float) (2.0 * 0.5 / ramp) * 1.001f;

        for (int i = 1; i < constant.getNumSamples(); ++i)
            ASSERT_LE (std::abs (constant.getSample (0, i) - constant.getSample (0, i - 1)), largestStep)
                << "sample " << i << ", blocks of " << blockSize;

        EXPECT_NEAR (constant.getSample (0, constant.getNumSamples() - 1), 1.0f, 1.0e-5f) << "+12 dB reached";
        EXPECT_NEAR (constant.getSample (1, (int) ramp + blockSize), 1.0f, 1.0e-5f) << "within 30 ms";
    }
}

TEST (HostedAudioPath, ParameterChangesInsideTheProcessCallNeitherAllocateNorWait)
{
    PluginHarness harness (48000.0, 256);
    harness.setLayout (1, 2); // a mono bus, so that choosing "LFE2ch" makes the plug-in fall back to "Stereo"
    ASSERT_TRUE (harness.settle());

    const std::pair<const char*, std::vector<float>> changes[] = {
        { "Tarn On", { 0.0f, 1.0f, 0.0f, 1.0f } },
        { "Master Gain", { 0.1f, 0.9f, 0.5f, 0.8f } },
        { "Channel Config", { 0.5f, 1.0f, 0.0f, 0.5f, 1.0f } },
    };

    struct Counts
    {
        std::string change;
        int allocations, blockingCalls;
    };

    std::vector<Counts> counts;
    counts.reserve (100);

    // As in a DAW, the host's audio thread sets the value and the host hands it to the plug-in inside its next
    // process call (set from the host's message thread, JUCE's hosting would pass it on at once instead).
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);

            // The first change on a new thread makes the dynamic linker allocate that thread's block of the
            // bundle's thread-local variables (JUCE's wrapper has one); a DAW's audio thread does that once.
            harness.findParameter ("Master Gain")->setValue (0.75f);
            harness.processBlock (block);

            for (const auto& [name, values] : changes)
            {
                auto* parameter = harness.findParameter (name);

                for (const auto value : values)
                {
                    block.clear();
                    parameter->setValue (value);

                    AudioThreadGuard guard;
                    harness.processBlock (block);
                    guard.stop();
                    counts.push_back ({ std::string (name) + " = " + std::to_string (value),
                                        guard.getAllocations(),
                                        guard.getBlockingCalls() });

                    for (int i = 0; i < 10; ++i)
                        harness.processBlock (block);
                }
            }
        });
    audio.join();

    ASSERT_EQ (counts.size(), 13u);

    for (const auto& [change, allocations, blockingCalls] : counts)
    {
        EXPECT_EQ (allocations, 0) << change;
        EXPECT_EQ (blockingCalls, 0) << change;
    }

    // The plug-in took the last choice up all the same, on its message thread: "LFE2ch" needs two channels
    // and the bus has one, so it fell back to "Stereo".
    EXPECT_TRUE (MessageLoop::runUntil (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            harness.processBlock (block);
            return harness.findParameter ("Channel Config")->getCurrentValueAsText() == "Stereo";
        }));
}

/** Prepares the hosted plug-in and lets JUCE's hosting run its first block, which sizes JUCE's own buffer tables
    (that block is the host's, not the plug-in's, so the counted blocks come after it).
*/
void prepareWithHostsFirstBlock (PluginHarness& harness, juce::AudioBuffer<float>& storage, double sampleRate)
{
    harness.prepare (sampleRate, storage.getNumSamples());
    juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(),
                                    storage.getNumChannels(),
                                    storage.getNumSamples());
    harness.processBlock (block);
}

/** The number of heap calls and of waits in one process call through the host: (allocations, blocking calls). */
std::pair<int, int> countHeapCallsAndWaits (PluginHarness& harness, juce::AudioBuffer<float>& block)
{
    AudioThreadGuard guard;
    harness.processBlock (block);
    guard.stop();
    return { guard.getAllocations(), guard.getBlockingCalls() };
}

TEST (HostedAudioPath, NothingTheHostDoesMakesTheAudioThreadAllocateOrWait)
{
    // Varying block lengths, layout changes (with their fades and swaps), "Tarn On" switching and preparations at
    // other rates. JUCE's hosting sizes its own buffer tables in the first block after a preparation, so that block
    // is left out of the count here (the in-process tests count the plug-in's first block after a preparation).
    PluginHarness harness (48000.0, 512);
    juce::AudioBuffer<float> storage (2, 512);
    const int lengths[] = { 1, 17, 64, 512, 333, 16, 256, 240 };
    int statesChanged = 0;

    const auto prepare = [&] (double sampleRate) { prepareWithHostsFirstBlock (harness, storage, sampleRate); };

    prepare (48000.0);

    for (int i = 0; i < 1200; ++i)
    {
        if (i == 300)
            prepare (96000.0);

        if (i == 900)
            prepare (44100.0);

        if (i % 150 == 50)
        {
            harness.setParameterText ("Channel Config", i % 300 == 50 ? "LFE2ch" : "Stereo");
            ++statesChanged;
        }

        if (i % 110 == 0)
            harness.setParameterText ("Tarn On", (i / 110) % 2 == 0 ? "Off" : "On");

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(),
                                        2,
                                        lengths[(size_t) i % std::size (lengths)]);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < block.getNumSamples(); ++s)
                block.setSample (c, s, 0.1f * std::sin (0.01f * (float) (i * 512 + s)));

        const auto [allocations, blockingCalls] = countHeapCallsAndWaits (harness, block);
        ASSERT_EQ (allocations, 0) << "block " << i;
        ASSERT_EQ (blockingCalls, 0) << "block " << i;
        MessageLoop::runFor (1);
    }

    EXPECT_EQ (statesChanged, 8);
}

TEST (HostedAudioPath, TheFullEditionOnA24ChannelTrackNeitherAllocatesNorWaits)
{
    // The widest bus: layout changes between 22.2, 7.1.4 and Stereo on it, gain moves, varying block lengths and a
    // preparation at another rate. As above, the first block after a preparation is JUCE hosting's own.
    PluginHarness harness (48000.0, 512, PluginLoader::Edition::full);
    const auto bus = juce::AudioChannelSet::channelSetWithChannels ({ juce::AudioChannelSet::left,
                                                                      juce::AudioChannelSet::right,
                                                                      juce::AudioChannelSet::centre,
                                                                      juce::AudioChannelSet::LFE,
                                                                      juce::AudioChannelSet::leftSurround,
                                                                      juce::AudioChannelSet::rightSurround,
                                                                      juce::AudioChannelSet::leftCentre,
                                                                      juce::AudioChannelSet::rightCentre,
                                                                      juce::AudioChannelSet::centreSurround,
                                                                      juce::AudioChannelSet::LFE2,
                                                                      juce::AudioChannelSet::leftSurroundSide,
                                                                      juce::AudioChannelSet::rightSurroundSide,
                                                                      juce::AudioChannelSet::topFrontLeft,
                                                                      juce::AudioChannelSet::topFrontRight,
                                                                      juce::AudioChannelSet::topFrontCentre,
                                                                      juce::AudioChannelSet::topMiddle,
                                                                      juce::AudioChannelSet::topRearLeft,
                                                                      juce::AudioChannelSet::topRearRight,
                                                                      juce::AudioChannelSet::topSideLeft,
                                                                      juce::AudioChannelSet::topSideRight,
                                                                      juce::AudioChannelSet::topRearCentre,
                                                                      juce::AudioChannelSet::bottomFrontCentre,
                                                                      juce::AudioChannelSet::bottomFrontLeft,
                                                                      juce::AudioChannelSet::bottomFrontRight });
    ASSERT_TRUE (harness.setInputBus (bus));
    ASSERT_TRUE (MessageLoop::runUntil (
        [&] { return harness.findParameter ("Channel Config")->getCurrentValueAsText() == "22.2ch"; }));

    juce::AudioBuffer<float> storage (24, 512);
    const int lengths[] = { 1, 17, 64, 512, 333, 16, 256, 240 };
    const juce::String layouts[] = { juce::String::fromUTF8 ("7.1.4ch (Tp 30\xc2\xb0)"), "Stereo", "22.2ch" };

    const auto prepare = [&] (double sampleRate) { prepareWithHostsFirstBlock (harness, storage, sampleRate); };

    prepare (48000.0);

    for (int i = 0; i < 900; ++i)
    {
        if (i == 450)
            prepare (96000.0);

        if (i % 150 == 75)
            harness.setParameterText ("Channel Config", layouts[(size_t) (i / 150) % std::size (layouts)]);

        if (i % 70 == 0)
            harness.setParameterText ("Master Gain", (i / 70) % 2 == 0 ? "-6" : "0");

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(),
                                        24,
                                        lengths[(size_t) i % std::size (lengths)]);

        for (int c = 0; c < 24; ++c)
            for (int s = 0; s < block.getNumSamples(); ++s)
                block.setSample (c, s, 0.05f * std::sin (0.01f * (float) (c + 1) * (float) (i * 512 + s)));

        const auto [allocations, blockingCalls] = countHeapCallsAndWaits (harness, block);
        ASSERT_EQ (allocations, 0) << "block " << i;
        ASSERT_EQ (blockingCalls, 0) << "block " << i;
        MessageLoop::runFor (1);
    }
}

TEST (HostedAudioPath, ALayoutChangeWhileSwitchedOffNeverRenders)
{
    auto harness = makeSettled (false, false, 256);
    harness->setParameterText ("Channel Config", "LFE2ch");

    // A signal on the left input only: any render would reach the right ear.
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int blocks = 0;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        auto block = makeNoise (2, 256, 6 + blocks++);
        block.clear (1, 0, 256);
        const auto input = block;
        harness->processBlock (block);

        ASSERT_EQ (block.getMagnitude (1, 0, 256), 0.0f) << "block " << blocks;

        for (int i = 0; i < 256; ++i)
            ASSERT_LE (std::abs (block.getSample (0, i)), std::abs (input.getSample (0, i))) << "block " << blocks;

        MessageLoop::runFor (2);
    }

    EXPECT_GT (blocks, 100);
}

TEST (HostedAudioPath, NonFiniteInputCountsAsSilence)
{
    // One NaN or infinity from upstream, and a burst of them: the output stays finite and is exactly what the same
    // input with silence in their place gives, from the next sample on, rendered and switched off. Both renders
    // start from a reset of the same instance, so that the engine's partitions line up with the same samples.
    for (const auto tarnOn : { true, false })
    {
        auto harness = makeSettled (false, tarnOn);
        auto input = makeNoise (2, 48000, 7);
        auto withSilence = input;
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const std::tuple<int, int, float> bad[] = { { 0, 1000, nan }, { 1, 1500, inf }, { 0, 20000, -inf } };

        for (const auto& [channel, sample, value] : bad)
        {
            input.setSample (channel, sample, value);
            withSilence.setSample (channel, sample, 0.0f);
        }

        for (int i = 30000; i < 30100; ++i)
        {
            input.setSample (1, i, nan);
            withSilence.setSample (1, i, 0.0f);
        }

        harness->plugin().reset();
        harness->process (withSilence);
        harness->plugin().reset();
        harness->process (input);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (input.getSample (channel, i)))
                    << (tarnOn ? "on" : "off") << ", channel " << channel << ", sample " << i;

        EXPECT_EQ (largestDifference (input, withSilence), 0.0f) << (tarnOn ? "on" : "off");
    }
}

} // namespace
} // namespace korvane::test
