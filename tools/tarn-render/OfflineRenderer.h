#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace korvane
{

/** Renders an audio file through the plug-in bundle, block by block, as a host does offline.

    Threading: message thread (the plug-in is created there); processing runs on the same thread.
*/
class OfflineRenderer
{
public:
    explicit OfflineRenderer (RenderOptions options);

    /** Called with the rendered fraction, 0 to 1. */
    std::function<void (double)> onProgress;

    /** Renders; on failure returns false with one line in error. The output file is written only on success. */
    bool run (juce::String& error);

private:
    bool applyParameters (juce::AudioPluginInstance& plugin, juce::String& error) const;

    RenderOptions options;
};

} // namespace korvane
