/*
 * Implements the sequence lock: publish puts four relaxed component stores between an odd and an
 * even sequence value, and tryRead keeps a copy only when it read the same even value before and
 * after.
 */
#include "OrientationHandoff.h"

namespace korvane
{

void OrientationHandoff::publish (const HeadOrientation& orientation) noexcept
{
    const auto start = sequence.load (std::memory_order_relaxed);
    // Odd from here; the release fence orders this value before the component stores for a reader
    // that sees them.
    sequence.store (start + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    w.store (orientation.getW(), std::memory_order_relaxed);
    x.store (orientation.getX(), std::memory_order_relaxed);
    y.store (orientation.getY(), std::memory_order_relaxed);
    z.store (orientation.getZ(), std::memory_order_relaxed);

    // Each publish adds 2: after three publishes the sequence is 6.
    sequence.store (start + 2, std::memory_order_release);
}

bool OrientationHandoff::tryRead (Reading& reading) const noexcept
{
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1) != 0)
            continue;

        const auto cw = w.load (std::memory_order_relaxed);
        const auto cx = x.load (std::memory_order_relaxed);
        const auto cy = y.load (std::memory_order_relaxed);
        const auto cz = z.load (std::memory_order_relaxed);
        // Keeps the second sequence load after the component loads.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) != before)
            continue;

        // Published components are a unit quaternion already; fromQuaternion only re-normalises them.
        if (const auto orientation = HeadOrientation::fromQuaternion (cw, cx, cy, cz))
        {
            reading.orientation = *orientation;
            // Halved: a sequence of 6 reports three publications.
            reading.sequence = before / 2;
            return true;
        }
    }

    return false;
}

} // namespace korvane
