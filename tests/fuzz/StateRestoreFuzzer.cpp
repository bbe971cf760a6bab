// libFuzzer entry: every input is a host's state blob for one long-lived processor.
#include "StateRestoreTarget.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static korvane::AudioPluginAudioProcessor processor;

    const auto problem = korvane::test::StateRestoreTarget::run (processor, data, size);

    if (! problem.empty())
    {
        std::fprintf (stderr, "unsound processor after restore: %s\n", problem.c_str());
        std::abort();
    }

    return 0;
}
