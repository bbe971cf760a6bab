#include "BenchmarkRegistry.h"
#include "BlockTiming.h"
#include "FreshProcess.h"
#include "Workloads.h"
#include "core/ChainParameters.h"
#include "core/GracefulUpdatableMainProcessor.h"
#include "core/MainProcessor.h"
#include "core/PluginProcessor.h"
#include "rendering/BinauralProcessor.h"
#include "rendering/Edition.h"
#include "rendering/FftPlans.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/ResponseCache.h"
#include "rendering/SpeakerLayoutCatalogue.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace korvane::bench
{
namespace
{
constexpr int freshProcesses = 5;
constexpr double mebibyte = 1024.0 * 1024.0;

/** Wall-clock and CPU time of one call, in milliseconds. */
struct Elapsed
{
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

template <typename Function>
Elapsed timeCall (Function&& function)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const auto cpuStart = threadNanoseconds();
    function();
    const auto cpu = (double) (threadNanoseconds() - cpuStart) * 1.0e-6;
    return { std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - wallStart).count(), cpu };
}

/** Runs measure in freshProcesses fresh processes; each row is one process's numbers. */
std::vector<std::vector<double>> measureInFreshProcesses (const std::function<std::vector<double>()>& measure)
{
    std::vector<std::vector<double>> rows;

    for (int i = 0; i < freshProcesses; ++i)
        if (auto row = measureInFreshProcess (measure); ! row.empty())
            rows.push_back (std::move (row));

    return rows;
}

std::vector<double> getColumn (const std::vector<std::vector<double>>& rows, size_t column)
{
    std::vector<double> values;

    for (const auto& row : rows)
        values.push_back (row[column]);

    return values;
}

double getMaximum (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

/** The settings of a chain for a layout on its own input bus. */
ChainSettings makeSettings (SpeakerLayoutID layoutId, double sampleRate, int blockSize)
{
    return { layoutId, sampleRate, blockSize, getLayoutChannelSet (layoutId) };
}

/** The heap in use (mallinfo2: small blocks in every arena and mmapped blocks), in bytes. */
double getHeapBytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

/** A host's preparation: the rate and block size, then prepareToPlay. */
Elapsed timePrepare (AudioPluginAudioProcessor& processor, double sampleRate, int blockSize)
{
    return timeCall (
        [&]
        {
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
        });
}

//==============================================================================
/** Building a chain (the constructor of MainProcessor: responses from the cache, the engine's plan, the
    responses' spectra, its buffers) in a fresh process: the first build resamples the layout's responses and
    plans its FFT sizes, the second one in the same process finds both done.
    Arguments: layout ID, rate in Hz, largest block.
*/
void coldChainBuild (benchmark::State& state)
{
    const auto settings =
        makeSettings ((SpeakerLayoutID) state.range (0), (double) state.range (1), (int) state.range (2));

    for (auto _ : state)
    {
        const auto rows = measureInFreshProcesses (
            [settings]
            {
                AudioPluginAudioProcessor host;
                const ChainParameters parameters (host);
                const auto bytesBefore = (double) ResponseCache::getMemoryBytes();
                std::unique_ptr<MainProcessor> chain;

                const auto cold =
                    timeCall ([&] { chain = std::make_unique<MainProcessor> (settings, parameters, nullptr); });
                const auto bytesAfter = (double) ResponseCache::getMemoryBytes();
                chain.reset();

                const auto warm =
                    timeCall ([&] { chain = std::make_unique<MainProcessor> (settings, parameters, nullptr); });
                return std::vector<double>{ cold.wallMs, cold.cpuMs, warm.wallMs, bytesBefore, bytesAfter };
            });

        if (rows.empty())
        {
            state.SkipWithError ("no fresh process returned");
            return;
        }

        // Each response resampled holds two ears of the rendered length.
        const auto responseBytes = 2.0 * sizeof (float) * getRenderedResponseLength (settings.sampleRate);
        state.counters["cold_ms"] = getMedian (getColumn (rows, 0));
        state.counters["cold_max_ms"] = getMaximum (getColumn (rows, 0));
        state.counters["cold_cpu_ms"] = getMedian (getColumn (rows, 1));
        state.counters["warm_in_same_process_ms"] = getMedian (getColumn (rows, 2));
        state.counters["cache_bytes_before"] = getMaximum (getColumn (rows, 3));
        state.counters["responses_resampled"] = (rows[0][4] - rows[0][3]) / responseBytes;
        state.counters["processes"] = (double) rows.size();
    }

    state.SetLabel (getSpeakerLayout (settings.layoutId).name.toStdString());
}

/** prepareToPlay of the whole plug-in in a fresh process: the first one (the chain built from nothing), one at
    a new rate whose responses are not cached yet, one back at the first rate (cached) and one at the same
    settings again (the running chain is kept). Also the heap the first instance of a process takes once
    prepared (mallinfo2), which includes what later instances share: the cached responses, the FFT plans, the
    shared application state.
*/
void coldPrepare (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto rows = measureInFreshProcesses (
            []
            {
                const auto heapBefore = getHeapBytes();
                AudioPluginAudioProcessor processor;
                const auto first = timePrepare (processor, 48000.0, 512);
                const auto firstInstanceBytes = getHeapBytes() - heapBefore;
                const auto cacheBytes = (double) ResponseCache::getMemoryBytes();
                const auto newRate = timePrepare (processor, 96000.0, 512);
                const auto cachedRate = timePrepare (processor, 48000.0, 512);
                const auto same = timePrepare (processor, 48000.0, 512);
                return std::vector<double>{ first.wallMs, newRate.wallMs,     cachedRate.wallMs,
                                            same.wallMs,  firstInstanceBytes, cacheBytes };
            });

        if (rows.empty())
        {
            state.SkipWithError ("no fresh process returned");
            return;
        }

        state.counters["first_prepare_ms"] = getMedian (getColumn (rows, 0));
        state.counters["new_rate_uncached_ms"] = getMedian (getColumn (rows, 1));
        state.counters["new_rate_cached_ms"] = getMedian (getColumn (rows, 2));
        state.counters["same_settings_ms"] = getMedian (getColumn (rows, 3));
        state.counters["first_instance_heap_MiB"] = getMedian (getColumn (rows, 4)) / mebibyte;
        state.counters["first_instance_cache_KiB"] = getMedian (getColumn (rows, 5)) / 1024.0;
        state.counters["processes"] = (double) rows.size();
    }
}

/** What the ResponseCache holds in a fresh process for "Stereo" at 48 kHz, then for every response of the
    catalogue at 48 kHz, and how long decoding and resampling them took.
*/
void responseCacheMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto rows = measureInFreshProcesses (
            []
            {
                const auto stereo = timeCall ([] { LayoutResponses responses (0, 48000.0); });
                const auto stereoBytes = (double) ResponseCache::getMemoryBytes();
                std::set<const void*> distinct;

                const auto all = timeCall (
                    [&]
                    {
                        for (SpeakerLayoutID id = 0; id <= 41; ++id)
                            for (const auto& entry : getImpulseResponses (id))
                                if (distinct.insert (entry.data).second)
                                    ResponseCache::get (entry, 48000.0);
                    });

                return std::vector<double>{ stereoBytes,
                                            stereo.wallMs,
                                            (double) ResponseCache::getMemoryBytes(),
                                            (double) distinct.size(),
                                            all.wallMs };
            });

        if (rows.empty())
        {
            state.SkipWithError ("no fresh process returned");
            return;
        }

        state.counters["stereo_48k_KiB"] = rows[0][0] / 1024.0;
        state.counters["stereo_48k_ms"] = getMedian (getColumn (rows, 1));
        state.counters["all_48k_MiB"] = rows[0][2] / mebibyte;
        state.counters["all_responses"] = rows[0][3];
        state.counters["all_48k_ms"] = getMedian (getColumn (rows, 4));
    }
}

