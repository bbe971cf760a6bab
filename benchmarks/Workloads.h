#pragma once

#include "core/PluginProcessor.h"
#include "rendering/Edition.h"
#include "rendering/ResponseCache.h"
#include "rendering/SpeakerLayout.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace korvane::bench
{

/** Noise on numChannels inputs (Gaussian, RMS 0.25), 257 blocks per channel that repeat: a prime number of
    blocks, so that the repetition never lines up with the engine's partitions.
*/
class NoiseSource
{
public:
    NoiseSource (int numChannels, int blockSize, unsigned seed);

    int getNumChannels() const noexcept { return (int) channels.size(); }
    int getBlockSize() const noexcept { return blockSize; }

    /** Input pointers for block b (valid until the next call). */
    const float* const* getBlock (int b);

    /** Channel c of block b. */
    const float* getChannel (int c, int b) const;

private:
    static constexpr int numSourceBlocks = 257;

    int blockSize;
    std::vector<std::vector<float>> channels;
    std::vector<const float*> pointers;
};

/** The responses of a catalogue layout at a sample rate, from the ResponseCache, as the engine takes them. */
struct LayoutResponses
{
    LayoutResponses (SpeakerLayoutID layoutId, double sampleRate);

    int getNumInputs() const noexcept { return (int) pointers.size(); }

    int length = 0;
    std::vector<std::shared_ptr<const RenderedResponse>> responses;
    std::vector<std::array<const float*, 2>> pointers;
};

/** A plug-in processor of that edition set up as a host sets it up for a layout: the layout's input bus (the
    full edition; the Lite keeps its stereo bus), "Channel Config" on the layout, "Tarn On" on, then the rate and
    block size and prepareToPlay, which builds the chain. Returns null and says why in error when the bus is
    refused or the chain running after prepareToPlay is not the layout's. [message thread]
*/
std::unique_ptr<AudioPluginAudioProcessor> makePreparedProcessor (const Edition& edition,
                                                                  SpeakerLayoutID layoutId,
                                                                  double sampleRate,
                                                                  int blockSize,
                                                                  std::string& error);

/** Plans, once per process, every transform size the engine can use (FftPlans, at its default rigour), before
    anything is timed. The engine's FFTW is its own copy, so the measured plans zita-convolver and the FFT
    comparison make in the system's FFTW cannot reach it; planning ours first keeps it so even where both are
    the same library.
*/
void planEngineTransforms();

/** zita-convolver's real-time factor on a workload: the responses (one pair per input), the noise on as
    many inputs, blocks of the source's size at sampleRate, numBlocks timed after a warm-up of twice the
    response.

    It runs synchronously: process (true) waits for every level each block, and the CPU time is the whole
    process's, so the work of its level threads (and handing blocks to them) is included. It uses FFTW's
    measured plans and its vector mode. Its smallest partition is 64 samples and at least one block: with blocks
    of 32 samples its output comes 96 samples late (measured with an impulse), with larger blocks on time, as
    our engine's does at every block size. Its output is right only once its level threads run, a few thousand
    samples in, which the warm-up covers. Returns 0 if it cannot be configured or started.
*/
double measureZitaRealTimeFactor (const std::vector<std::array<const float*, 2>>& responses,
                                  int responseLength,
                                  double sampleRate,
                                  NoiseSource& source,
                                  int numBlocks);

} // namespace korvane::bench
