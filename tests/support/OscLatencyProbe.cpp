#include "OscLatencyProbe.h"

#include "LoopbackSender.h"
#include "OscWriter.h"
#include "core/ApvtsManager.h"
#include "core/GracefulUpdatableMainProcessor.h"
#include "core/MainProcessor.h"
#include "core/PluginProcessor.h"
#include "rendering/HeadTrackedConvolver.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/HeadTracker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace korvane::test
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* layoutName = "7.1.4ch (Tp 30\xc2\xb0)"; // UTF-8

/** How long a trial waits for each stage, and the first turn for what head tracking loads. */
constexpr double trialTimeoutSeconds = 3.0;
constexpr double firstTurnTimeoutSeconds = 60.0;

/** Blocks in a row that must render alike before a trial starts (the silent set's crossfade has ended). */
constexpr int alikeBlocks = 8;

double millisecondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

struct Rig
{
    Rig()
    {
        const auto layoutId = getSpeakerLayoutByName (juce::String (juce::CharPointer_UTF8 (layoutName))).id;

        for (auto* processor : { &tracked, &reference })
        {
            processor->getApvtsManager().selectLayout (layoutId);
            processor->prepareToPlay (OscLatencyProbe::sampleRate, OscLatencyProbe::blockSize);
        }

        HeadTracker::Settings settings;
        settings.enabled = true;
        settings.port = 0; // any free port
        tracker().setSettings (settings);
        port = tracker().getStatus().port;
        start = Clock::now();
    }

    HeadTracker& tracker() { return *tracked.getHeadTracker(); }

    const HeadTrackedConvolver* earlyChange()
    {
        const auto* chain = dynamic_cast<const MainProcessor*> (tracked.getRenderingChain().getMainProcessor());
        return chain != nullptr ? chain->getEarlyChange() : nullptr;
    }

    std::uint64_t setsTaken()
    {
        const auto* change = earlyChange();
        return change != nullptr ? change->getNumSetsTaken() : 0;
    }

    Clock::time_point nextDeadline() const
    {
        return start
            + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (
                blocks * (double) OscLatencyProbe::blockSize / OscLatencyProbe::sampleRate));
    }

    /** Waits for the next block's deadline and processes it in both; returns the first sample at which their
        outputs differ (-1 for none) and when the block started. */
    int processBlock (Clock::time_point& started)
    {
        const auto deadline = nextDeadline();

        if (Clock::now() > deadline)
            ++lateBlocks;
        else
            std::this_thread::sleep_until (deadline);

        ++blocks;

        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, 0.1f * (noise.nextFloat() - 0.5f));

        trackedBuffer.makeCopyOf (input, true);
        referenceBuffer.makeCopyOf (input, true);
        juce::MidiBuffer midi;
        started = Clock::now();
        tracked.processBlock (trackedBuffer, midi);
        reference.processBlock (referenceBuffer, midi);

        for (int i = 0; i < OscLatencyProbe::blockSize; ++i)
            for (int ear = 0; ear < 2; ++ear)
                if (trackedBuffer.getSample (ear, i) != referenceBuffer.getSample (ear, i))
                    return i;

        return -1;
    }

    bool send (double yaw, double pitch, double roll)
    {
        return sender.send (port, OscWriter::message ("/ypr", { (float) yaw, (float) pitch, (float) roll }));
    }

    AudioPluginAudioProcessor tracked{ Edition::full(), juce::AudioChannelSet::create7point1point4() };
    AudioPluginAudioProcessor reference{ Edition::full(), juce::AudioChannelSet::create7point1point4() };
    LoopbackSender sender;
    int port = 0;
    Clock::time_point start;
    int blocks = 0, lateBlocks = 0;
    juce::Random noise{ 7 };
    juce::AudioBuffer<float> input{ 12, OscLatencyProbe::blockSize };
    juce::AudioBuffer<float> trackedBuffer{ 12, OscLatencyProbe::blockSize };
    juce::AudioBuffer<float> referenceBuffer{ 12, OscLatencyProbe::blockSize };
};
} // namespace

