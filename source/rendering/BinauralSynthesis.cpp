#include "BinauralSynthesis.h"

#include "Fft.h"
#include "HrtfSet.h"
#include "ResponseKeys.h"
#include "ResponseSetBuilder.h"
#include "RoomModel.h"
#include "RoomResponseRenderer.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace korvane
{
namespace
{
constexpr double dbToNeper = 0.11512925464970229; // ln (10) / 20
constexpr double highestSampleRate = 768000.0;

/** The share of the work that the renders take; bringing the responses to the rate takes the rest. */
constexpr double renderShare = 0.9;

BinauralSynthesis::Error toError (HrtfSet::Problem problem)
{
    using Problem = HrtfSet::Problem;
    using Error = BinauralSynthesis::Error;

    switch (problem)
    {
        case Problem::fileNotFound: return Error::fileNotFound;
        case Problem::notSofa: return Error::notSofa;
        case Problem::damaged: return Error::damaged;
        case Problem::unsupported: return Error::unsupported;
        case Problem::oneReceiver: return Error::oneReceiver;
        case Problem::noUsableDirections: return Error::noUsableDirections;
    }

    return Error::damaged;
}

/** An impulse response at another rate, resampled keeping its transfer function (as ResponseCache does). */
std::vector<float> resampleCorrection (const std::vector<float>& samples, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return samples;

    const auto length = (size_t) std::ceil ((double) samples.size() * toRate / fromRate);
    std::vector<float> result (std::max (length, (size_t) 1));
    auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    quality.passband_end = ResponseCache::passbandEnd;
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    size_t done = 0;

    if (soxr_oneshot (fromRate,
                      toRate,
                      1,
                      samples.data(),
                      samples.size(),
                      nullptr,
                      result.data(),
                      result.size(),
                      &done,
                      &io,
                      &quality,
                      nullptr)
        != nullptr)
        return {};

    for (auto& sample : result)
        sample *= (float) (fromRate / toRate);

    return result;
}

/** Folds the correction into both ears of a response at its own rate, keeping the response's length; null if
    the correction's impulse response cannot be resampled. */
std::shared_ptr<const RenderedResponse> applyCorrection (const RenderedResponse& response,
                                                         const BinauralSynthesis::HeadphoneCorrection& correction)
{
    const auto impulse = correction.magnitudeDb != nullptr
        ? std::vector<float>()
        : resampleCorrection (correction.impulseResponse, correction.impulseResponseRate, response.sampleRate);

    if (correction.magnitudeDb == nullptr && impulse.empty())
        return nullptr;
    const Fft fft (nextPowerOfTwo (response.length + std::max ((int) impulse.size(), response.length)));
    const int half = fft.getSize() / 2;
    ComplexVector filter;

    if (correction.magnitudeDb != nullptr)
    {
        std::vector<double> logMagnitude ((size_t) half + 1);

        for (int k = 0; k <= half; ++k)
        {
            const double db = correction.magnitudeDb (k * response.sampleRate / fft.getSize());
            logMagnitude[(size_t) k] = std::isfinite (db) ? db * dbToNeper : 0.0;
        }

        filter = fft.minimumPhaseHalf (logMagnitude);
    }
    else
    {
        const std::vector<double> taps (impulse.begin(), impulse.end());
        filter = fft.forwardRealHalf (taps.data(), (int) taps.size());
    }

    auto corrected = std::make_shared<RenderedResponse> (response);

    for (auto& ear : corrected->ears)
    {
        const std::vector<double> samples (ear.begin(), ear.end());
        auto spectrum = fft.forwardRealHalf (samples.data(), (int) samples.size());

        for (int k = 0; k <= half; ++k)
            spectrum[(size_t) k] *= filter[(size_t) k];

        const auto filtered = fft.inverseReal (spectrum);

        for (size_t i = 0; i < ear.size(); ++i)
            ear[i] = (float) filtered[i];
    }

    return corrected;
}
} // namespace

std::shared_ptr<const RenderedResponse>
    BinauralSynthesis::applyHeadphoneCorrection (const RenderedResponse& response,
                                                 const HeadphoneCorrection& correction)
{
    return correction.isEmpty() ? std::make_shared<const RenderedResponse> (response)
                                : applyCorrection (response, correction);
}

BinauralSynthesis::BinauralSynthesis() = default;
BinauralSynthesis::~BinauralSynthesis() = default;

BinauralSynthesis::Outcome BinauralSynthesis::loadSofaFile (const std::string& path)
{
    try
    {
        hrtf = std::make_shared<const HrtfSet> (path, HrtfSet::Settings());
        return {};
    }
    catch (const HrtfSet::LoadError& e)
    {
        return { toError (e.problem), e.what() };
    }
    catch (const std::bad_alloc&)
    {
        return { Error::outOfMemory, "There is not enough memory to load the SOFA file: " + path };
    }
    catch (const std::exception& e)
    {
        return { Error::damaged, "The SOFA file cannot be used (" + std::string (e.what()) + "): " + path };
    }
}

BinauralSynthesis::Outcome
    BinauralSynthesis::synthesize (const Request& request,
                                   std::vector<std::shared_ptr<const RenderedResponse>>& responses,
                                   const ProgressCallback& progress) const
{
    if (hrtf == nullptr)
        return { Error::noHrtfSet, "No SOFA file is loaded." };

    if (! (request.sampleRate > 0.0 && request.sampleRate <= highestSampleRate))
        return { Error::invalidRequest, "The sample rate must be positive and at most 768 kHz." };

    std::vector<std::string> distinctKeys;

    for (const auto& key : request.responseKeys)
    {
        if (findResponseKey (key) == nullptr)
            return { Error::invalidRequest, "There is no response \"" + key + "\"." };

        if (std::find (distinctKeys.begin(), distinctKeys.end(), key) == distinctKeys.end())
            distinctKeys.push_back (key);
    }

    if (distinctKeys.empty())
        return { Error::invalidRequest, "No response was asked for." };

    const auto& correction = request.headphoneCorrection;

    if (correction.magnitudeDb == nullptr && ! correction.impulseResponse.empty()
        && (! (correction.impulseResponseRate > 0.0)
            || ! std::all_of (correction.impulseResponse.begin(),
                              correction.impulseResponse.end(),
                              [] (float x) { return std::isfinite (x); })))
        return { Error::invalidRequest, "The headphone correction's impulse response is not valid." };

    try
    {
        return makeResponses (request, distinctKeys, responses, progress);
    }
    catch (const std::bad_alloc&)
    {
        return { Error::outOfMemory, "There is not enough memory for the synthesis." };
    }
}

BinauralSynthesis::Outcome
    BinauralSynthesis::makeResponses (const Request& request,
                                      const std::vector<std::string>& distinctKeys,
                                      std::vector<std::shared_ptr<const RenderedResponse>>& responses,
                                      const ProgressCallback& progress) const
{
    const auto& correction = request.headphoneCorrection;
    const RoomModel room;
    RoomResponseRenderer::Settings renderSettings;
    renderSettings.directSoundOnly = request.directSoundOnly;
    const RoomResponseRenderer renderer (*hrtf, room, renderSettings);
    ResponseSetBuilder builder (renderer, {});

    const auto renderProgress = [&progress] (double fraction)
    { return progress == nullptr || progress (renderShare * fraction); };

    if (! builder.build (distinctKeys, nullptr, renderProgress))
        return { Error::cancelled, "The synthesis was cancelled." };

    std::map<std::string, std::shared_ptr<const RenderedResponse>> made;

    for (size_t i = 0; i < distinctKeys.size(); ++i)
    {
        const auto& key = distinctKeys[i];
        const auto& stored = builder.getResponses().at (key);
        auto response = ResponseCache::bringToRate ({ stored.left, stored.right }, request.sampleRate);

        if (! correction.isEmpty())
            response = applyCorrection (*response, correction);

        if (response == nullptr)
            return { Error::invalidRequest, "The headphone correction cannot be brought to the output rate." };

        made[key] = std::move (response);

        const double fraction = renderShare + (1.0 - renderShare) * (double) (i + 1) / (double) distinctKeys.size();

        if (progress != nullptr && ! progress (fraction))
            return { Error::cancelled, "The synthesis was cancelled." };
    }

    responses.clear();

    for (const auto& key : request.responseKeys)
        responses.push_back (made.at (key));

    return {};
}

} // namespace korvane
