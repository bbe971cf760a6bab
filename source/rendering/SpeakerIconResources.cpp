#include "SpeakerIconResources.h"

#include "rendering/EmbeddedImageCache.h"

#include <ActiveSpeakerIcons.h>
#include <InactiveSpeakerIcons.h>

namespace korvane
{

SpeakerIconResources::Resource SpeakerIconResources::find (Group group, const char* resourceName)
{
    int size = 0;
    const auto* data = group == Group::active ? ActiveSpeakerIcons::getNamedResource (resourceName, size)
                                              : InactiveSpeakerIcons::getNamedResource (resourceName, size);
    return { data, data != nullptr ? size : 0 };
}

juce::Image SpeakerIconResources::load (Resource resource)
{
    if (resource.data == nullptr || resource.size <= 0)
        return {};

    return EmbeddedImageCache::get (resource.data, resource.size);
}

} // namespace korvane
