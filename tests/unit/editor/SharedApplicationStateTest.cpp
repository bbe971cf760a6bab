/*
 * Tests that the shared application state, which installs a TarnLookAndFeel as JUCE's default look
 * and feel, exists exactly while at least one plugin processor does. It also checks that this look
 * and feel draws with an embedded medium-weight typeface.
 */
#include "editor/SharedApplicationState.h"
#include "core/PluginProcessor.h"
#include "editor/TarnLookAndFeel.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
// True when the current default look and feel is a TarnLookAndFeel.
bool isTarnDefault()
{
    return dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

TEST (SharedApplicationState, LivesWhileAnyProcessorDoes)
{
    // The test needs no processor alive at the start, so the default is still JUCE's own.
    ASSERT_FALSE (isTarnDefault());

    auto first = std::make_unique<AudioPluginAudioProcessor>();
    const auto* lookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_TRUE (isTarnDefault());

    auto second = std::make_unique<AudioPluginAudioProcessor>();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel) << "both share one look and feel";
    // Two calls while processors are alive return the same object.
    EXPECT_EQ (SharedApplicationState::getInstance().get(), SharedApplicationState::getInstance().get());

    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel) << "still in use by the second";

    second.reset();
    EXPECT_FALSE (isTarnDefault()) << "the last processor removes it";

    auto third = std::make_unique<AudioPluginAudioProcessor>();
    // After every processor is gone, the next processor installs the look and feel again.
    EXPECT_TRUE (isTarnDefault()) << "a new processor installs a new one";
}

TEST (SharedApplicationState, DrawsWithTheEmbeddedRobotoMedium)
{
    AudioPluginAudioProcessor processor;
    // A plain 12-point font resolves through the default look and feel to the embedded face.
    const auto typeface = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (12.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto");
    EXPECT_EQ (typeface->getStyle(), "Medium");
}

} // namespace
} // namespace korvane
