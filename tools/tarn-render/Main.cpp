#include "OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
/** A one-line progress bar, redrawn in place. */
void drawProgress (double fraction)
{
    constexpr int width = 40;
    const auto filled = juce::jlimit (0, width, (int) std::lround (fraction * width));
    std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
              << "] " << (int) std::lround (fraction * 100.0) << "%" << std::flush;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = korvane::RenderOptions::parse (arguments, error);

    if (! options.has_value())
    {
        std::cerr << "tarn-render: " << error << std::endl;
        return 2;
    }

    if (options->showHelp)
    {
        std::cout << korvane::RenderOptions::getHelpText();
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    korvane::OfflineRenderer renderer (*options);

    const auto showProgress = isatty (STDERR_FILENO) != 0;

    if (showProgress)
        renderer.onProgress = drawProgress;

    const auto ok = renderer.run (error);

    if (showProgress)
        std::cerr << "\n";

    if (! ok)
    {
        std::cerr << "tarn-render: " << error << std::endl;
        return renderer.failedOnTheCommandLine() ? 2 : 1;
    }

    if (renderer.getListenerNote().isNotEmpty())
        std::cerr << "tarn-render: note: " << renderer.getListenerNote() << std::endl;

    std::cout << "rendered as \"" << renderer.getUsedLayout() << "\" by " << renderer.getUsedPlugin() << "\n"
              << options->output.getFullPathName() << std::endl;
    return 0;
}
