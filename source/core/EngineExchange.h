#pragma once

#include "rendering/BinauralProcessor.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace korvane
{

/** Hands a rendering chain an engine with other responses (the head tracking worker's, with the change for a
    resting head folded into its early part) and takes the one it replaces, or the one it did not use, back to the
    worker, which frees it. One engine at a time is on its way.

    The chain's audio thread takes an offered engine, runs it beside its own until its history is whole, crossfades
    to it and swaps it in (swap), or gives it back unused (giveBack). Either way the exchange then holds an engine
    for the worker to collect, after which the next one may be offered. getBase tells which base the chain renders:
    the base of the last engine swapped in (0 for the chain's own).

    Threading: offer and collect on the worker's thread; take, swap and giveBack on the audio thread, which neither
    allocates nor frees anything here (engines move between owners; the worker frees them); getBase on any thread.
    Destroyed with the chain, off the audio thread.
*/
class EngineExchange
{
public:
    /** [worker] Offers an engine made for that base; false (the engine is freed) while another is on its way. */
    bool offer (std::unique_ptr<BinauralProcessor> engine, std::uint32_t base);

    /** [worker] The engine the chain has finished with (the one it replaced, or the one offered that it did not
        use), or null; after it the next engine may be offered. */
    std::unique_ptr<BinauralProcessor> collect();

    /** [worker] Whether an engine is on its way (offered, running in the chain, or waiting to be collected). */
    bool isBusy() const noexcept { return state.load (std::memory_order_acquire) != idle; }

    /** [audio] The engine offered, once; null when there is none. The exchange keeps owning it until swap or
        giveBack. */
    BinauralProcessor* take (std::uint32_t& base) noexcept;

    /** [audio] The taken engine becomes the chain's (into engine); the chain's previous engine waits to be
        collected. */
    void swap (std::unique_ptr<BinauralProcessor>& engine) noexcept;

    /** [audio] The taken engine goes back unused. */
    void giveBack() noexcept;

    /** [any] The base of the engine the chain renders with. */
    std::uint32_t getBase() const noexcept { return base.load (std::memory_order_acquire); }

private:
    enum State
    {
        idle, // the worker may offer
        offered, // the audio thread may take
        taken, // the audio thread runs it
        returned // the worker may collect
    };

    std::atomic<int> state{ idle };
    std::unique_ptr<BinauralProcessor> engine; // the worker's while idle or returned, the audio thread's otherwise
    std::uint32_t offeredBase = 0;
    std::atomic<std::uint32_t> base{ 0 };
};

} // namespace korvane
