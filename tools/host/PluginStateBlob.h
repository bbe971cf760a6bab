#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane
{

/** The plug-in's own state inside what JUCE's VST3 hosting hands a host: getStateInformation of a hosted VST3
    plug-in gives the host's XML with the component state (base64) in it, and the component state is the
    plug-in's blob (JUCE's binary XML) followed by data JUCE's wrapper appends. Reading gives the plug-in's outer
    element; writing puts an edited element back, keeping everything else, and gives it to the plug-in as a host
    restores a project.

    Threading: the thread the host talks to the plug-in on.
*/
class PluginStateBlob
{
public:
    /** The plug-in's outer state element, or null when the state is not of that form. */
    static std::unique_ptr<juce::XmlElement> read (juce::AudioPluginInstance& plugin);

    /** Restores the plug-in's state with its outer element replaced by that one; false when the current state
        is not of the form read takes apart. */
    static bool write (juce::AudioPluginInstance& plugin, const juce::XmlElement& element);
};

} // namespace korvane