/** What planning the FFTs with FFTW_ESTIMATE (the default, for identical renders from every process) costs
    against FFTW_MEASURE: the build time (which includes planning the sizes the engine needs) and the real-time
    factor of the engine alone, each in fresh processes, alternately.
    Arguments: layout ID, rate in Hz, block size.
*/
void fftRigour (benchmark::State& state)
{
    const auto layoutId = (SpeakerLayoutID) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);

    const auto measureWith = [=] (FftPlans::Rigour rigour)
    {
        return [=]
        {
            // The responses are resampled before the clock starts: only planning differs.
            const LayoutResponses responses (layoutId, sampleRate);
            FftPlans::setRigour (rigour);
            std::unique_ptr<BinauralProcessor> binaural;
            const auto build =
                timeCall ([&] { binaural = std::make_unique<BinauralProcessor> (layoutId, sampleRate, blockSize); });

            NoiseSource noise (binaural->getNumSpeakers(), blockSize, 4);
            std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
            BlockSchedule schedule;
            schedule.sampleRate = sampleRate;
            schedule.blockSize = blockSize;
            schedule.warmUpBlocks = getWarmUpBlocks (binaural->getResponseLength(), blockSize);
            schedule.numBlocks = getBlocksToTime (sampleRate, blockSize);

            const auto realTimeFactor = measureRealTimeFactor (
                schedule,
                [] (int) {},
                [&] (int b) { binaural->process (noise.getBlock (b), left.data(), right.data(), blockSize); });
            return std::vector<double>{ build.wallMs, realTimeFactor };
        };
    };

    for (auto _ : state)
    {
        std::vector<std::vector<double>> estimate, measure;

        for (int i = 0; i < 3; ++i)
        {
            if (auto row = measureInFreshProcess (measureWith (FftPlans::Rigour::estimate)); ! row.empty())
                estimate.push_back (row);

            if (auto row = measureInFreshProcess (measureWith (FftPlans::Rigour::measure)); ! row.empty())
                measure.push_back (row);
        }

        if (estimate.empty() || measure.empty())
        {
            state.SkipWithError ("no fresh process returned");
            return;
        }

        state.counters["estimate_build_ms"] = getMedian (getColumn (estimate, 0));
        state.counters["measure_build_ms"] = getMedian (getColumn (measure, 0));
        state.counters["estimate_rtf"] = getMedian (getColumn (estimate, 1));
        state.counters["measure_rtf"] = getMedian (getColumn (measure, 1));
        state.counters["measure_over_estimate"] = state.counters["measure_rtf"] / state.counters["estimate_rtf"];
    }

    state.SetLabel (getSpeakerLayout (layoutId).name.toStdString());
}

