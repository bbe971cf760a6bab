// The entry point of the full edition: JUCE's VST3, LV2 and standalone wrappers call it to create each instance.

#include "core/PluginProcessor.h"
#include "rendering/Vst3ChannelOrder.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    const auto& edition = korvane::Edition::full();
    const auto wrapper = juce::PluginHostType::getPluginLoadedAs();

    // A VST3 host that negotiates sets the track's arrangement and the layout follows it. Hosts that size a
    // plug-in by its default bus (Ardour fills a wider track with copies of a narrower plug-in, side by side)
    // need the widest bus to put one instance on a surround track: 24 channels, as the first 24 VST3 speakers,
    // which name no layout. Such a host (and one that keeps the default) hears "Stereo" until the user picks a
    // layout; a host that sets a named arrangement, 22.2 included, changes the bus and the layout follows.
    // The standalone monitor's JACK client registers as many input ports as its default bus has, whatever the
    // sound card has: it starts with the widest bus, which then follows the inputs made active under Options (all
    // by default; six of them a 5.1 bus, and so on). The LV2 wrapper's ports are the default bus: stereo.
    const auto widest = edition.getMaximumInputChannels();
    const auto input = wrapper == juce::AudioProcessor::wrapperType_VST3
        ? korvane::Vst3ChannelOrder::getChannelSet ((korvane::Vst3ChannelOrder::Arrangement (1) << widest) - 1)
        : wrapper == juce::AudioProcessor::wrapperType_Standalone ? juce::AudioChannelSet::discreteChannels (widest)
                                                                  : juce::AudioChannelSet::stereo();

    return new korvane::AudioPluginAudioProcessor (edition, input);
}
