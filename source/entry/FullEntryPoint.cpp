// The entry point of the full edition: JUCE's VST3, LV2 and standalone wrappers call it to create each instance.

#include "core/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    const auto& edition = korvane::Edition::full();

    // In a host the input bus starts stereo and follows the track. The standalone monitor's JACK client registers
    // as many input ports as its default bus has, whatever the sound card has: it starts with the widest bus,
    // which then follows the inputs made active under Options (all by default; six of them a 5.1 bus, and so on).
    const auto standalone = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
    const auto input = standalone ? juce::AudioChannelSet::discreteChannels (edition.getMaximumInputChannels())
                                  : juce::AudioChannelSet::stereo();

    return new korvane::AudioPluginAudioProcessor (edition, input);
}
