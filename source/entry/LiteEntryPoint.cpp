// The entry point of the lite edition: JUCE's VST3 and LV2 wrappers call it to create each instance.

#include "core/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new korvane::AudioPluginAudioProcessor (korvane::Edition::lite());
}
