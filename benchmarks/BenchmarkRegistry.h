#pragma once

namespace korvane::bench
{

/** Each registers one file's benchmarks; main calls them in this order, which is the order they run in.
    The setup benchmarks come first: their fresh processes are forked while this process has neither
    resampled a response nor planned an FFT, so that what they measure as cold is cold.

    quick (the program's --quick) registers only the cases the targets name, for a run of a few minutes.
*/
void registerSetupBenchmarks (bool quick);
void registerRenderingBenchmarks (bool quick);
void registerEngineBenchmarks (bool quick);
void registerFftBenchmarks (bool quick);
void registerSynthesisBenchmarks (bool quick);
void registerHeadTrackingBenchmarks (bool quick);

} // namespace korvane::bench
