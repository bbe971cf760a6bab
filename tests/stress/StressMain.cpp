/*
 * Initialises Google Test, stretches the stress run to 180 seconds when "--long" is passed, then
 * runs the tests under JUCE's GUI initialiser.
 */
#include "StressSettings.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--long") == 0)
            korvane::test::StressSettings::seconds = 180.0;

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
