#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane
{

/** Loads a VST3 bundle through JUCE's VST3 hosting, as a host does.

    Threading: message thread (JUCE creates VST3 instances there).
*/
class PluginLoader
{
public:
    enum class Edition
    {
        lite,
        full
    };

    /** The edition's bundle: the one the environment variable TARN_VST3_BUNDLE (Lite) or TARN_FULL_VST3_BUNDLE
        (full edition) names, else the first that exists of: the one this build produced, the one in lib/vst3
        beside the program's bin folder (an installed or unpacked release), ~/.vst3, /usr/local/lib/vst3 and
        /usr/lib/vst3. None there: the build's (whose absence the loader then reports).
    */
    static juce::File getDefaultBundle (Edition edition = Edition::lite);

    /** The first plug-in of the bundle, instantiated for that rate and block size; null with a message in
        error when the bundle cannot be loaded.
    */
    static std::unique_ptr<juce::AudioPluginInstance>
        load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

    /** The description of the bundle's first plug-in, as a host's scan would report it. */
    static bool describe (const juce::File& bundle, juce::PluginDescription& description, juce::String& error);
};

} // namespace korvane
