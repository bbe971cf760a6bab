#include "RenderOptions.h"

namespace korvane
{
namespace
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-.0123456789eE"))
        return false;

    char* end = nullptr;
    value = std::strtod (trimmed.toRawUTF8(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (value);
}
} // namespace

std::optional<RenderOptions> RenderOptions::parse (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        const auto takeValue = [&] (juce::String& value)
        {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value";
                return false;
            }

            value = arguments[++i];
            return true;
        };

        juce::String value;

        if (argument == "--help" || argument == "-h")
        {
            options.showHelp = true;
            return options;
        }

        if (argument == "--off")
        {
            options.renderingOff = true;
        }
        else if (argument == "--keep-length")
        {
            options.keepLength = true;
        }
        else if (argument == "--layout")
        {
            if (! takeValue (value))
                return std::nullopt;

            options.layout = value;
        }
        else if (argument == "--gain")
        {
            if (! takeValue (value))
                return std::nullopt;

            double gain = 0.0;

            if (! parseNumber (value, gain) || gain < minGainDb || gain > maxGainDb)
            {
                error = "--gain must be a number of decibels from -48 to +12, not '" + value + "'";
                return std::nullopt;
            }

            options.gainDb = gain;
        }
        else if (argument == "--block")
        {
            if (! takeValue (value))
                return std::nullopt;

            double blockSize = 0.0;

            if (! parseNumber (value, blockSize) || blockSize != std::floor (blockSize) || blockSize < 1.0
                || blockSize > maxBlockSize)
            {
                error = "--block must be a whole number of samples from 1 to " + juce::String (maxBlockSize) + ", not '"
                    + value + "'";
                return std::nullopt;
            }

            options.blockSize = static_cast<int> (blockSize);
        }
        else if (argument == "--sofa" || argument == "--eq")
        {
            if (! takeValue (value))
                return std::nullopt;

            (argument == "--sofa" ? options.sofa : options.eq) =
                juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (argument == "--plugin")
        {
            if (! takeValue (value))
                return std::nullopt;

            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (argument.startsWith ("--"))
        {
            error = "unknown option " + argument + " (see --help)";
            return std::nullopt;
        }
        else
        {
            positional.add (argument);
        }
    }

    if (positional.size() != 2)
    {
        error = "expected an INPUT and an OUTPUT file (see --help)";
        return std::nullopt;
    }

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

juce::String RenderOptions::getHelpText()
{
    return "usage: tarn-render INPUT OUTPUT [--layout NAME] [--gain DB] [--off] [--block N] [--keep-length]\n"
           "                   [--sofa FILE] [--eq FILE] [--plugin BUNDLE]\n"
           "\n"
           "Renders an audio file through the Tarn Processor VST3 plug-in, loaded as a host loads it, and\n"
           "writes the plug-in's stereo output (the two ears) as a 32-bit float WAV file.\n"
           "\n"
           "  INPUT            a WAV, AIFF, FLAC or Ogg Vorbis file with 1 to 24 channels: the loudspeaker\n"
           "                   feeds of a layout\n"
           "  OUTPUT           the WAV file to write (never the input file)\n"
           "  --layout NAME    the plug-in's \"Channel Config\", e.g. Stereo, LFE, 5.1ch or \"22.2ch\"\n"
           "                   (default: the layout the file's channels name; Stereo for a mono or\n"
           "                   stereo file)\n"
           "  --gain DB        the plug-in's \"Master Gain\" in dB, -48 to +12 (default: 0)\n"
           "  --off            switch \"Tarn On\" off: the input passes through unrendered\n"
           "  --block N        process in blocks of N samples (default: 512)\n"
           "  --keep-length    write exactly the input's length (e.g. to line up with picture), cutting the\n"
           "                   room's decay after the last input sample\n"
           "  --sofa FILE      render with the head-related responses of this SOFA file (AES69) instead of\n"
           "                   the embedded \"Reference\" set (Tarn Processor only)\n"
           "  --eq FILE        fold this headphone EQ into the responses: a parametric text file\n"
           "                   (\"Preamp: -6 dB\", \"Filter 1: ON PK Fc 105 Hz Gain -3.1 dB Q 0.70\", LSC/HSC\n"
           "                   shelves) or a WAV impulse response (Tarn Processor only)\n"
           "  --plugin BUNDLE  the .vst3 bundle to load (default: Tarn Processor Lite for mono and stereo\n"
           "                   files without --sofa or --eq, else Tarn Processor; this build's, else the ones in\n"
           "                   ../lib/vst3 beside this program, ~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3)\n"
           "\n"
           "A multichannel file goes on the plug-in's input bus as a host puts it on a track: a WAV file's\n"
           "channel mask names its loudspeakers (5.1, 7.1, 5.1.4, 7.1.4, ...), and the plug-in picks the layout\n"
           "of that arrangement. A file without a mask, or one whose channels name no layout, needs --layout\n"
           "(its channels are then the layout's loudspeakers in the layout's order). tarn-render says which\n"
           "layout and plug-in it used.\n"
           "\n"
           "The file is processed at its own sample rate as a host would: prepare, process block by block,\n"
           "release. The plug-in is ready when prepared, so the output starts with the binaural render at full\n"
           "level, and the same input and options always give the same file. Like a DAW's\n"
           "bounce with tail, the output runs on after the input's end for the tail the plug-in reports (the\n"
           "room's decay, about 0.17 s), so a file that ends loud does not stop mid-reverb; --keep-length gives\n"
           "the input's length instead. The exit status is 0 on success and non-zero, with one line on stderr,\n"
           "for bad input.\n";
}

} // namespace korvane
