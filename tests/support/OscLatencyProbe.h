#pragma once

#include <string>
#include <vector>

namespace korvane::test
{

/** Measures how soon a head tracker's message is heard: a full-edition processor on a 7.1.4 bus with its OSC
    receiver on a loopback port, noise on every loudspeaker, blocks of 128 samples at 48 kHz processed in real time
    (each block waits for its deadline; a block that is late runs at once), and a second processor, never turned,
    fed the same input. Each trial starts with the head straight ahead (the two render the same, bit for bit),
    sends one orientation from a loopback UDP socket at a random moment within a block and stamps the wall clock;
    the first sample at which the two outputs differ is the direct sound turning (the worker's first stage), and
    the block in which the chain takes its second set the reflections turning (the second stage).

    Threading: the message thread (it creates the processors).
*/
class OscLatencyProbe
{
public:
    struct Trial
    {
        double directMs = -1.0; // from the send to the first changed sample; -1 when nothing changed in time
        double wholeMs = -1.0; // from the send to the end of the block that took the whole set; -1 when none did
        bool changedBeforeTheSend = false;
    };

    struct Result
    {
        std::vector<Trial> trials;
        double blockMs = 0.0;
        int lateBlocks = 0; // blocks whose processing started after their deadline
        int blocks = 0;
        std::string error; // the probe itself could not run (no head-related set, no port)
    };

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 128;

    /** Runs the trials (after a first turn that loads what head tracking needs). */
    static Result measure (int numTrials, unsigned seed = 1);

    /** The value below which that fraction (0 to 1) of the values lies; -1 for none. */
    static double percentile (std::vector<double> values, double fraction);

    /** One line per stage: percentiles and the largest value, and how many trials met a budget. */
    static std::string describe (const Result& result, double budgetMs);
};

} // namespace korvane::test
