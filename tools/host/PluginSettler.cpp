#include "PluginSettler.h"

#include <juce_events/juce_events.h>

namespace korvane
{
namespace
{
/** Time for the plug-in's own timers to notice its configuration, before the first probe counts. */
constexpr int minimumWaitMs = 250;
constexpr int pauseBetweenProbesMs = 20;
constexpr int requiredEqualProbes = 3;

/** Longer than any response the plug-in renders (170.7 ms), so a probe's whole tail is captured. */
constexpr double probeSeconds = 0.25;

void processSilence (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& block, int numSamples)
{
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += block.getNumSamples())
    {
        block.clear();
        plugin.processBlock (block, midi);
    }
}

/** The response to an impulse on every input channel, output channel after output channel. The channels beyond
    the outputs are left out: they still hold the impulses, which would make a silent plug-in (one swapping its
    chain, say) look like a steady one.
*/
std::vector<float> probe (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& block, int length)
{
    juce::MidiBuffer midi;
    std::vector<float> response;
    const auto numOutputs = juce::jmin (block.getNumChannels(), plugin.getTotalNumOutputChannels());
    response.reserve ((size_t) (length * numOutputs));

    for (int done = 0; done < length; done += block.getNumSamples())
    {
        block.clear();

        if (done == 0)
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                block.setSample (channel, 0, 1.0f);

        plugin.processBlock (block, midi);

        for (int channel = 0; channel < numOutputs; ++channel)
            response.insert (response.end(),
                             block.getReadPointer (channel),
                             block.getReadPointer (channel) + block.getNumSamples());
    }

    return response;
}

/** Lets time pass; on the message thread, the host's own messages are delivered meanwhile. */
void wait (int milliseconds)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        messageManager->runDispatchLoopUntil (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}

bool isSilent (const std::vector<float>& response)
{
    return std::all_of (response.begin(), response.end(), [] (float sample) { return sample == 0.0f; });
}

bool isSame (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-6f)
            return false;

    return true;
}
} // namespace

bool PluginSettler::settle (juce::AudioProcessor& plugin,
                            double sampleRate,
                            int blockSize,
                            int numChannels,
                            int timeoutMs,
                            std::vector<float>* steadyResponse,
                            const std::vector<float>* unlike)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    const auto probeLength = (int) std::ceil (probeSeconds * sampleRate);
    const auto start = juce::Time::getMillisecondCounter();
    const auto elapsed = [start] { return (int) (juce::Time::getMillisecondCounter() - start); };

    // Keep processing while the plug-in's timers first look at its configuration.
    while (elapsed() < minimumWaitMs)
    {
        processSilence (plugin, block, blockSize);
        wait (2);
    }

    std::vector<float> previous;
    int equalProbes = 0;

    while (elapsed() < timeoutMs)
    {
        const auto response = probe (plugin, block, probeLength);

        if (isSilent (response) || (unlike != nullptr && isSame (response, *unlike)))
            equalProbes = 0;
        else if (isSame (response, previous))
            ++equalProbes;
        else
            equalProbes = 1;

        previous = response;

        if (equalProbes >= requiredEqualProbes)
        {
            processSilence (plugin, block, probeLength);

            if (steadyResponse != nullptr)
                *steadyResponse = std::move (previous);

            return true;
        }

        wait (pauseBetweenProbesMs);
    }

    processSilence (plugin, block, probeLength);
    return false;
}

} // namespace korvane
