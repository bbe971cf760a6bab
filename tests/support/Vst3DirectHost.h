#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test
{

/** A host that talks VST3 to a bundle directly, as DAWs do, without JUCE's hosting on its side: it loads the
    bundle's shared object, creates the first audio effect of its factory (component and edit controller,
    connected), sets the bus arrangements it is given, and hands the buffers in the order of the arrangement's
    speakers. Parameters are found by their title in the controller's list and changed through the process
    call's parameter queue, as hosts send automation.

    Tests that use JUCE's hosting see the bundle through JUCE's own channel mapping, which the plug-in's wrapper
    mirrors; this host sees what a DAW sees.

    Threading: one thread (the test's) does everything; the bundle runs its own message thread.
*/
class Vst3DirectHost
{
public:
    using Arrangement = std::uint64_t;

    /** Loads the bundle (the .vst3 folder); isLoaded() says whether that worked, getError() why not. */
    explicit Vst3DirectHost (const std::string& bundlePath);
    ~Vst3DirectHost();

    bool isLoaded() const noexcept;
    const std::string& getError() const noexcept;

    /** setBusArrangements with this input and a stereo output; true when the plug-in accepted it. */
    bool setInputArrangement (Arrangement input);

    /** The plug-in's current arrangement of its input bus, as it answers getBusArrangement. */
    Arrangement getInputArrangement() const;

    /** The channel count of the plug-in's input bus in its bus info (what hosts size a plug-in by). */
    int getDefaultInputChannels() const;

    /** setupProcessing, setActive (true), setProcessing (true). */
    bool startProcessing (double sampleRate, int maximumBlockSize);
    void stopProcessing();

    /** The normalised value of a parameter, by title; -1 when there is none. */
    double getParameter (const std::string& title) const;

    /** The parameter's value as text, as the plug-in shows it. */
    std::string getParameterText (const std::string& title) const;

    /** The normalised value of a choice parameter's entry with that text, or -1. */
    double findChoice (const std::string& title, const std::string& text) const;

    /** Queues a change of the parameter (normalised), sent with the next process call. */
    void setParameter (const std::string& title, double normalisedValue);

    /** One process call: inputs[c] is the host's channel c of the input bus (in the arrangement's order), the
        output is two channels; numSamples at most the maximum block size.
    */
    void process (const std::vector<const float*>& inputs, float* left, float* right, int numSamples);

    /** Renders a whole signal (one vector per host channel, all the same length) in blocks of blockSize into
        two output channels.
    */
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input, int blockSize);

    /** Processes blocks of silence, with an impulse probe on every channel now and then, while real time
        passes, until three probes in a row gave the same non-silent response (the plug-in's own message
        thread has built its chain and finished its fades), then flushes with silence. False after timeoutMs.
    */
    bool settle (int numChannels, int blockSize, int timeoutMs = 15000);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace korvane::test
