#include "HeadphoneEq.h"

#include "Biquad.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

namespace korvane
{
namespace
{
/** The Q of a shelf whose line gives none: the cookbook's steepest slope without overshoot. */
constexpr double defaultShelfQ = 0.70710678118654752;

/** Filters this close to the output rate's Nyquist frequency cannot be made as biquads there. */
constexpr double highestNyquistFraction = 0.98;

std::optional<double> parseNumber (const juce::String& token)
{
    const auto text = token.trim();

    if (text.isEmpty() || ! text.containsOnly ("+-.0123456789eE"))
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (text.toRawUTF8(), &end);

    if (end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<HeadphoneEq::FilterType> parseType (const juce::String& token)
{
    if (token.equalsIgnoreCase ("PK") || token.equalsIgnoreCase ("PEQ"))
        return HeadphoneEq::FilterType::peak;

    if (token.equalsIgnoreCase ("LSC") || token.equalsIgnoreCase ("LS"))
        return HeadphoneEq::FilterType::lowShelf;

    if (token.equalsIgnoreCase ("HSC") || token.equalsIgnoreCase ("HS"))
        return HeadphoneEq::FilterType::highShelf;

    return std::nullopt;
}

Biquad makeBiquad (const HeadphoneEq::Filter& filter, double sampleRate)
{
    switch (filter.type)
    {
        case HeadphoneEq::FilterType::peak:
            return Biquad::peaking (sampleRate, filter.frequencyHz, filter.gainDb, filter.q);
        case HeadphoneEq::FilterType::lowShelf:
            return Biquad::lowShelf (sampleRate, filter.frequencyHz, filter.gainDb, filter.q);
        case HeadphoneEq::FilterType::highShelf:
            return Biquad::highShelf (sampleRate, filter.frequencyHz, filter.gainDb, filter.q);
    }

    return {};
}

std::string lineError (int lineNumber, const juce::String& text)
{
    return ("line " + juce::String (lineNumber) + ": " + text).toStdString();
}

std::string ignoredLinesNote (int count)
{
    if (count == 0)
        return {};

    return count == 1 ? "1 line was not understood and is ignored."
                      : std::to_string (count) + " lines were not understood and are ignored.";
}
} // namespace

HeadphoneEq::LoadResult HeadphoneEq::parseText (const std::string& text)
{
    std::vector<Filter> parsedFilters;
    double parsedPreamp = 0.0;
    int recognised = 0, ignored = 0;
    int lineNumber = 0;

    const auto invalid = [] (int line, const juce::String& why) {
        return LoadResult{ Error::invalidValue, lineError (line, why), 0, {} };
    };

    for (const auto& rawLine : juce::StringArray::fromLines (juce::String::fromUTF8 (text.data(), (int) text.size())))
    {
        ++lineNumber;
        const auto line = rawLine.trim();

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        const auto colon = line.indexOfChar (':');
        const auto head = colon >= 0 ? line.substring (0, colon).trim() : juce::String();
        auto tokens = juce::StringArray::fromTokens (colon >= 0 ? line.substring (colon + 1) : line, " \t", "");
        tokens.removeEmptyStrings();

        if (head.equalsIgnoreCase ("Preamp"))
        {
            const auto value = tokens.size() >= 1 ? parseNumber (tokens[0]) : std::nullopt;

            if (! value.has_value() || std::abs (*value) > maxGainDb)
                return invalid (lineNumber, "the preamp must be a number of decibels from -30 to +30");

            parsedPreamp += *value;
            ++recognised;
            continue;
        }

        const auto isFilterLine = head.startsWithIgnoreCase ("Filter")
            && head.substring (6).trim().containsOnly ("0123456789") && tokens.size() >= 2;
        const auto type = isFilterLine ? parseType (tokens[1]) : std::nullopt;
        const auto isOn = isFilterLine && tokens[0].equalsIgnoreCase ("ON");
        const auto isOff = isFilterLine && tokens[0].equalsIgnoreCase ("OFF");

        if (! type.has_value() || ! (isOn || isOff))
        {
            ++ignored;
            continue;
        }

        ++recognised;

        if (isOff)
            continue;

        Filter filter;
        filter.type = *type;
        std::optional<double> frequency, gain, q;

        for (int i = 2; i + 1 < tokens.size(); ++i)
        {
            std::optional<double>* target = nullptr;

            if (tokens[i].equalsIgnoreCase ("Fc"))
                target = &frequency;
            else if (tokens[i].equalsIgnoreCase ("Gain"))
                target = &gain;
            else if (tokens[i].equalsIgnoreCase ("Q"))
                target = &q;
            else
                continue; // units ("Hz", "dB") and words of other tools

            *target = parseNumber (tokens[i + 1]);

            if (! target->has_value())
                return invalid (lineNumber, "'" + tokens[i + 1] + "' after " + tokens[i] + " is not a number");

            ++i;
        }

        if (! q.has_value() && filter.type != FilterType::peak)
            q = defaultShelfQ;

        if (! frequency.has_value() || ! gain.has_value() || ! q.has_value())
            return invalid (lineNumber, "a " + tokens[1] + " filter needs Fc, Gain and Q");

        if (! (*frequency > 0.0 && *frequency <= maxFrequencyHz))
            return invalid (lineNumber, "the frequency must be above 0 and at most 100000 Hz");

        if (std::abs (*gain) > maxGainDb)
            return invalid (lineNumber, "the gain must be from -30 to +30 dB");

        if (! (*q >= minQ && *q <= maxQ))
            return invalid (lineNumber, "Q must be from 0.01 to 100");

        filter.frequencyHz = *frequency;
        filter.gainDb = *gain;
        filter.q = *q;
        parsedFilters.push_back (filter);
    }

    if (recognised == 0)
        return { Error::empty, "no Preamp or Filter line (not a parametric headphone EQ)", 0, {} };

    filters = std::move (parsedFilters);
    preampDb = parsedPreamp;
    impulseResponse.clear();
    impulseResponseRate = 0.0;
    return { Error::none, {}, ignored, ignoredLinesNote (ignored) };
}

HeadphoneEq::LoadResult HeadphoneEq::loadFile (const juce::File& file)
{
    const auto name = ("\"" + file.getFileName() + "\"").toStdString();
    const auto fail = [&name] (Error error, const std::string& why) {
        return LoadResult{ error, "The headphone EQ file " + name + " cannot be used: " + why + ".", 0, {} };
    };

    if (! file.existsAsFile())
        return fail (Error::fileNotFound, "it does not exist");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return fail (Error::fileNotFound, "it cannot be opened");

    const auto size = stream.getTotalLength();

    if (size <= 0)
        return fail (Error::empty, "it is empty");

    char magic[4] = {};
    const auto isWav =
        stream.read (magic, 4) == 4 && (std::string (magic, 4) == "RIFF" || std::string (magic, 4) == "RF64");
    stream.setPosition (0);

    if (! isWav)
    {
        if (size > maxTextBytes)
            return fail (Error::tooLarge, "a text file of a headphone EQ is far shorter than 1 MB");

        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes);
        HeadphoneEq parsed;
        auto result = parsed.parseText (std::string ((const char*) bytes.getData(), bytes.getSize()));

        if (! result)
            return fail (result.error, result.message);

        *this = std::move (parsed);
        return result;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0))
        return fail (Error::unreadableAudio, "it is not a WAV file that can be read");

