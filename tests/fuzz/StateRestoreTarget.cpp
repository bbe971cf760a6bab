/*
 * Feeds one blob to a processor through both restore paths, lets the message loop run the deferred
 * job, then checks that every parameter lies within 0 to 1, that the layout is one of three names,
 * and that the state still saves.
 */
#include "StateRestoreTarget.h"

#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"

#include <juce_events/juce_events.h>

namespace korvane::test
{

std::string StateRestoreTarget::run (AudioPluginAudioProcessor& processor, const std::uint8_t* data, std::size_t size)
{
    // What the deferred job does, at once; and the host's entry, whose job the message loop then runs.
    processor.restoreState (juce::MemoryBlock (data, size));
    // The size is clamped to int's maximum because setStateInformation takes an int length.
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();

        // NaN fails isfinite and is caught here, since both range comparisons are false for NaN.
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            return "parameter " + parameter->getName (64).toStdString() + " is " + std::to_string (value);
    }

    const auto layout = processor.getApvtsManager().getParameterText (ParameterIds::channelConfig);

    if (layout != "Stereo" && layout != "LFE" && layout != "LFE2ch")
        return "layout " + layout.toStdString();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (saved.getSize() < 9)
        return "the state cannot be saved any more";

    return {};
}

} // namespace korvane::test
