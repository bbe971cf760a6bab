#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace korvane
{

/** The command line of tarn-render: INPUT OUTPUT [--layout NAME] [--gain DB] [--off] [--block N]
    [--keep-length] [--sofa FILE] [--eq FILE] [--plugin BUNDLE], or --help.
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

    static constexpr double minGainDb = -48.0;
    static constexpr double maxGainDb = 12.0;
    static constexpr int maxBlockSize = 65536;

    /** Parses the arguments (without the program name); on failure returns nothing and sets error to one
        line that says what is wrong.
    */
    static std::optional<RenderOptions> parse (const juce::StringArray& arguments, juce::String& error);

    static juce::String getHelpText();
};

} // namespace korvane
