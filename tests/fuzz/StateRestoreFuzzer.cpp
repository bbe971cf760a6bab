// libFuzzer entry: every input is a host's state blob for one long-lived processor.
#include "StateRestoreTarget.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Created once and kept to the end of the process: libFuzzer exits without unwinding, and JUCE's own
    // statics would otherwise be torn down in an order that JUCE does not expect.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new korvane::AudioPluginAudioProcessor();
    juce::ignoreUnused (juce);

    const auto problem = korvane::test::StateRestoreTarget::run (*processor, data, size);

    if (! problem.empty())
    {
        std::fprintf (stderr, "unsound processor after restore: %s\n", problem.c_str());
        std::abort();
    }

    return 0;
}
