#include "BinauralProcessor.h"

#include <algorithm>
#include <stdexcept>

namespace korvane
{

BinauralProcessor::BinauralProcessor (SpeakerLayoutID id,
                                      double rate,
                                      int maximumBlockSize,
                                      std::shared_ptr<const ResponseSet> responseSet)
    : layoutId (id)
    , sampleRate (rate)
{
    // Throws for an invalid layout before anything is built.
    const auto& list = getImpulseResponses (layoutId);
    numSpeakers = (int) list.size();
    responseLength = getRenderedResponseLength (sampleRate);

    if (responseSet != nullptr)
    {
        const auto fits = responseSet->layoutId == layoutId && responseSet->sampleRate == sampleRate
            && (int) responseSet->responses.size() == numSpeakers
            && std::all_of (responseSet->responses.begin(),
                            responseSet->responses.end(),
                            [this] (const auto& response)
                            {
                                return response != nullptr && response->length == responseLength
                                    && (int) response->ears[0].size() == responseLength
                                    && (int) response->ears[1].size() == responseLength;
                            });

        if (! fits)
            throw std::runtime_error ("The response set was made for another layout, rate or length.");

        responses = responseSet->responses;
    }
    else
    {
        for (const auto& entry : list)
            responses.push_back (ResponseCache::get (entry, sampleRate));
    }

    std::vector<std::array<const float*, 2>> taps;

    for (const auto& response : responses)
        taps.push_back ({ response->ears[0].data(), response->ears[1].data() });

    engine = std::make_unique<MatrixConvolver> (taps,
                                                responseLength,
                                                choosePlan (numSpeakers, sampleRate, juce::jmax (1, maximumBlockSize)));
    inputPointers.resize ((size_t) numSpeakers);
    silence.resize ((size_t) juce::jmax (1, maximumBlockSize));
}

BinauralProcessor::~BinauralProcessor() = default;

PartitionPlan BinauralProcessor::choosePlan (int speakers, double rate, int maximumBlockSize)
{
    return PartitionPlan::choose (getRenderedResponseLength (rate), maximumBlockSize, speakers, rate);
}

void BinauralProcessor::process (const float* const* inputs, float* left, float* right, int numSamples) noexcept
{
    // Silent feeds read from a block of zeros; a block longer than that is rendered in pieces.
    const auto piece = (int) silence.size();

    for (int done = 0; done < numSamples; done += piece)
    {
        const auto length = std::min (piece, numSamples - done);

        for (int i = 0; i < numSpeakers; ++i)
            inputPointers[(size_t) i] = inputs[i] != nullptr ? inputs[i] + done : silence.data();

        engine->process (inputPointers.data(), left + done, right + done, length);
    }
}

void BinauralProcessor::reset() noexcept
{
    engine->reset();
}

} // namespace korvane
