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

    // The build passes the folder of the bundle's shared object: <bundle>/Contents/<arch>-linux.
    return juce::File (full ? TARN_FULL_VST3_BINARY_DIR : TARN_DEFAULT_VST3_BINARY_DIR)
        .getParentDirectory()
        .getParentDirectory();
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

    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}

} // namespace korvane