//==============================================================================
/** Building a chain in this process once its responses are cached and its FFT sizes planned: what a rebuild
    for a layout change or a new block size costs. Median and worst of 20 builds.
    Arguments: layout ID, rate in Hz, largest block.
*/
void warmChainBuild (benchmark::State& state)
{
    const auto settings =
        makeSettings ((SpeakerLayoutID) state.range (0), (double) state.range (1), (int) state.range (2));
    AudioPluginAudioProcessor host;
    const ChainParameters parameters (host);

    // One build first, so that the cache and the plans are warm.
    auto chain = std::make_unique<MainProcessor> (settings, parameters, nullptr);
    std::vector<double> wall, cpu;

    for (auto _ : state)
    {
        for (int i = 0; i < 20; ++i)
        {
            chain.reset();
            const auto elapsed =
                timeCall ([&] { chain = std::make_unique<MainProcessor> (settings, parameters, nullptr); });
            wall.push_back (elapsed.wallMs);
            cpu.push_back (elapsed.cpuMs);
        }
    }

    state.counters["warm_ms"] = getMedian (wall);
    state.counters["warm_max_ms"] = getMaximum (wall);
    state.counters["warm_cpu_ms"] = getMedian (cpu);
    state.SetLabel (getSpeakerLayout (settings.layoutId).name.toStdString());
}

