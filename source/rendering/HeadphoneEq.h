#pragma once

#include "BinauralSynthesis.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace korvane
{

/** A headphone correction as headphone-EQ users exchange it, read from a file: either the plain parametric text
    format (a "Preamp: -6.1 dB" line and lines such as "Filter 1: ON PK Fc 105 Hz Gain -3.1 dB Q 0.70", with the
    peaking filter PK and the shelves LSC and HSC, each the RBJ cookbook's biquad at the output rate) or a WAV
    file holding its impulse response. It becomes a BinauralSynthesis::HeadphoneCorrection, folded into the
    responses when they are made (it costs nothing per block).

    Text format details: a filter switched OFF is skipped; "PEQ" means PK, "LS"/"HS" mean LSC/HSC (Q 0.71 when
    the line gives none); lines that are empty or start with '#' are comments; any other line (another filter
    type, a graphic equaliser's line) is ignored and counted as a note. A filter at or above the output rate's
    Nyquist frequency cannot be made at that rate and is left out there.

    Threading: a plain value once loaded; load on any thread but the audio thread (it reads a file).
*/
class HeadphoneEq
{
public:
    enum class FilterType
    {
        peak,
        lowShelf,
        highShelf
    };

    struct Filter
    {
        FilterType type = FilterType::peak;
        double frequencyHz = 1000.0;
        double gainDb = 0.0;
        double q = 0.70710678118654752;
    };

    enum class Error
    {
        none,
        fileNotFound,
        empty, // nothing in the file, or no filter and no preamp among its lines
        tooLarge,
        invalidValue, // a frequency, gain or Q out of range on a filter line
        unreadableAudio, // a WAV file JUCE cannot read, or one with non-finite samples
    };

    /** What a load gives: none, or an error with one English sentence; on success a note (one sentence, or
        empty) says what was left out: lines not understood, channels beyond the first. */
    struct LoadResult
    {
        Error error = Error::none;
        std::string message;
        int ignoredLines = 0;
        std::string note;

        explicit operator bool() const noexcept { return error == Error::none; }
    };

    /** Reads a file: a WAV file (by its "RIFF"/"RF64" header) as an impulse response, anything else as text.
        On failure this object is left as it was. */
    LoadResult loadFile (const juce::File& file);

    /** Reads the parametric text format. On failure this object is left as it was. */
    LoadResult parseText (const std::string& text);

    bool isEmpty() const noexcept { return filters.empty() && preampDb == 0.0 && impulseResponse.empty(); }

    const std::vector<Filter>& getFilters() const noexcept { return filters; }
    double getPreampDb() const noexcept { return preampDb; }

    /** The magnitude in dB of the parametric correction (preamp and filters) at a frequency, at that rate. */
    double getMagnitudeDb (double frequencyHz, double sampleRate) const;

    /** The correction for responses made at that rate (empty when there is none). */
    BinauralSynthesis::HeadphoneCorrection makeCorrection (double sampleRate) const;

    /** Limits: a text file beyond maxTextBytes or an impulse response beyond maxImpulseSamples is refused. */
    static constexpr juce::int64 maxTextBytes = 1 << 20;
    static constexpr juce::int64 maxImpulseSamples = 1 << 16;
    static constexpr double maxGainDb = 30.0;
    static constexpr double minQ = 0.01;
    static constexpr double maxQ = 100.0;
    static constexpr double maxFrequencyHz = 100000.0;

private:
    std::vector<Filter> filters;
    double preampDb = 0.0;
    std::vector<float> impulseResponse;
    double impulseResponseRate = 0.0;

    JUCE_LEAK_DETECTOR (HeadphoneEq)
};

} // namespace korvane
