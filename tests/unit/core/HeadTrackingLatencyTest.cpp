#include "support/OscLatencyProbe.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace korvane
{
namespace
{
/** From a tracker's message to the sound changing: one host block plus this. */
constexpr double latencyAllowanceMs = 10.0;

constexpr int numTrials = 8;

// A tracker's message through the loopback socket: every orientation is heard, never before it was sent, the
// direct sound first (the worker's first stage) and the reflections after it (the second). The times depend on
// the machine and the build (this one may be unoptimised): they are printed here and measured in the benchmarks
// (headTracking/oscLatency), not asserted.
TEST (HeadTrackingLatency, AnOscMessageTurnsTheDirectSoundFirstThenTheReflections)
{
    const auto result = test::OscLatencyProbe::measure (numTrials);
    ASSERT_TRUE (result.error.empty()) << result.error;
    ASSERT_EQ ((int) result.trials.size(), numTrials);
    std::printf ("%s", test::OscLatencyProbe::describe (result, result.blockMs + latencyAllowanceMs).c_str());

    for (size_t t = 0; t < result.trials.size(); ++t)
    {
        const auto& trial = result.trials[t];
        EXPECT_GE (trial.directMs, 0.0) << "trial " << t << ": never heard";
        EXPECT_FALSE (trial.changedBeforeTheSend) << "trial " << t;
        EXPECT_GE (trial.wholeMs, 0.0) << "trial " << t << ": the reflections never followed in a set of their own";
        EXPECT_LT (trial.directMs, trial.wholeMs) << "trial " << t << ": the direct sound did not come first";
    }
}

} // namespace
} // namespace korvane
