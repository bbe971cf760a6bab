#pragma once

#include "AlignedBuffer.h"
#include "FftPlans.h"
#include "PartitionPlan.h"
#include "SpectralKernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane
{

/** Convolves S loudspeaker feeds with one impulse response per feed and ear and sums them into two ear
    signals: left = sum over s of x_s * h_(s, left), right likewise. No gain, no normalisation, no latency.

    The responses are cut as a PartitionPlan says. The first samples of each block are rendered by a
    time-domain head (the in-block part of level 0's first partition, summed per output sample in a fixed
    order); everything else comes from uniformly partitioned overlap-save levels whose FFTs run only on
    complete, aligned blocks. Each level transforms each input once per block (shared by both ears), keeps a
    frequency-domain delay line of the window spectra and accumulates the products of all inputs and
    partitions per ear, so it needs two inverse transforms per block whatever the number of inputs. A level
    whose output is due later than its block end spreads that work over the callbacks of the slack, in
    proportion to the samples each callback advances, and finishes it by the deadline.

    Every level writes its own output ring per ear, and the output is the head plus the rings in level order.
    Together with transforms that only ever see whole blocks, this makes the output bit-identical however the
    host splits the same input into callbacks.

    Silent inputs cost next to nothing: a block of an input that is all zeros (-0 included) is not
    transformed, a window of two such blocks adds no products, the head leaves out an input whose head block
    is all zeros so far, and a level whose windows are all silent writes zeros without inverse transforms. A
    feed that falls silent still has signal in its older windows, whose products count until they have passed.
    Leaving out terms that are exact zeros gives exactly the same output as computing them (every sum starts
    at +0, so adding a zero product never changes it), which SilentInputs::computed lets the tests compare.

    Threading: construct and destroy off the audio thread (the constructor allocates and may plan FFTs).
    process and reset run on the audio thread, never concurrently with each other; they neither allocate,
    lock, wait nor throw. The getters may be called from the thread that calls process.
*/
class MatrixConvolver
{
public:
    /** Whether the work of inputs that are all zeros is left out (the output is the same either way). */
    enum class SilentInputs
    {
        skipped,
        computed
    };

    /** responses[s][ear] points to responseLength taps (ear 0 left, 1 right) of input s; they are copied and
        transformed, not kept. The plan must cover responseLength taps. Throws std::invalid_argument for an
        empty or null response list, a length below 1 or a plan too short; std::bad_alloc if out of memory.
        allowVectorKernels false forces the plain kernels, SilentInputs::computed the work of silent inputs
        (both for tests and comparisons).
    */
    MatrixConvolver (const std::vector<std::array<const float*, 2>>& responses,
                     int responseLength,
                     const PartitionPlan& plan,
                     bool allowVectorKernels = true,
                     SilentInputs silentInputs = SilentInputs::skipped);

    ~MatrixConvolver();

    MatrixConvolver (const MatrixConvolver&) = delete;
    MatrixConvolver& operator= (const MatrixConvolver&) = delete;

    /** Renders numSamples (0 or more, any number from call to call) of inputs[0 ... S) into left and right.
        The outputs may be the same buffers as any of the inputs.
    */
    void process (const float* const* inputs, float* left, float* right, int numSamples) noexcept;

    /** Clears all history: after it, silence in gives silence out. */
    void reset() noexcept;

    int getLatencyInSamples() const noexcept { return 0; }
    int getNumInputs() const noexcept { return numInputs; }
    int getResponseLength() const noexcept { return responseLength; }
    const PartitionPlan& getPlan() const noexcept { return plan; }
    bool isVectorised() const noexcept { return kernels.isVectorised(); }

    /** Work done by the last process call and since construction or the last reset, in the cost model's
        units (PartitionPlan): counted from the pieces actually executed, independent of timing.
    */
    double getLastCallWork() const noexcept { return lastCallWork; }
    double getTotalWork() const noexcept { return totalWork; }

    /** Bytes this engine allocated: response spectra, delay lines, rings and scratch buffers. */
    std::size_t getMemoryBytes() const noexcept;

private:
    struct Level
    {
        int size = 0;
        int numPartitions = 0;
        int outputDelay = 0;
        int deadline = 0;
        int numBins = 0;
        int numChunks = 0;
        int numWindowSlots = 0;
        int sliceChunks = 0;
        int numSlices = 0;
        int ringSize = 0;
        bool triangular = false;
        FftPlans::Transform transform;

        float* spectra = nullptr;
        std::size_t spectraChunkStride = 0;
        float* windows = nullptr;
        std::size_t windowChunkStride = 0;
        std::array<float*, 2> sums{};
        std::array<float*, 2> rings{};
        float* transformInput = nullptr;
        std::vector<int> runOffsets;
        int newestSlot = 0;

        // Which spectra hold only zeros: the newest block's (Z) per input, and each window slot's per input.
        std::vector<std::uint8_t> silentBlocks;
        std::vector<std::uint8_t> silentWindows;

        // The (window, response) pairs the current job multiplies: those whose window is not silent.
        std::vector<int> pairWindowOffsets;
        std::vector<int> pairSpectrumOffsets;
        int numPairs = 0;

        double forwardWork = 0.0;
        double inverseWork = 0.0;
        double jobWork = 0.0;

        bool jobActive = false;
        std::int64_t jobStart = 0;
        int nextUnit = 0;
        double doneWork = 0.0;
    };

    void layOut (const PartitionPlan& plan);
    void transformResponses (const std::vector<std::array<const float*, 2>>& responses);
    void processChunk (const float* const* inputs, int offset, float* left, float* right, int numSamples) noexcept;
    void startJob (Level& level) noexcept;
    void advanceJob (Level& level, int phase) noexcept;
    void runUnit (Level& level, int unit) noexcept;
    void transformBlock (Level& level, int input) noexcept;
    void listPairs (Level& level) noexcept;
    void writeOutput (Level& level, int ear) noexcept;
    double getUnitWork (const Level& level, int unit) const noexcept;
    bool isSilentBlock (const Level& level, int input) const noexcept;
    int getNumUnits (const Level& level) const noexcept { return numInputs + level.numSlices + 2; }

    const int numInputs;
    const int responseLength;
    const PartitionPlan plan;
    const SpectralKernels kernels;
    const bool skipSilence;
    const int headSize;
    int historySize = 0;
    double productScale = 1.0;

    std::vector<Level> levels;
    AlignedBuffer spectraStorage;
    AlignedBuffer stateStorage;

    float* history = nullptr; // numInputs rings of historySize samples
    float* headTaps = nullptr;
    std::size_t headTapStride = 0;
    float* spectrumScratch = nullptr;
    float* timeScratch = nullptr;
    std::array<float*, 2> chunkOutputs{};
    std::vector<const float*> headBlocks;
    std::vector<int> headInputs;

    // The position of each input's last sample that is not zero (-1 if none since the last reset).
    std::vector<std::int64_t> lastSignal;

    std::int64_t position = 0;
    double lastCallWork = 0.0;
    double totalWork = 0.0;
};

} // namespace korvane
