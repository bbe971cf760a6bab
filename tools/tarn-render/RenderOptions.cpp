/*
 * Turns the program's arguments into a RenderOptions in one pass from left to right. Bare flags
 * set booleans, options with a value take the next argument through takeValue, and numeric values
 * go through parseNumber and are then checked against the limits declared in RenderOptions. Checks
 * that involve more than one option, and the count of positional arguments, run only after the
 * whole list has been read, so option order does not matter to them. File paths are resolved
 * against the current working directory at parse time.
 */
#include "RenderOptions.h"

#include <cmath>

namespace korvane
{
namespace
{
// Accepts only text that is a complete, finite decimal number. For example, "-3.5" and "1e2" pass;
// "12dB" fails the character check; "1-2" passes the character check, but strtod stops at the
// second '-' and leaves end pointing at "-2", so it is rejected. Because value is written before
// the final test, it can be changed even when the result is false.
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();

    // The allowed characters leave out letters other than e and E, so "inf", "nan" and hex such as
    // "0x10" are rejected before strtod runs.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-.0123456789eE"))
        return false;

    char* end = nullptr;
    value = std::strtod (trimmed.toRawUTF8(), &end);
    // Requires strtod to have used every character. The isfinite test rejects overflow such as
    // "1e999", which strtod turns into infinity.
    return end != nullptr && *end == '\0' && std::isfinite (value);
}
} // namespace

// A repeated option keeps its last value. An error returns at once, so only the first problem on
// the command line is reported.
std::optional<RenderOptions> RenderOptions::parse (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Moves i past the consumed value so the loop does not read it again as an option. Any
        // next argument is taken, even one starting with "--": "--layout --off" sets the layout to
        // "--off".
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

        // Returns straight away with showHelp set. Later arguments are ignored and the positional
        // count is not checked, so "tarn-render --help" alone succeeds.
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

            // Both ends of the range are allowed: -48 and +12 pass, while -48.1 fails.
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

            // The floor comparison lets "512.0" and "5e2" through as 512 but rejects "512.5". The
            // upper limit also keeps the cast to int below within range.
            if (! parseNumber (value, blockSize) || blockSize != std::floor (blockSize) || blockSize < 1.0
                || blockSize > maxBlockSize)
            {
                error = "--block must be a whole number of samples from 1 to " + juce::String (maxBlockSize) + ", not '"
                    + value + "'";
                return std::nullopt;
            }

            options.blockSize = static_cast<int> (blockSize);
        }
        else if (argument == "--yaw" || argument == "--pitch" || argument == "--roll")
        {
            if (! takeValue (value))
                return std::nullopt;

            // Picks the limit from the option's name; abs makes the range symmetric and inclusive,
            // so "--yaw -180" and "--yaw 180" both pass, but "--pitch 90.5" fails.
            const auto limit = argument == "--yaw" ? yawLimitDegrees
                : argument == "--pitch"            ? pitchLimitDegrees
                                                   : rollLimitDegrees;
            double degrees = 0.0;

            if (! parseNumber (value, degrees) || std::abs (degrees) > limit)
            {
                // The limits are whole numbers of degrees, so the int casts show 180 rather than
                // 180.0 in the message.
                error = argument + " must be a number of degrees from -" + juce::String ((int) limit) + " to "
                    + juce::String ((int) limit) + ", not '" + value + "'";
                return std::nullopt;
            }

            (argument == "--yaw" ? options.yaw : argument == "--pitch" ? options.pitch : options.roll) = degrees;
        }
        else if (argument == "--orientation")
        {
            if (! takeValue (value))
                return std::nullopt;

            // Only the path is stored here; whether the file exists or can be read is not checked
            // during parsing.
            options.orientationFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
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

    // A fixed orientation and an orientation file cannot be combined, whichever comes first on the
    // command line, because this check runs after the loop.
    if (options.orientationFile.has_value()
        && (options.yaw.has_value() || options.pitch.has_value() || options.roll.has_value()))
    {
        error = "--orientation turns the head over time: give it without --yaw, --pitch or --roll";
        return std::nullopt;
    }

    // Zero, one, or three or more positional arguments all fail with the same message.
    if (positional.size() != 2)
    {
        error = "expected an INPUT and an OUTPUT file (see --help)";
        return std::nullopt;
    }

    // The first positional argument is the input and the second is the output. Nothing here stops
    // the two from naming the same file.
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

// The text is one literal, so its ranges and defaults (-48 to +12 dB, block 512, 64 samples) are
// typed in by hand. They do not follow the constants in RenderOptions or OfflineRenderer, and they
// must be edited here whenever those constants change.
juce::String RenderOptions::getHelpText()
{
    return "usage: tarn-render INPUT OUTPUT [--layout NAME] [--gain DB] [--off] [--block N] [--keep-length]\n"
           "                   [--yaw DEG] [--pitch DEG] [--roll DEG] [--orientation FILE] [--sofa FILE]\n"
           "                   [--eq FILE] [--plugin BUNDLE]\n"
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
           "  --yaw DEG        turn the listener's head, for the whole file: yaw -180 to 180 (positive to\n"
           "  --pitch DEG      the left), pitch -90 to 90 (nose up), roll -90 to 90 (right ear down);\n"
           "  --roll DEG       Tarn Processor (the full edition) only\n"
           "  --orientation FILE\n"
           "                   turn the head over time as a CSV file says: one row per line, \"time, yaw,\n"
           "                   pitch, roll\" (seconds, degrees as above); between rows the head turns\n"
           "                   steadily along the shorter arc; a header line and lines starting with # are\n"
           "                   skipped. The render follows it as it would the parameters' automation:\n"
           "                   the orientation is set every 64 samples. Full edition only\n"
           "  --sofa FILE      render with the head-related responses of this SOFA file (AES69) instead of\n"
           "                   the embedded \"Reference\" set (Tarn Processor only)\n"
           "  --eq FILE        fold this headphone EQ into the responses: a parametric text file\n"
           "                   (\"Preamp: -6 dB\", \"Filter 1: ON PK Fc 105 Hz Gain -3.1 dB Q 0.70\", LSC/HSC\n"
           "                   shelves) or a WAV impulse response (Tarn Processor only)\n"
           "  --plugin BUNDLE  the .vst3 bundle to load (default: Tarn Processor Lite for mono and stereo\n"
           "                   files, Tarn Processor for more channels, whenever the head is turned and with\n"
           "                   --sofa or --eq; this build's, else the ones in ../lib/vst3 beside this program,\n"
           "                   ~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3)\n"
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
           "the input's length instead. With the head turned, each block waits for the plug-in's head tracking\n"
           "to render the early reflections of the orientation it is given, so the same options still give\n"
           "the same file. The exit status is 0 on success; 2, with one line on stderr, when the command line\n"
           "cannot be parsed (an unknown option, a value out of range) or asks the Lite edition to turn the\n"
           "head; 1, with one line on stderr, when the render fails (a file that cannot be read or written, an\n"
           "unknown layout, a damaged orientation file).\n";
}

} // namespace korvane
