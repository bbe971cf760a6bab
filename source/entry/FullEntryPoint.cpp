// The entry point of the full edition's bundle: JUCE's VST3 wrapper calls it to create each instance.

#include "core/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new korvane::AudioPluginAudioProcessor (korvane::Edition::full());
}
