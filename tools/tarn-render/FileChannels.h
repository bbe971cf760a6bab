#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace korvane
{

/** How a file's channels reach the plug-in's input bus, as a host puts a multichannel file on a track.

    A WAVE file's channel mask names each channel's loudspeaker; JUCE reads it into a channel set whose types
    follow the mask's bits. WAVE calls the surrounds of a 7.1 file "back" (BL/BR) and "side" (SL/SR), where VST3's
    7.x arrangements have rear and side surrounds; a 5.1 file's surrounds are "back" or "side" and VST3's 5.1 has
    plain surrounds. The bus takes VST3's names for them, so that a 5.1 or 7.1.4 file's bus is the arrangement of
    the plug-in's 5.1 or 7.1.4 layout. A file without a usable mask gets a generic bus of its channel count whose
    channels keep the file's order.

    Threading: a plain value; any thread.
*/
class FileChannels
{
public:
    /** The bus for a file with that channel set (as the reader reports it) and that many channels. */
    FileChannels (const juce::AudioChannelSet& fileSet, int numChannels);

    const juce::AudioChannelSet& getBus() const noexcept { return bus; }

    /** The bus channel that carries the file's channel. */
    int getBusChannel (int fileChannel) const { return busChannels.at ((size_t) fileChannel); }

    /** True when the file's channel mask named every channel. */
    bool isNamed() const noexcept { return named; }

private:
    juce::AudioChannelSet bus;
    std::vector<int> busChannels;
    bool named = false;
};

} // namespace korvane
