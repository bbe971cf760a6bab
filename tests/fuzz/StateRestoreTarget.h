#pragma once

#include "core/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::test
{

/** What the state fuzzer and the corpus test do with one input: hand it to a processor as a host's state
    blob, run the deferred restore, and check that the processor is still sound. Returns an empty string when
    it is, else what is wrong.
*/
class StateRestoreTarget
{
public:
    static std::string run (AudioPluginAudioProcessor& processor, const std::uint8_t* data, std::size_t size);
};

} // namespace korvane::test
