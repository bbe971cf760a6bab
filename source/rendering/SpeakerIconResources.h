#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane
{

/** The embedded speaker icon pictures (two groups of 52 PNGs with the same resource names).

    Threading: the lookups read constant data and may run on any thread; the images come from JUCE's
    shared cache of decoded pictures.
*/
class SpeakerIconResources
{
public:
    enum class Group
    {
        active,
        inactive
    };

    struct Resource
    {
        const void* data = nullptr;
        int size = 0;
    };

    /** The bytes of the icon with that resource name (e.g. "L_png"); empty when there is none. */
    static Resource find (Group group, const char* resourceName);

    /** Decodes a resource through the shared picture cache; a null image for an empty resource. */
    static juce::Image load (Resource resource);
};

} // namespace korvane
