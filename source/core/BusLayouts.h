#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane::BusLayouts
{

/** The channel count of a processor's main input or output bus; 0 when it has none. */
inline int getMainChannels (const juce::AudioProcessor& processor, bool isInput)
{
    const auto* bus = processor.getBus (isInput, 0);
    return bus != nullptr ? bus->getNumberOfChannels() : 0;
}

/** One input and one output bus with JUCE's canonical sets for those channel counts. */
inline juce::AudioProcessor::BusesLayout makeCanonical (int numInputs, int numOutputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));
    return layout;
}

} // namespace korvane::BusLayouts
