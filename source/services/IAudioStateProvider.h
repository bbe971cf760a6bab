#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

/** The plug-in processor as seen by components that follow its audio configuration: a change broadcaster
    that sends a change message after every successful bus-layout change, and answers the current sample rate,
    block size and buses layout.

    Threading: change messages are delivered asynchronously on the message thread.
*/
class IAudioStateProvider : public juce::ChangeBroadcaster
{
public:
    ~IAudioStateProvider() override = default;

    virtual double getSampleRate() const = 0;
    virtual int getBlockSize() const = 0;
    virtual juce::AudioProcessor::BusesLayout getBusesLayout() const = 0;
};

} // namespace korvane