OscLatencyProbe::Result OscLatencyProbe::measure (int numTrials, unsigned seed)
{
    Result result;
    result.blockMs = 1000.0 * blockSize / sampleRate;
    Rig rig;
    juce::Random random ((juce::int64) seed);
    Clock::time_point started;

    if (rig.port <= 0 || rig.earlyChange() == nullptr)
    {
        result.error = "the processor has no OSC port or no head tracking";
        return result;
    }

    // The first turn loads the head-related set and prepares the layout (a second or more).
    rig.send (10.0, 0.0, 0.0);
    const auto firstTurn = Clock::now();

    while (rig.setsTaken() == 0)
    {
        rig.processBlock (started);

        if (millisecondsBetween (firstTurn, Clock::now()) > 1000.0 * firstTurnTimeoutSeconds)
        {
            result.error = "the first turn was never rendered (no head-related set?)";
            return result;
        }
    }

    for (int t = 0; t < numTrials; ++t)
    {
        // Straight ahead until the two render alike.
        rig.send (0.0, 0.0, 0.0);

        for (int alike = 0, waited = 0; alike < alikeBlocks && waited < 2000; ++waited)
            alike = rig.processBlock (started) < 0 ? alike + 1 : 0;

        // Sent at a random moment of the block period before the next block.
        const auto target = rig.nextDeadline()
            - std::chrono::duration_cast<Clock::duration> (
                                std::chrono::duration<double, std::milli> (random.nextDouble() * result.blockMs));
        std::this_thread::sleep_until (target);

        Trial trial;
        const auto setsBefore = rig.setsTaken();
        const double yaw = (t % 2 == 0 ? 1.0 : -1.0) * (20.0 + 5.0 * (t % 7));
        const auto sent = Clock::now();
        rig.send (yaw, 5.0 * (t % 3) - 5.0, 0.0);

        while (trial.wholeMs < 0.0 && millisecondsBetween (sent, Clock::now()) < 1000.0 * trialTimeoutSeconds)
        {
            const auto changedAt = rig.processBlock (started);

            if (changedAt >= 0 && trial.directMs < 0.0)
            {
                trial.directMs = millisecondsBetween (sent, started) + 1000.0 * changedAt / sampleRate;
                trial.changedBeforeTheSend = started < sent;
            }

            if (rig.setsTaken() >= setsBefore + 2)
                trial.wholeMs = millisecondsBetween (sent, Clock::now());
        }

        result.trials.push_back (trial);
    }

    result.blocks = rig.blocks;
    result.lateBlocks = rig.lateBlocks;
    rig.tracker().setSettings (HeadTracker::Settings());
    return result;
}

double OscLatencyProbe::percentile (std::vector<double> values, double fraction)
{
    values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return v < 0.0; }), values.end());

    if (values.empty())
        return -1.0;

    std::sort (values.begin(), values.end());
    const auto index =
        (size_t) std::clamp (fraction * (double) (values.size() - 1) + 0.5, 0.0, (double) values.size() - 1);
    return values[index];
}

std::string OscLatencyProbe::describe (const Result& result, double budgetMs)
{
    std::string text;

    for (const bool direct : { true, false })
    {
        std::vector<double> values;
        int within = 0;

        for (const auto& trial : result.trials)
        {
            const auto value = direct ? trial.directMs : trial.wholeMs;
            values.push_back (value);
            within += value >= 0.0 && value <= budgetMs ? 1 : 0;
        }

        char line[256];
        std::snprintf (line,
                       sizeof (line),
                       "%s: p10 %.1f ms, p50 %.1f ms, p90 %.1f ms, max %.1f ms; %d of %zu within %.1f ms\n",
                       direct ? "direct sound (first stage)" : "reflections (second stage)",
                       percentile (values, 0.1),
                       percentile (values, 0.5),
                       percentile (values, 0.9),
                       percentile (values, 1.0),
                       within,
                       values.size(),
                       budgetMs);
        text += line;
    }

    char line[128];
    std::snprintf (line, sizeof (line), "%d of %d blocks started late\n", result.lateBlocks, result.blocks);
    return text + line;
}

} // namespace korvane::test
