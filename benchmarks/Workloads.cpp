/*
 * Builds the inputs the benchmarks run on: seeded Gaussian noise served block by block, the
 * responses of a layout fetched from ResponseCache with raw per-ear pointers, and a processor
 * prepared and checked for one layout, rate and block size. planEngineTransforms plans every
 * engine FFT size once per process, and measureZitaRealTimeFactor feeds a NoiseSource and
 * LayoutResponses-style pointers through a zita-convolver instance to time it against the same
 * blocks our engine gets.
 */
#include "Workloads.h"

#include "BlockTiming.h"
#include "core/GracefulUpdatableMainProcessor.h"
#include "rendering/FftPlans.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/LayoutChannelSets.h"
#include "services/ParameterIds.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace korvane::bench
{

NoiseSource::NoiseSource (int numChannels, int size, unsigned seed)
    : blockSize (size)
    , channels ((size_t) numChannels, std::vector<float> ((size_t) (size * numSourceBlocks)))
    , pointers ((size_t) numChannels)
{
    // A fixed seed gives identical noise in every process, so runs can be compared sample for
    // sample.
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.25f);

    for (auto& channel : channels)
        for (auto& sample : channel)
            sample = noise (random);
}

const float* NoiseSource::getChannel (int c, int b) const
{
    // Block indices wrap, so any number of blocks can be read: block numSourceBlocks + 1 returns
    // the same samples as block 1.
    return channels[(size_t) c].data() + (size_t) (b % numSourceBlocks) * (size_t) blockSize;
}

const float* const* NoiseSource::getBlock (int b)
{
    // The single pointers array is overwritten, so a returned block stays valid only until the
    // next getBlock call.
    for (int c = 0; c < getNumChannels(); ++c)
        pointers[(size_t) c] = getChannel (c, b);

    return pointers.data();
}

LayoutResponses::LayoutResponses (SpeakerLayoutID layoutId, double sampleRate)
    : length (getRenderedResponseLength (sampleRate))
{
    for (const auto& entry : getImpulseResponses (layoutId))
    {
        // Keeping the shared pointers holds each cached response alive, which keeps the raw ear
        // pointers pushed next valid for this object's lifetime.
        responses.push_back (ResponseCache::get (entry, sampleRate));
        pointers.push_back ({ responses.back()->ears[0].data(), responses.back()->ears[1].data() });
    }
}

std::unique_ptr<AudioPluginAudioProcessor> makePreparedProcessor (const Edition& edition,
                                                                  SpeakerLayoutID layoutId,
                                                                  double sampleRate,
                                                                  int blockSize,
                                                                  std::string& error)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor> (edition);

    // Only the full edition gets its input bus set to the layout; otherwise the bus is left as
    // constructed and the check below still compares it with the chain's.
    if (edition.isFull())
    {
        auto buses = processor->getBusesLayout();
        buses.getChannelSet (true, 0) = getLayoutChannelSet (layoutId);

        if (! processor->setBusesLayout (buses))
        {
            error = "the processor refused the layout's input bus";
            return nullptr;
        }
    }

    processor->getApvtsManager().selectLayout (layoutId);
    processor->getApvtsManager().setBoolParameterValue (ParameterIds::tarnOn, true);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto& chain = processor->getRenderingChain();

    // Any mismatch here returns null with error set, so callers never time a processor whose chain
    // is missing, still switching or built for another bus.
    if (chain.getMainProcessor() == nullptr || chain.getLayoutId() != layoutId
        || chain.getState() != IGracefulUpdatableProcessor::Running
        || chain.getMainProcessor()->getSettings().inputBus != processor->getBus (true, 0)->getCurrentLayout())
    {
        error = "prepareToPlay did not build the layout's chain for the bus";
        return nullptr;
    }

    return processor;
}

void planEngineTransforms()
{
    // Partitions run from 16 samples to half the longest response; the transforms are twice a partition.
    static const bool planned = []
    {
        // Sizes double from 32 while within twice storedResponseLength: for a length of 1000 that
        // plans 32, 64, ..., 1024, but not 2048.
        for (int size = 32; size <= 2 * storedResponseLength; size *= 2)
            FftPlans::get (size);

        return true;
    }();

    (void) planned;
}

double measureZitaRealTimeFactor (const std::vector<std::array<const float*, 2>>& responses,
                                  int responseLength,
                                  double sampleRate,
                                  NoiseSource& source,
                                  int numBlocks)
{
    const auto numInputs = (int) responses.size();
    const auto blockSize = source.getBlockSize();
    const auto quantum = (uint32_t) blockSize;
    // The smallest partition is never below the block size nor below Convproc::MINPART.
    const auto minPart = std::max<uint32_t> (Convproc::MINPART, quantum);

    planEngineTransforms();
    Convproc convolver;
    convolver.set_options (Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE);

    // A nonzero result means zita refused the configuration; 0.0 then stands for no measurement,
    // as it does after a failed start.
    if (convolver
            .configure ((uint32_t) numInputs, 2, (uint32_t) responseLength, quantum, minPart, Convproc::MAXPART, 0.0f)
        != 0)
        return 0.0;

    for (int s = 0; s < numInputs; ++s)
        for (int ear = 0; ear < 2; ++ear)
            convolver.impdata_create ((uint32_t) s,
                                      (uint32_t) ear,
                                      1,
                                      const_cast<float*> (responses[(size_t) s][(size_t) ear]),
                                      0,
                                      responseLength);

    // Its level threads get the default scheduling policy, as the thread that runs our engine here has.
    if (convolver.start_process (0, 0) != 0 || convolver.state() != Convproc::ST_PROC)
    {
        convolver.cleanup();
        return 0.0;
    }

    const auto runBlock = [&] (int b)
    {
        for (int s = 0; s < numInputs; ++s)
        {
            const auto* input = source.getChannel (s, b);
            std::copy (input, input + blockSize, convolver.inpdata ((uint32_t) s));
        }

        convolver.process (true);
        benchmark::DoNotOptimize (convolver.outdata (0));
    };

    const auto warmUpBlocks = getWarmUpBlocks (responseLength, blockSize);

    for (int b = 0; b < warmUpBlocks; ++b)
        runBlock (b);

    const auto begin = processNanoseconds();

    // Timed blocks continue after the warm-up ones, so the noise keeps moving rather than
    // repeating the warm-up blocks.
    for (int b = 0; b < numBlocks; ++b)
        runBlock (warmUpBlocks + b);

    const auto total = (double) (processNanoseconds() - begin);
    convolver.stop_process();

    // cleanup follows only once check_stop reports the level threads stopped, polled every
    // millisecond.
    while (! convolver.check_stop())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    convolver.cleanup();
    // Audio time over measured time: 100 blocks of 512 at 48 kHz are about 1.067 s, so 0.1 s
    // measured gives a factor near 10.7.
    return 1.0e9 * blockSize / sampleRate * numBlocks / total;
}

} // namespace korvane::bench
