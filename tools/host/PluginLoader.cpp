/*
 * Finds and opens VST3 bundles for the tools. getDefaultBundle picks a bundle path from an
 * environment override or a fixed search order. describe scans a bundle with JUCE's VST3 format
 * and takes its first plug-in. load builds on describe to create an instance, reporting failures
 * through the error string instead of throwing.
 */
#include "PluginLoader.h"

namespace korvane
{

juce::File PluginLoader::getDefaultBundle (Edition edition)
{
    const auto full = edition == Edition::full;

    // The variable names another bundle, e.g. a Release or an installed one, for the tests that load it.
    if (const auto* overridden = std::getenv (full ? "TARN_FULL_VST3_BUNDLE" : "TARN_VST3_BUNDLE");
        overridden != nullptr && *overridden != 0)
        return juce::File (overridden);

    const juce::String name = full ? "Tarn Processor.vst3" : "Tarn Processor Lite.vst3";
    const auto bin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    // The build tree this program was built in; then beside an installed or unpacked bin/ (<prefix>/lib/vst3);
    // then where Linux hosts look for VST3 plug-ins.
    const juce::File candidates[] = {
        bin.getChildFile (full ? TARN_BUILD_TREE_FULL_BUNDLE : TARN_BUILD_TREE_LITE_BUNDLE),
        bin.getSiblingFile ("lib/vst3").getChildFile (name),
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile (name),
        juce::File ("/usr/local/lib/vst3").getChildFile (name),
        juce::File ("/usr/lib/vst3").getChildFile (name),
    };

    // VST3 bundles are folders, so only a directory counts as found.
    for (const auto& candidate : candidates)
        if (candidate.isDirectory())
            return candidate;

    // When nothing is found, the build's path is returned so that describe can report it as
    // missing.
    return candidates[0];
}

bool PluginLoader::describe (const juce::File& bundle, juce::PluginDescription& description, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "plug-in bundle not found: " + bundle.getFullPathName();
        return false;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return false;
    }

    // Only the first plug-in is used when a bundle holds several.
    description = *found.getFirst();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance>
    PluginLoader::load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::PluginDescription description;

    if (! describe (bundle, description, error))
        return {};

    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    // Ensures a null result always comes with a message, even when JUCE leaves the error empty.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}

} // namespace korvane
