#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvane
{

class BinauralProcessor;
class GainProcessor;

/** The rendering graph of a main processor: input -> master gain -> binaural rendering -> output. The graph
    owns the four nodes; the pointers only refer to them.
*/
struct MainProcessorGraph
{
    juce::AudioProcessorGraph graph;
    juce::AudioProcessor* inputNode = nullptr;
    BinauralProcessor* binauralProcessor = nullptr;
    GainProcessor* gainProcessor = nullptr;
    juce::AudioProcessor* outputNode = nullptr;
};

} // namespace korvane
