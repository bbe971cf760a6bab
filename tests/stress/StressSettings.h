#pragma once

namespace korvane::test
{

/** How long the stress test runs: a few seconds by default, minutes with --long. */
struct StressSettings
{
    static inline double seconds = 4.0;
};

} // namespace korvane::test
