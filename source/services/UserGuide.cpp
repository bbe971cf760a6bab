#include "services/UserGuide.h"

namespace korvane
{
UserGuide::UserGuide (juce::File moduleFileIn, juce::URL fallbackAddressIn)
    : moduleFile (std::move (moduleFileIn))
    , fallbackAddress (std::move (fallbackAddressIn))
{
}

UserGuide UserGuide::forRunningModule (juce::URL fallbackAddress)
{
    // JUCE finds the file that holds its own code: in a plug-in the shared object, not the host's executable.
    return UserGuide (juce::File::getSpecialLocation (juce::File::currentExecutableFile), std::move (fallbackAddress));
}

juce::File UserGuide::findPage() const
{
    const auto folder = moduleFile.getParentDirectory();
    const juce::File candidates[] = { folder.getSiblingFile ("Resources").getChildFile (fileName),
                                      folder.getChildFile (fileName),
                                      folder.getSiblingFile ("share/doc/tarn-processor").getChildFile (fileName) };

    for (const auto& candidate : candidates)
        if (candidate.existsAsFile())
            return candidate;

    return {};
}

juce::URL UserGuide::getAddress() const
{
    const auto page = findPage();
    return page == juce::File() ? fallbackAddress : juce::URL (page);
}
} // namespace korvane
