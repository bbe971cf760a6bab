#pragma once

namespace korvane::test
{

/** Counts heap allocations and blocking calls made on the calling thread while it is alive.

    It works by interposing malloc and its relatives (free included: every call into the heap counts; under
    AddressSanitizer and ThreadSanitizer, which own malloc, operator new instead) and the pthread lock, wait,
    yield and sleep calls in the test executable; the hosted plug-in's calls land in the same counters. A blocking call is one that waits:
    a mutex lock that finds the mutex held by another thread, a condition or semaphore wait, a sleep, or a
    yield (the spinning of a spin lock that waits). Mutex locks taken without waiting (for example JUCE's
    graph taking its nodes' callback locks, which nothing else holds) are counted apart, as acquisitions;
    try-locks are not counted at all.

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
    int getLockAcquisitions() const;

    /** Stops counting early; the counts stay readable. */
    void stop();

private:
    bool wasActive = false;
    bool stopped = false;
    int allocationsAtStart = 0;
    int blockingCallsAtStart = 0;
    int lockAcquisitionsAtStart = 0;
    int allocationsAtStop = 0;
    int blockingCallsAtStop = 0;
    int lockAcquisitionsAtStop = 0;
};

} // namespace korvane::test
