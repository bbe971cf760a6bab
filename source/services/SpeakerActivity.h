#pragma once

#include "rendering/Speaker.h"

#include <atomic>
#include <cstddef>

namespace korvane
{

/** One loudspeaker's switch and fade: whether it is active, and the fade gain the audio thread moves towards
    1 (active) or 0 (switched off) over 100 ms.

    Threading: active is written on the message thread and read on the audio thread; gain is written only by
    the audio thread. Both are atomics.
*/
struct SpeakerActivity
{
    explicit SpeakerActivity (const Speaker& speakerIn)
        : speaker (speakerIn)
    {
    }

    SpeakerActivity (const SpeakerActivity& other)
        : speaker (other.speaker)
        , active (other.active.load())
        , gain (other.gain.load())
    {
    }

    Speaker speaker;
    std::atomic<bool> active{ true };
    std::atomic<float> gain{ 0.0f };
};

/** The gains at the start and at the end of one block's fade. */
struct GainRamp
{
    float startGain = 0.0f;
    float endGain = 0.0f;
};

/** A contiguous view of a layout's activities. */
template <typename Element>
struct SpeakerActivityView
{
    Element* first = nullptr;
    std::size_t count = 0;

    Element* begin() const noexcept { return first; }
    Element* end() const noexcept { return first + count; }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    Element& operator[] (std::size_t index) const noexcept { return first[index]; }
};

} // namespace korvane
