#include "SpeakerIconResources.h"

namespace korvane
{

SpeakerIconResources::Resource SpeakerIconResources::find (Group, const char*)
{
    // The icon artwork is not embedded yet: every speaker draws no picture until it is.
    return {};
}

juce::Image SpeakerIconResources::load (Resource resource)
{
    if (resource.data == nullptr || resource.size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (resource.data, resource.size);
}

} // namespace korvane
