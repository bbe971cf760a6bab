#pragma once

#include "rendering/HeadOrientation.h"

#include <atomic>
#include <cstdint>

namespace korvane
{

/** Hands the latest head orientation from one writing thread to any number of readers without locks or
    allocation: a sequence lock around four atomic components.

    The writer makes the sequence odd, stores the components, and makes it even again; a reader takes the components
    only when the sequence was even and unchanged around its copy. A reader never waits: when a write is under way
    in each of its few attempts, it reports nothing and keeps what it had (the next block reads the new value).

    Threading: publish from one thread at a time (the writer may change only while nothing publishes, e.g. after
    the writing thread has been joined); tryRead from any thread, the audio thread included.
*/
class OrientationHandoff
{
public:
    struct Reading
    {
        HeadOrientation orientation;

        /** How many orientations have been published: a reader that sees a new number has a new orientation. */
        std::uint64_t sequence = 0;
    };

    OrientationHandoff() = default;

    void publish (const HeadOrientation& orientation) noexcept;

    /** The latest orientation and its number; false, leaving reading as it was, when a write kept overlapping. */
    bool tryRead (Reading& reading) const noexcept;

    /** How many times a reader tries before it gives up for now. */
    static constexpr int readAttempts = 4;

private:
    std::atomic<std::uint64_t> sequence{ 0 };
    std::atomic<double> w{ 1.0 }, x{ 0.0 }, y{ 0.0 }, z{ 0.0 };

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);

    OrientationHandoff (const OrientationHandoff&) = delete;
    OrientationHandoff& operator= (const OrientationHandoff&) = delete;
};

} // namespace korvane
