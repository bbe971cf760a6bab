#include "BenchmarkRegistry.h"
#include "BlockTiming.h"
#include "Workloads.h"
#include "core/ChainParameters.h"
#include "core/HeadTrackingWorker.h"
#include "core/MainProcessor.h"
#include "core/PluginProcessor.h"
#include "rendering/BinauralProcessor.h"
#include "rendering/EarlyResponseSynthesis.h"
#include "rendering/HeadTrackedConvolver.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/ResponseCache.h"
#include "rendering/ResponseSet.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "support/OscLatencyProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace korvane::bench
{
namespace
{
constexpr double headTrackingRate = 48000.0;
constexpr int headTrackingBlock = 128;
constexpr const char* headTrackingLayout = "7.1.4ch (Tp 30\xc2\xb0)"; // UTF-8

/** Orientations a head sweeping 360 degrees in 2 s passes at one update per block (1 degree at 48 kHz / 128 is
    the worker's step; the sweep's 0.96 degrees per block is a little finer). */
constexpr int numSweepSets = 24;

enum class Head
{
    none, // the engine alone, without head tracking: the same run's reference
    straightAhead, // tracking on, the head straight ahead and still (the silent set)
    turnedStill, // tracking on, the head turned 30 degrees, before its resting engine arrives (headTracking/restingChain)
    moving // a new set offered every block: a crossfade always under way
};

struct Sets
{
    Sets()
    {
        const auto layoutId = getSpeakerLayoutByName (juce::String (juce::CharPointer_UTF8 (headTrackingLayout))).id;
        const LayoutResponses responses (layoutId, headTrackingRate);
        EarlyResponseSynthesis::Settings settings;
        settings.sampleRate = headTrackingRate;
        const auto built = std::chrono::steady_clock::now();
        synthesis = std::make_unique<EarlyResponseSynthesis> (
            HeadTrackingWorker::loadDefaultHrtf(),
            RoomModel(),
            EarlyResponseSynthesis::loudspeakersOf (getLayoutResponseKeys (layoutId)),
            responses.pointers,
            responses.length,
            settings);
        buildSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - built).count();

        for (int i = 0; i < numSweepSets; ++i)
        {
            sweep.emplace_back();
            synthesis->render (HeadOrientation::fromYawPitchRoll (30.0 + 0.96 * i, 0.0, 0.0), sweep.back());
        }
    }

    std::unique_ptr<EarlyResponseSynthesis> synthesis;
    std::vector<std::vector<std::array<std::vector<float>, 2>>> sweep;
    double buildSeconds = 0.0;
};

const Sets& getSets()
{
    static const Sets sets;
    return sets;
}

/** 7.1.4 at 48 kHz in blocks of 128: the layout's engine (BinauralProcessor), with the head-tracked change of the
    early responses beside it as the chain runs them. "rtf" is the real-time factor of both together; the
    "none" case is the engine alone in the same run, the reference the others are judged by
    ("ratio_to_untracked" = their rtf over its rtf, measured right after them). */
void headTrackingCost (benchmark::State& state)
{
    const auto head = (Head) state.range (0);
    const auto layoutId = getSpeakerLayoutByName (juce::String (juce::CharPointer_UTF8 (headTrackingLayout))).id;
    const auto& sets = getSets();
    BinauralProcessor engine (layoutId, headTrackingRate, headTrackingBlock);
    const int numInputs = engine.getNumSpeakers();
    const int crossfade = (int) std::lround (HeadTrackingWorker::Settings().crossfadeSeconds * headTrackingRate);
    HeadTrackedConvolver change (numInputs, sets.synthesis->getLength(), crossfade);
    NoiseSource noise (numInputs, headTrackingBlock, 11);
    std::vector<float> left ((size_t) headTrackingBlock), right ((size_t) headTrackingBlock);
    std::vector<float> earlyLeft ((size_t) headTrackingBlock), earlyRight ((size_t) headTrackingBlock);

    if (head == Head::turnedStill)
        change.offer (sets.sweep.front());

    BlockSchedule schedule;
    schedule.sampleRate = headTrackingRate;
    schedule.blockSize = headTrackingBlock;
    schedule.warmUpBlocks = getWarmUpBlocks (engine.getResponseLength(), headTrackingBlock);
    schedule.numBlocks = getBlocksToTime (headTrackingRate, headTrackingBlock);

    // The worker's part (offering a set: its transforms) runs untimed, in feed.
    const auto feed = [&] (int b)
    {
        if (head == Head::moving)
            change.offer (sets.sweep[(size_t) (b % numSweepSets)]);
    };

    const auto process = [&] (int b)
    {
        const auto* const* inputs = noise.getBlock (b);

        if (head != Head::none)
        {
            std::fill (earlyLeft.begin(), earlyLeft.end(), 0.0f);
            std::fill (earlyRight.begin(), earlyRight.end(), 0.0f);

            if (change.process (inputs, earlyLeft.data(), earlyRight.data(), headTrackingBlock))
                for (int i = 0; i < headTrackingBlock; ++i)
                    left[(size_t) i] += earlyLeft[(size_t) i], right[(size_t) i] += earlyRight[(size_t) i];
        }

        engine.process (inputs, left.data(), right.data(), headTrackingBlock);
        benchmark::DoNotOptimize (left.data());
    };

    for (auto _ : state)
    {
        timeBlocks (state, schedule, feed, process);

        BinauralProcessor untracked (layoutId, headTrackingRate, headTrackingBlock);
        const auto reference = measureRealTimeFactor (
            schedule,
            [] (int) {},
            [&] (int b)
            {
                untracked.process (noise.getBlock (b), left.data(), right.data(), headTrackingBlock);
                benchmark::DoNotOptimize (left.data());
            });
        state.counters["untracked_rtf"] = reference;
        state.counters["ratio_to_untracked"] = reference > 0.0 ? state.counters["rtf"] / reference : 0.0;
    }

    state.counters["sets_taken"] = (double) change.getNumSetsTaken();
}

/** The whole chain (MainProcessor: feeds, gain, engine, head tracking, "Tarn On" crossfade) of 7.1.4 at 48 kHz /
    128 with the head turned 30 degrees and resting, once its worker has handed it the engine with the change folded
    in (the convolver silent), against the same chain without head tracking in the same run ("ratio_to_untracked").
    Before timing, blocks run paced at about real time until the swap ("settle_ms": how long that took). */
void headTrackingRestingChain (benchmark::State& state)
{
    const auto layoutId = getSpeakerLayoutByName (juce::String (juce::CharPointer_UTF8 (headTrackingLayout))).id;
    const ChainSettings settings{ layoutId, headTrackingRate, headTrackingBlock, getLayoutChannelSet (layoutId) };
    AudioPluginAudioProcessor host;
    const ChainParameters parameters (host);
    HeadTrackingWorker worker ([] { return HeadOrientation::fromYawPitchRoll (30.0, 0.0, 0.0); },
                               &HeadTrackingWorker::loadDefaultHrtf,
                               HeadTrackingWorker::Settings());
    MainProcessor tracked (settings, parameters, nullptr, &worker);
    MainProcessor untracked (settings, parameters, nullptr);
    const int numChannels = settings.inputBus.size();
    NoiseSource noise (numChannels, headTrackingBlock, 13);
    juce::AudioBuffer<float> buffer (numChannels, headTrackingBlock);

    const auto run = [&] (MainProcessor& chain, int b)
    {
        const auto* const* inputs = noise.getBlock (b);

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.copyFrom (channel, 0, inputs[channel], headTrackingBlock);

        chain.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    const auto started = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds ((long) (1.0e6 * headTrackingBlock / headTrackingRate));
    int settleBlock = 0;

    while (worker.getNumRestingEngines() == 0 || tracked.getEarlyChange()->isConvolving())
    {
        run (tracked, settleBlock++);
        std::this_thread::sleep_for (period);

        if (std::chrono::steady_clock::now() - started > std::chrono::seconds (30))
        {
            state.SkipWithError ("the resting head's engine did not arrive");
            return;
        }
    }

    BlockSchedule schedule;
    schedule.sampleRate = headTrackingRate;
    schedule.blockSize = headTrackingBlock;
    schedule.warmUpBlocks = getWarmUpBlocks (tracked.getTailSamples(), headTrackingBlock);
    schedule.numBlocks = getBlocksToTime (headTrackingRate, headTrackingBlock);

    for (auto _ : state)
    {
        timeBlocks (
            state,
            schedule,
            [] (int) {},
            [&] (int b) { run (tracked, b); });
        const auto reference = measureRealTimeFactor (
            schedule,
            [] (int) {},
            [&] (int b) { run (untracked, b); });
        state.counters["untracked_rtf"] = reference;
        state.counters["ratio_to_untracked"] = reference > 0.0 ? state.counters["rtf"] / reference : 0.0;
    }

    // What the worker does for a resting head, timed on this thread (median of five): copy the chain's responses
    // (the change is added to them) and build the engine from them; a new orientation waits meanwhile.
    std::vector<double> buildMs;

    for (int i = 0; i < 5; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        auto responses = std::make_shared<ResponseSet>();
        responses->layoutId = layoutId;
        responses->sampleRate = headTrackingRate;

        for (const auto& entry : getImpulseResponses (layoutId))
            responses->responses.push_back (
                std::make_shared<RenderedResponse> (*ResponseCache::get (entry, headTrackingRate)));

        const BinauralProcessor engine (layoutId, headTrackingRate, headTrackingBlock, responses);
        benchmark::DoNotOptimize (&engine);
        buildMs.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (buildMs.begin(), buildMs.end());
    state.counters["engine_build_ms"] = buildMs[buildMs.size() / 2];
    state.counters["settle_ms"] =
        std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
    state.counters["convolving"] = tracked.getEarlyChange()->isConvolving() ? 1.0 : 0.0;
}

/** The worker's time per update: the change of all twelve early responses for one orientation (rendering the
    paths through the head-related set, matching, windowing), and offering it (transforming it into partitions), in
    one go, as the first turn and an offline render do it. In real time an update comes in two stages
    (headTracking/updateStage); the first is what a tracker's message waits for (headTracking/oscLatency). */
void headTrackingUpdate (benchmark::State& state)
{
    const auto& sets = getSets();
    HeadTrackedConvolver change (sets.synthesis->getNumLoudspeakers(), sets.synthesis->getLength(), headTrackingBlock);
    std::vector<std::array<std::vector<float>, 2>> rendered;
    std::vector<const float*> silence ((size_t) sets.synthesis->getNumLoudspeakers(), nullptr);
    std::vector<float> left ((size_t) HeadTrackedConvolver::partitionSize);
    std::vector<float> right ((size_t) HeadTrackedConvolver::partitionSize);
    double yaw = 10.0;

    for (auto _ : state)
    {
        sets.synthesis->render (HeadOrientation::fromYawPitchRoll (yaw, 5.0, 0.0), rendered);
        change.offer (rendered);
        state.PauseTiming();
        change.process (silence.data(), left.data(), right.data(), (int) left.size()); // takes it
        yaw += 1.0;
        state.ResumeTiming();
    }

    state.counters["synthesis_build_ms"] = 1000.0 * sets.buildSeconds;
    state.counters["paths_length"] = sets.synthesis->getLength();
}
enum class Stage
{
    direct, // every loudspeaker's direct sound, with the reflections as they were, and the change offered
    reflections // every loudspeaker's reflections, and the whole change offered
};

/** The worker's time per stage of an update in two stages (see HeadTrackingWorker): the first carries the
    direction and is what a tracker's message waits for; the second follows. */
void headTrackingUpdateStage (benchmark::State& state)
{
    const auto stage = (Stage) state.range (0);
    const auto& sets = getSets();
    HeadTrackedConvolver change (sets.synthesis->getNumLoudspeakers(), sets.synthesis->getLength(), headTrackingBlock);
    std::vector<std::array<std::vector<float>, 2>> rendered;
    std::vector<const float*> silence ((size_t) sets.synthesis->getNumLoudspeakers(), nullptr);
    std::vector<float> left ((size_t) HeadTrackedConvolver::partitionSize);
    std::vector<float> right ((size_t) HeadTrackedConvolver::partitionSize);
    EarlyResponseSynthesis::PathCache paths;
    sets.synthesis->renderPaths (HeadOrientation::fromYawPitchRoll (5.0, 5.0, 0.0), paths);
    double yaw = 10.0;

    for (auto _ : state)
    {
        const auto head = HeadOrientation::fromYawPitchRoll (yaw, 5.0, 0.0);

        if (stage == Stage::direct)
            sets.synthesis->renderDirect (head, paths);
        else
            for (int s = 0; s < sets.synthesis->getNumLoudspeakers(); ++s)
                sets.synthesis->renderReflections (s, head, paths);

        sets.synthesis->renderChange (paths, rendered);
        change.offer (rendered);
        state.PauseTiming();
        change.process (silence.data(), left.data(), right.data(), (int) left.size()); // takes it
        yaw += 1.0;
        state.ResumeTiming();
    }
}

/** From a tracker's message (a loopback datagram) to the sound changing, through a full-edition processor on a
    7.1.4 bus at 48 kHz / 128 run in real time (test::OscLatencyProbe): percentiles over the trials for the direct
    sound (first stage) and the reflections (second stage), beside the budget (one block + 10 ms) and the block
    period; "late_blocks" counts blocks that started after their deadline (a busy machine). */
void headTrackingOscLatency (benchmark::State& state)
{
    constexpr double allowanceMs = 10.0;

    for (auto _ : state)
    {
        const auto result = test::OscLatencyProbe::measure ((int) state.range (0));

        if (! result.error.empty())
        {
            state.SkipWithError (result.error.c_str());
            return;
        }

        std::vector<double> direct, whole;
        int withinBudget = 0;

        for (const auto& trial : result.trials)
        {
            direct.push_back (trial.directMs);
            whole.push_back (trial.wholeMs);
            withinBudget += trial.directMs >= 0.0 && trial.directMs <= result.blockMs + allowanceMs ? 1 : 0;
        }

        using test::OscLatencyProbe;
        state.counters["direct_p50_ms"] = OscLatencyProbe::percentile (direct, 0.5);
        state.counters["direct_p90_ms"] = OscLatencyProbe::percentile (direct, 0.9);
        state.counters["direct_max_ms"] = OscLatencyProbe::percentile (direct, 1.0);
        state.counters["whole_p50_ms"] = OscLatencyProbe::percentile (whole, 0.5);
        state.counters["whole_p90_ms"] = OscLatencyProbe::percentile (whole, 0.9);
        state.counters["whole_max_ms"] = OscLatencyProbe::percentile (whole, 1.0);
        state.counters["budget_ms"] = result.blockMs + allowanceMs;
        state.counters["block_ms"] = result.blockMs;
        state.counters["direct_within_budget"] = withinBudget;
        state.counters["trials"] = (double) result.trials.size();
        state.counters["late_blocks"] = result.lateBlocks;
        state.counters["blocks"] = result.blocks;
    }
}
} // namespace

void registerHeadTrackingBenchmarks (bool quick)
{
    for (const auto head : { Head::none, Head::straightAhead, Head::turnedStill, Head::moving })
        benchmark::RegisterBenchmark ("headTracking/cost", headTrackingCost)
            ->Args ({ (int) head })
            ->ArgNames ({ "head" })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("headTracking/restingChain", headTrackingRestingChain)
        ->Iterations (1)
        ->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("headTracking/update", headTrackingUpdate)
        ->Iterations (quick ? 5 : 20)
        ->Unit (benchmark::kMillisecond);

    for (const auto stage : { Stage::direct, Stage::reflections })
        benchmark::RegisterBenchmark ("headTracking/updateStage", headTrackingUpdateStage)
            ->Args ({ (int) stage })
            ->ArgNames ({ "reflections" })
            ->Iterations (quick ? 5 : 20)
            ->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("headTracking/oscLatency", headTrackingOscLatency)
        ->Args ({ quick ? 10 : 40 })
        ->ArgNames ({ "trials" })
        ->Iterations (1)
        ->Unit (benchmark::kMillisecond);
}

} // namespace korvane::bench
