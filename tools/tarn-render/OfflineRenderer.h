#pragma once

#include "FileChannels.h"
#include "RenderOptions.h"
#include "services/OrientationTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace korvane
{

/** Renders an audio file through the plug-in bundle, block by block, as a host does offline.

    A head orientation is given to the plug-in as a host gives automation: its "Yaw", "Pitch" and "Roll" set
    before the block they apply to; a moving head (an OrientationTrack) is set before every piece of
    orientationPieceSamples. The plug-in processes offline (non-real-time), so each block waits for its head
    tracking to offer the set of the orientation just set: the file is the same in every run.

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

    /** After a failed run: whether the command line asked for what the plug-in cannot do (a head orientation
        of the Lite edition), rather than the files or the render failing. */
    bool failedOnTheCommandLine() const noexcept { return commandLineError; }

    /** Samples between two settings of a moving head's orientation: the head tracking's partition, the
        granularity at which the plug-in takes a new set. */
    static constexpr int orientationPieceSamples = 64;

    /** After a successful run: the layout ("Channel Config") and the plug-in that rendered the file. */
    const juce::String& getUsedLayout() const noexcept { return usedLayout; }
    const juce::String& getUsedPlugin() const noexcept { return usedPlugin; }

    /** After a successful run: a note about the SOFA or EQ file (lines of the EQ file left out), or empty. */
    const juce::String& getListenerNote() const noexcept { return listenerNote; }

    /** How long to wait for the plug-in to make the responses of a SOFA file or EQ. */
    static constexpr int listenerTimeoutMs = 300000;

private:
    // The steps of run, in order.
    bool checkPaths (juce::String& error) const;
    std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, juce::String& error) const;
    std::unique_ptr<juce::AudioPluginInstance>
        openPlugin (juce::AudioFormatReader& reader, const FileChannels& channels, juce::String& error);
    bool applyParameters (juce::AudioPluginInstance& plugin, juce::String& error);
    bool readOrientation (juce::String& error);
    bool findOrientationParameters (juce::AudioPluginInstance& plugin, juce::String& error);
    void setOrientation (double yawDegrees, double pitchDegrees, double rollDegrees);
    void setOrientationAt (double seconds);
    bool applyListenerFiles (juce::AudioPluginInstance& plugin, double sampleRate, juce::String& error);
    static std::unique_ptr<juce::AudioFormatWriter> openOutput (const juce::TemporaryFile& temporary,
                                                                double sampleRate);
    bool renderBlocks (juce::AudioFormatReader& reader,
                       juce::AudioPluginInstance& plugin,
                       juce::AudioFormatWriter& writer,
                       juce::String& error);

    RenderOptions options;
    std::optional<juce::String> wantedLayout; // the layout to render, where the plug-in has to be told
    std::vector<int> busChannels; // per file channel: the bus channel it feeds, -1 for none
    int fileChannels = 0;
    juce::String fileChannelsDescription, usedLayout, usedPlugin, listenerNote;
    std::optional<OrientationTrack> orientationTrack;
    std::array<juce::AudioProcessorParameter*, 3> orientationParameters{}; // yaw, pitch, roll; null when not turned
    bool commandLineError = false;
};

} // namespace korvane
