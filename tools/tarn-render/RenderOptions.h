#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace korvane
{

/** The command line of tarn-render: INPUT OUTPUT [--layout NAME] [--gain DB] [--off] [--block N]
    [--keep-length] [--yaw DEG] [--pitch DEG] [--roll DEG] [--orientation FILE] [--sofa FILE] [--eq FILE]
    [--plugin BUNDLE], or --help.
*/
struct RenderOptions
{
    juce::File input;
    juce::File output;
    std::optional<juce::File> bundle; // none: the Lite edition for mono and stereo files, else the full edition
    std::optional<juce::String> layout;
    std::optional<double> gainDb;
    std::optional<juce::File> sofa; // the listener's head-related responses (full edition)
    std::optional<juce::File> eq; // the listener's headphone EQ (full edition)
    bool renderingOff = false;
    bool keepLength = false;
    int blockSize = 512;
    bool showHelp = false;

    // The head's orientation (the full edition's "Yaw", "Pitch", "Roll"): fixed, or following a file over time.
    std::optional<double> yaw, pitch, roll;
    std::optional<juce::File> orientationFile;

    /** Whether the head is to be turned (which only the full edition can). */
    bool turnsHead() const noexcept
    {
        return yaw.has_value() || pitch.has_value() || roll.has_value() || orientationFile.has_value();
    }

    /** Whether the render needs the full edition whatever the file's width: a turned head or the listener's files. */
    bool needsFullEdition() const noexcept { return turnsHead() || sofa.has_value() || eq.has_value(); }

    static constexpr double minGainDb = -48.0;
    static constexpr double maxGainDb = 12.0;
    static constexpr int maxBlockSize = 65536;

    // The ranges of the full edition's head orientation parameters, in degrees.
    static constexpr double yawLimitDegrees = 180.0;
    static constexpr double pitchLimitDegrees = 90.0;
    static constexpr double rollLimitDegrees = 90.0;

    /** Parses the arguments (without the program name); on failure returns nothing and sets error to one
        line that says what is wrong.
    */
    static std::optional<RenderOptions> parse (const juce::StringArray& arguments, juce::String& error);

    static juce::String getHelpText();
};

} // namespace korvane
