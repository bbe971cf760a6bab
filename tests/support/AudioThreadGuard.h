#pragma once

namespace korvane::test
{

/** Counts heap allocations and blocking lock or wait calls made on the calling thread while it is alive.

    It works by replacing operator new and interposing the pthread lock, wait, yield and sleep calls in the
    test executable; the hosted plug-in's calls land in the same counters. try-locks are not counted: they
    never block.

    Usage: construct it on the audio thread around the code under test, then read the counts.
*/
class AudioThreadGuard
{
public:
    AudioThreadGuard();
    ~AudioThreadGuard();

    AudioThreadGuard (const AudioThreadGuard&) = delete;
    AudioThreadGuard& operator= (const AudioThreadGuard&) = delete;

    int getAllocations() const;
    int getBlockingCalls() const;

    /** Stops counting early; the counts stay readable. */
    void stop();

private:
    bool wasActive = false;
    bool stopped = false;
    int allocationsAtStart = 0;
    int blockingCallsAtStart = 0;
    int allocationsAtStop = 0;
    int blockingCallsAtStop = 0;
};

} // namespace korvane::test
