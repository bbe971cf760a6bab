#include "MainProcessor.h"

#include "BusLayouts.h"
#include "GainProcessor.h"
#include "ParameterIds.h"
#include "rendering/BinauralProcessor.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/SpeakerActivityManager.h"

namespace korvane
{
namespace
{
/** Sample rate and block size of the graph built at construction, before the first preparation. */
constexpr double provisionalSampleRate = 44100.0;
constexpr int provisionalBlockSize = 256;

constexpr float silentBelowDb = -47.99f;
constexpr float maximumGain = 2.0f;

juce::AudioProcessorGraph::Node* findNode (juce::AudioProcessorGraph& graph, const juce::AudioProcessor* processor)
{
    for (auto* node : graph.getNodes())
        if (node->getProcessor() == processor)
            return node;

    return nullptr;
}
} // namespace

MainProcessor::MainProcessor (juce::AudioProcessor& host,
                              SpeakerActivityManager* activityManager,
                              const BusesLayout& busesLayout,
                              SpeakerLayoutID layoutId)
    : hostProcessor (host)
    , speakerActivityManager (activityManager)
    , layout (getSpeakerLayout (layoutId))
{
    const auto& parameters = hostProcessor.getParameters();

    if (parameters.size() > ParameterIds::tarnOnIndex)
        if (auto* tarnOn = dynamic_cast<juce::AudioParameterBool*> (parameters[ParameterIds::tarnOnIndex]))
            if (tarnOn->getParameterID() == ParameterIds::tarnOn)
                tarnOnParameter = tarnOn;

    if (parameters.size() > ParameterIds::masterGainIndex)
        if (auto* gain = dynamic_cast<juce::AudioParameterFloat*> (parameters[ParameterIds::masterGainIndex]))
            if (gain->getParameterID() == ParameterIds::masterGain)
                masterGainParameter = gain;

    setBusesLayout (busesLayout);
    graph = buildGraph (provisionalSampleRate,
                        provisionalBlockSize,
                        BusLayouts::getMainChannels (*this, true),
                        BusLayouts::getMainChannels (*this, false));
}

MainProcessor::~MainProcessor() = default;

const juce::String MainProcessor::getName() const
{
    return "MainProcessor";
}

std::unique_ptr<MainProcessorGraph>
    MainProcessor::buildGraph (double sampleRate, int maximumBlockSize, int numInputs, int numOutputs) const
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    auto result = std::make_unique<MainProcessorGraph>();
    auto& nodes = result->graph;
    nodes.setPlayConfigDetails (numInputs, numOutputs, sampleRate, maximumBlockSize);
    nodes.enableAllBuses();

    const auto addNode = [&nodes] (std::unique_ptr<juce::AudioProcessor> processor, int ins, int outs)
    {
        auto* raw = processor.get();
        raw->enableAllBuses();
        raw->setBusesLayout (BusLayouts::makeCanonical (ins, outs));
        nodes.addNode (std::move (processor));
        return raw;
    };

    result->inputNode = addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), numInputs, numInputs);
    result->gainProcessor =
        static_cast<GainProcessor*> (addNode (std::make_unique<GainProcessor>(), numInputs, numInputs));
    result->binauralProcessor = static_cast<BinauralProcessor*> (
        addNode (std::make_unique<BinauralProcessor> (layout.id), numInputs, numOutputs));
    result->outputNode = addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), numOutputs, numOutputs);

    // A chain built while the rendering is off starts off, rather than fading from the render to the input.
    result->binauralProcessor->setBypassedImmediately (tarnOnParameter != nullptr && ! tarnOnParameter->get());

    auto* input = findNode (nodes, result->inputNode);
    auto* gain = findNode (nodes, result->gainProcessor);
    auto* binaural = findNode (nodes, result->binauralProcessor);
    auto* output = findNode (nodes, result->outputNode);

    for (int channel = 0; channel < numInputs; ++channel)
    {
        nodes.addConnection ({ { input->nodeID, channel }, { gain->nodeID, channel } });
        nodes.addConnection ({ { gain->nodeID, channel }, { binaural->nodeID, channel } });
    }

    for (int channel = 0; channel < numOutputs; ++channel)
        nodes.addConnection ({ { binaural->nodeID, channel }, { output->nodeID, channel } });

    return result;
}

void MainProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    graph = buildGraph (sampleRate,
                        maximumBlockSize,
                        BusLayouts::getMainChannels (*this, true),
                        BusLayouts::getMainChannels (*this, false));
    graph->graph.prepareToPlay (sampleRate, maximumBlockSize);
}

void MainProcessor::releaseResources()
{
    graph->graph.releaseResources();
}

void MainProcessor::reset()
{
    graph->graph.reset();
}

bool MainProcessor::settleEngines()
{
    return graph->binauralProcessor->settleEngines();
}

float MainProcessor::gainForDecibels (float decibels) noexcept
{
    if (decibels > silentBelowDb)
        return juce::jlimit (0.0f, maximumGain, std::pow (10.0f, decibels * 0.05f));

    return 0.0f;
}

void MainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numInputs = BusLayouts::getMainChannels (*this, true);
    const auto numOutputs = BusLayouts::getMainChannels (*this, false);

    if (buffer.getNumChannels() < juce::jmin (numInputs, numOutputs))
        return;

    const auto numSamples = juce::jmin (buffer.getNumSamples(), getBlockSize());
    const auto numSpeakers = (int) layout.speakers.size();

    for (int channel = numSpeakers; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (speakerActivityManager != nullptr)
    {
        const auto activities = speakerActivityManager->getSpeakerActivities (layout.id);

        for (size_t i = 0; i < activities.size() && (int) i < buffer.getNumChannels(); ++i)
        {
            const auto ramp = speakerActivityManager->nextGainRamp (activities[i], getSampleRate(), numSamples);
            buffer.applyGainRamp ((int) i, 0, numSamples, ramp.startGain, ramp.endGain);
        }
    }

    const auto tarnOn = tarnOnParameter != nullptr ? tarnOnParameter->get() : true;
    const auto gainDb = masterGainParameter != nullptr ? masterGainParameter->get() : 0.0f;

    graph->gainProcessor->setTargetGain (gainForDecibels (gainDb));
    graph->binauralProcessor->setBypassed (! tarnOn);

    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
    graph->graph.processBlock (block, midi);
}

} // namespace korvane
