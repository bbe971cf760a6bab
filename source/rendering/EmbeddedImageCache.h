#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane
{

/** Decodes the embedded pictures once per process and shares them, like JUCE's ImageCache, but without a
    timer: JUCE's cache runs one, and when a host unloads the plug-in soon after its last instance, JUCE's own
    shutdown destroys that timer on the host's thread while it still runs. This cache drops what nobody uses
    when asked (the editor asks as it closes) and everything when the last processor goes.

    Threading: any thread (a mutex guards the table); in practice the message thread.
*/
class EmbeddedImageCache
{
public:
    /** The decoded picture of those bytes; a null image when they are not a picture. */
    static juce::Image get (const void* data, int size);

    /** Forgets the pictures that only the cache still holds. */
    static void releaseUnused();

    /** Forgets every picture; pictures still held elsewhere stay valid. */
    static void clear();
};

} // namespace korvane
