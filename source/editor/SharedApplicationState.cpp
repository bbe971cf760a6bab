/*
 * Keeps one look-and-feel holder per process, handed out as a shared_ptr while the static weak_ptr
 * lets it die with its last holder. getInstance, under instanceMutex, returns the live instance or
 * builds a new one, and that constructor installs the look and feel as JUCE's default. The
 * destructor removes it as default before freeing it and empties the embedded image cache.
 */
#include "SharedApplicationState.h"

#include "editor/TarnLookAndFeel.h"
#include "rendering/EmbeddedImageCache.h"

#include <TarnUiResources.h>

namespace korvane
{

std::weak_ptr<SharedApplicationState> SharedApplicationState::instance;
std::mutex SharedApplicationState::instanceMutex;

SharedApplicationState::SharedApplicationState()
    : lookAndFeel (std::make_unique<TarnLookAndFeel>())
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor (TarnUiResources::RobotoMedium_ttf,
                                                                   TarnUiResources::RobotoMedium_ttfSize);
    lookAndFeel->setDefaultSansSerifTypeface (typeface);
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
}

SharedApplicationState::~SharedApplicationState()
{
    // Holding the mutex keeps a new instance from being installed before this one is gone.
    const std::lock_guard<std::mutex> lock (instanceMutex);
    // Cleared before the reset so JUCE's default never points at a freed look and feel.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    EmbeddedImageCache::clear();
}

std::shared_ptr<SharedApplicationState> SharedApplicationState::getInstance()
{
    const std::lock_guard<std::mutex> lock (instanceMutex);

    // lock() yields null once the last shared_ptr is gone, and a fresh instance is then built
    // below.
    if (auto existing = instance.lock())
        return existing;

    // Plain new, as make_shared cannot reach the private constructor.
    std::shared_ptr<SharedApplicationState> created (new SharedApplicationState());
    instance = created;
    return created;
}

} // namespace korvane