/** prepareToPlay of the whole plug-in in this process: at a new rate (48 and 96 kHz alternately, both cached,
    so a chain is built from the cache) and at the same settings as before (the running chain is kept). Medians
    and worst of 20 each.
*/
void warmPrepare (benchmark::State& state)
{
    std::string error;
    const auto processor = makePreparedProcessor (Edition::lite(), 0, 96000.0, 512, error);

    if (processor == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    // Both rates' responses in the cache before anything is timed.
    timePrepare (*processor, 48000.0, 512);
    std::vector<double> newRate, same;

    for (auto _ : state)
    {
        for (int i = 0; i < 20; ++i)
        {
            const auto rate = i % 2 == 0 ? 96000.0 : 48000.0;
            newRate.push_back (timePrepare (*processor, rate, 512).wallMs);
            same.push_back (timePrepare (*processor, rate, 512).wallMs);
        }
    }

    state.counters["new_rate_cached_ms"] = getMedian (newRate);
    state.counters["new_rate_cached_max_ms"] = getMaximum (newRate);
    state.counters["same_settings_ms"] = getMedian (same);
    state.counters["same_settings_max_ms"] = getMaximum (same);
}

/** A layout change on a running processor as a user hears it: from the choice of "Channel Config" to the new
    chain running (the poll noticing the choice, the build on the chain builder's thread, the fade-out, the swap
    on the message thread). Blocks of silence are processed at the pace of 48 kHz / 512 while the message loop
    runs in between. "Stereo" and "LFE2ch" alternately, median and worst of 6 changes.
*/
void layoutChange (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    std::string error;
    const auto processor = makePreparedProcessor (Edition::lite(), 0, 48000.0, 512, error);

    if (processor == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    const auto period = std::chrono::duration<double> (512.0 / 48000.0);
    const auto other = getSpeakerLayoutByName ("LFE2ch").id;
    auto& chain = processor->getRenderingChain();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::vector<double> times;

    for (auto _ : state)
    {
        for (int i = 0; i < 6; ++i)
        {
            const auto target = i % 2 == 0 ? other : 0;
            const auto start = Clock::now();
            auto nextBlock = start;
            processor->getApvtsManager().selectLayout (target);

            while (chain.getLayoutId() != target || chain.getState() != IGracefulUpdatableProcessor::Running)
            {
                if (Clock::now() - start > std::chrono::seconds (5))
                {
                    state.SkipWithError ("the layout change did not finish within 5 s");
                    return;
                }

                if (Clock::now() >= nextBlock)
                {
                    buffer.clear();
                    processor->processBlock (buffer, midi);
                    nextBlock += std::chrono::duration_cast<Clock::duration> (period);
                }

                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }

            times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        }
    }

    state.counters["until_running_ms"] = getMedian (times);
    state.counters["until_running_max_ms"] = getMaximum (times);
}

/** The heap one more plug-in instance takes for "Stereo" at 48 kHz / 512, from mallinfo2 (small blocks in every
    arena and mmapped blocks): once constructed, once prepared, and after rendering 0.5 s of noise; and its
    engine's own count. A first instance exists throughout, so that what all instances share (the cached
    responses, the FFT plans, the application state) is not counted again.
*/
void instanceMemory (benchmark::State& state)
{
    const auto render = [] (AudioPluginAudioProcessor& processor)
    {
        NoiseSource noise (2, 512, 5);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < 48; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise.getChannel (c, b), 512);

            processor.processBlock (buffer, midi);
        }
    };

    std::string error;
    const auto first = makePreparedProcessor (Edition::lite(), 0, 48000.0, 512, error);

    if (first == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    render (*first);

    for (auto _ : state)
    {
        const auto before = getHeapBytes();
        std::unique_ptr<AudioPluginAudioProcessor> second;
        const auto create = timeCall ([&] { second = std::make_unique<AudioPluginAudioProcessor> (Edition::lite()); });
        const auto constructed = getHeapBytes();
        second->getApvtsManager().selectLayout (0);
        const auto prepare = timePrepare (*second, 48000.0, 512);
        const auto prepared = getHeapBytes();
        render (*second);
        const auto rendering = getHeapBytes();

        const auto* chain = dynamic_cast<const MainProcessor*> (second->getRenderingChain().getMainProcessor());

        if (chain == nullptr)
        {
            state.SkipWithError ("no chain after prepareToPlay");
            return;
        }

        state.counters["constructed_MiB"] = (constructed - before) / mebibyte;
        state.counters["prepared_MiB"] = (prepared - before) / mebibyte;
        state.counters["instance_heap_MiB"] = (rendering - before) / mebibyte;
        state.counters["engine_MiB"] = (double) chain->getBinauralProcessor().getEngine().getMemoryBytes() / mebibyte;
        state.counters["create_ms"] = create.wallMs;
        state.counters["prepare_ms"] = prepare.wallMs;
        state.SetLabel ("Stereo | " + chain->getBinauralProcessor().getEngine().getPlan().describe());
    }
}
} // namespace

void registerSetupBenchmarks (bool quick)
{
    const auto registerOnce = [] (const char* name, void (*function) (benchmark::State&))
    { benchmark::RegisterBenchmark (name, function)->Iterations (1)->Unit (benchmark::kMillisecond); };

    const auto registerWithArgs =
        [] (const char* name, void (*function) (benchmark::State&), const std::vector<int64_t>& args)
    {
        benchmark::RegisterBenchmark (name, function)
            ->Args (args)
            ->ArgNames ({ "layout", "rate", "block" })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
    };

    const auto stereo = (int64_t) 0;
    const auto layout22 = (int64_t) getSpeakerLayoutByName ("22.2ch").id;

    // Fresh processes first, while this one has nothing cached.
    if (! quick)
    {
        for (const auto rate : { 44100, 48000, 96000, 192000 })
            registerWithArgs ("build/cold", coldChainBuild, { stereo, rate, 512 });

        registerWithArgs ("build/cold", coldChainBuild, { layout22, 48000, 512 });
    }

    registerOnce ("prepare/cold", coldPrepare);
    registerOnce ("memory/responseCache", responseCacheMemory);

    if (! quick)
    {
        registerWithArgs ("fftRigour", fftRigour, { stereo, 48000, 512 });
        registerWithArgs ("fftRigour", fftRigour, { layout22, 48000, 128 });
    }

    registerWithArgs ("build/warm", warmChainBuild, { stereo, 48000, 512 });

    if (! quick)
    {
        registerWithArgs ("build/warm", warmChainBuild, { stereo, 192000, 32 });
        registerWithArgs ("build/warm", warmChainBuild, { layout22, 48000, 128 });
    }

    registerOnce ("prepare/warm", warmPrepare);
    registerOnce ("memory/instance", instanceMemory);

    if (! quick)
        registerOnce ("layoutChange", layoutChange);
}

} // namespace korvane::bench
