/*
 * Decodes embedded stereo WAV responses and brings them to host sample rates, keeping one
 * immutable result per (resource data address, sample rate) in a process-wide map. get takes the
 * cache mutex and looks up or default-inserts the entry. When the entry is null it runs decode and
 * then bringToRate while still holding the lock, so two requests for the same key never render
 * twice, though every request waits for the one being rendered. bringToRate checks its input, then
 * either moves the stored samples through at the stored rate or resamples and rescales each ear
 * with soxr. getMemoryBytes walks the same map under the same lock.
 */
#include "ResponseCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <soxr.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace korvane
{
namespace
{
// The key is the resource's data address together with the exact double rate, so two rates that
// differ only in their last digits get separate entries; nothing is ever erased.
struct Cache
{
    std::mutex lock;
    std::map<std::pair<const void*, double>, std::shared_ptr<const RenderedResponse>> entries;
};

Cache& getCache()
{
    // A function-local static is constructed on first use, and C++ makes that initialisation
    // thread-safe, so the first get from any thread creates it.
    static Cache cache;
    return cache;
}

/** The stored stereo response of an entry, 32768 frames at 192 kHz, one vector per ear. */
std::array<std::vector<float>, 2> decode (const ImpulseResponseResource& resource)
{
    juce::WavAudioFormat wav;
    // The false flag asks the memory stream not to keep its own copy of the embedded bytes, and
    // true hands the stream to the reader to delete, so the unique_ptr owns both.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));

    // The embedded data are valid by construction; a response that cannot be read is a broken build.
    if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples != storedResponseLength)
        throw std::logic_error (std::string ("Embedded impulse response cannot be read: ") + resource.name);

    std::array<std::vector<float>, 2> ears;
    ears[0].resize ((size_t) storedResponseLength);
    ears[1].resize ((size_t) storedResponseLength);
    float* channels[] = { ears[0].data(), ears[1].data() };
    // Channel 0 goes to ears[0] (left) and channel 1 to ears[1], matching RenderedResponse's ear
    // order.
    reader->read (channels, 2, 0, storedResponseLength);
    return ears;
}

std::vector<float> resample (const std::vector<float>& stored, double sampleRate, int length)
{
    std::vector<float> result ((size_t) length);
    auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    quality.passband_end = ResponseCache::passbandEnd;
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    size_t done = 0;

    // The output capacity is the rendered length and done is not checked: if soxr writes fewer
    // samples, the tail keeps the zeros the vector was built with.
    const auto error = soxr_oneshot (storedResponseRate,
                                     sampleRate,
                                     1,
                                     stored.data(),
                                     stored.size(),
                                     nullptr,
                                     result.data(),
                                     result.size(),
                                     &done,
                                     &io,
                                     &quality,
                                     nullptr);

    if (error != nullptr)
        throw std::runtime_error (std::string ("Resampling a response failed: ") + error);

    // Resampling keeps sample values, so the sum over a response shrinks with the rate: scaling by the rate
    // ratio keeps its transfer function.
    const auto scale = (float) (storedResponseRate / sampleRate);

    for (auto& sample : result)
        sample *= scale;

    return result;
}
} // namespace

std::shared_ptr<const RenderedResponse> ResponseCache::get (const ImpulseResponseResource& resource, double sampleRate)
{
    if (! (sampleRate > 0.0))
        throw std::invalid_argument ("A response is rendered at a positive sample rate");

    auto& cache = getCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    // operator[] inserts a null pointer for a new key. If decode or resampling throws, that null
    // entry stays, and the next call for the key tries again.
    auto& entry = cache.entries[{ resource.data, sampleRate }];

    if (entry == nullptr)
        entry = bringToRate (decode (resource), sampleRate);

    return entry;
}

std::shared_ptr<const RenderedResponse> ResponseCache::bringToRate (std::array<std::vector<float>, 2> stored,
                                                                    double sampleRate)
{
    if (! (sampleRate > 0.0))
        throw std::invalid_argument ("A response is rendered at a positive sample rate");

    // Both ears must hold exactly the stored 32768 samples, whether they come from decode or from
    // a caller.
    if (stored[0].size() != (size_t) storedResponseLength || stored[1].size() != (size_t) storedResponseLength)
        throw std::invalid_argument ("A stored response has 32768 samples per ear");

    auto response = std::make_shared<RenderedResponse>();
    response->sampleRate = sampleRate;
    response->length = getRenderedResponseLength (sampleRate);

    // At the stored rate the vectors are moved rather than resampled, so no scaling is applied; at
    // any other rate each ear is resampled on its own.
    for (size_t ear = 0; ear < 2; ++ear)
        response->ears[ear] = sampleRate == storedResponseRate ? std::move (stored[ear])
                                                               : resample (stored[ear], sampleRate, response->length);

    return response;
}

std::size_t ResponseCache::getMemoryBytes()
{
    auto& cache = getCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    std::size_t bytes = 0;

    // Capacity rather than size is counted, so the figure is what the vectors hold allocated, not
    // just the samples in use.
    for (const auto& [key, response] : cache.entries)
        if (response != nullptr)
            bytes += sizeof (float) * (response->ears[0].capacity() + response->ears[1].capacity());

    return bytes;
}

} // namespace korvane
