/*
 * Passes one engine at a time through idle, offered, taken and returned, with the atomic state as
 * the only synchronisation between the worker and the audio thread.
 */
#include "EngineExchange.h"

namespace korvane
{

bool EngineExchange::offer (std::unique_ptr<BinauralProcessor> newEngine, std::uint32_t newBase)
{
    // A refused engine is freed when the function returns, on the worker's thread.
    if (newEngine == nullptr || state.load (std::memory_order_acquire) != idle)
        return false;

    engine = std::move (newEngine);
    offeredBase = newBase;
    // The release store publishes engine and offeredBase before the audio thread can observe
    // offered.
    state.store (offered, std::memory_order_release);
    return true;
}

std::unique_ptr<BinauralProcessor> EngineExchange::collect()
{
    if (state.load (std::memory_order_acquire) != returned)
        return nullptr;

    auto finished = std::move (engine);
    state.store (idle, std::memory_order_release);
    return finished;
}

BinauralProcessor* EngineExchange::take (std::uint32_t& takenBase) noexcept
{
    int expected = offered;

    // The compare-exchange lets only one take succeed for each offer.
    if (! state.compare_exchange_strong (expected, taken, std::memory_order_acq_rel))
        return nullptr;

    takenBase = offeredBase;
    return engine.get();
}

void EngineExchange::swap (std::unique_ptr<BinauralProcessor>& chainEngine) noexcept
{
    // A relaxed load is enough because only this thread moves the state to taken.
    if (state.load (std::memory_order_relaxed) != taken)
        return;

    chainEngine.swap (engine);
    base.store (offeredBase, std::memory_order_release);
    state.store (returned, std::memory_order_release);
}

void EngineExchange::giveBack() noexcept
{
    if (state.load (std::memory_order_relaxed) == taken)
        state.store (returned, std::memory_order_release);
}

} // namespace korvane
