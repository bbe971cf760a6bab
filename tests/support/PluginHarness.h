#pragma once

#include "PluginLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace korvane::test
{

/** The built VST3 bundle, loaded through JUCE's VST3 hosting exactly as a host loads it.

    Parameters are reached as a host reaches them, by their position and name. The plug-in runs its own
    message thread on Linux while no editor is open; timers and asynchronous work inside it therefore run
    without the test's help, while the test's own message loop delivers the host-side notifications.
    Threading: create, configure and destroy it on the test's message thread.
*/
class PluginHarness
{
public:
    explicit PluginHarness (double sampleRate = 48000.0,
                            int blockSize = 512,
                            PluginLoader::Edition edition = PluginLoader::Edition::lite);
    ~PluginHarness();

    juce::AudioPluginInstance& plugin() { return *instance; }
    const juce::PluginDescription& description() const { return pluginDescription; }

    /** The host-visible parameter with that name, or null. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    /** Sets a parameter by its value text (e.g. "LFE", "-6") as a host's generic editor does. */
    void setParameterText (const juce::String& name, const juce::String& text);

    bool setLayout (int numInputs, int numOutputs);

    /** Gives the input bus that channel set (the output stays stereo) and prepares again, as a host does when the
        track's format changes; false when the plug-in refuses it.
    */
    bool setInputBus (const juce::AudioChannelSet& input);

    void prepare (double sampleRate, int blockSize);

    /** Processes the whole buffer in blocks of at most the prepared size, in place. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Processes the buffer as one block, in place. */
    void processBlock (juce::AudioBuffer<float>& buffer);

    /** Processes silence and probes in real time until the plug-in renders steadily (its rendering chain is
        built and faded in); false on timeout. The steady response goes to steadyResponse, if given; with unlike,
        the plug-in must also render differently from that response (a new layout has reached the render).
    */
    bool settle (std::vector<float>* steadyResponse = nullptr, const std::vector<float>* unlike = nullptr);

    double getSampleRate() const { return preparedRate; }
    int getBlockSize() const { return preparedBlockSize; }

private:
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
};

} // namespace korvane::test