    if (reader->lengthInSamples > maxImpulseSamples)
        return fail (Error::tooLarge, "an impulse response may have at most 65536 samples");

    juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);

    if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, false))
        return fail (Error::unreadableAudio, "its samples cannot be read");

    std::vector<float> taps (samples.getReadPointer (0), samples.getReadPointer (0) + samples.getNumSamples());

    for (const auto tap : taps)
        if (! std::isfinite (tap))
            return fail (Error::unreadableAudio, "its samples are not all finite numbers");

    filters.clear();
    preampDb = 0.0;
    impulseResponse = std::move (taps);
    impulseResponseRate = reader->sampleRate;

    LoadResult result;
    result.note = reader->numChannels > 1 ? "Only the first channel of the impulse response is used." : "";
    return result;
}

double HeadphoneEq::getMagnitudeDb (double frequencyHz, double sampleRate) const
{
    auto db = preampDb;

    for (const auto& filter : filters)
        if (filter.frequencyHz < highestNyquistFraction * 0.5 * sampleRate)
            db += makeBiquad (filter, sampleRate).magnitudeDb (frequencyHz, sampleRate);

    return db;
}

BinauralSynthesis::HeadphoneCorrection HeadphoneEq::makeCorrection (double sampleRate) const
{
    BinauralSynthesis::HeadphoneCorrection correction;

    if (! impulseResponse.empty())
    {
        correction.impulseResponse = impulseResponse;
        correction.impulseResponseRate = impulseResponseRate;
        return correction;
    }

    if (filters.empty() && preampDb == 0.0)
        return correction;

    std::vector<Biquad> sections;

    for (const auto& filter : filters)
        if (filter.frequencyHz < highestNyquistFraction * 0.5 * sampleRate)
            sections.push_back (makeBiquad (filter, sampleRate));

    correction.magnitudeDb = [sections, preamp = preampDb, sampleRate] (double frequencyHz)
    {
        auto db = preamp;

        for (const auto& section : sections)
            db += section.magnitudeDb (frequencyHz, sampleRate);

        return db;
    };

    return correction;
}

} // namespace korvane
