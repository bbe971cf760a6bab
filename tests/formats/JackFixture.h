#pragma once

#include "support/ChildProgram.h"
#include "support/JackLoopback.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <string>

namespace korvane::test
{
/**
    A JACK server of the test's own (the dummy driver, no sound card, a name no other run uses), a home folder of
    its own for the programs it starts, and ALSA without devices, so that only JACK, or nothing, is there.
*/
class JackFixture : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int period = 256;

    juce::File folder = juce::File::createTempFile ("tarn-jack-test");
    juce::File home = folder.getChildFile ("home");
    std::string server = "tarn-test-" + std::to_string (::getpid());

    void SetUp() override;
    void TearDown() override;

    std::map<std::string, std::string> environment() const;

    /** jackd with the dummy driver, that many capture ports and two playback ports. */
    std::unique_ptr<ChildProgram> startJackServer (int numCaptureChannels) const;

    /** A client of the test's server, once the server answers (it takes a moment to start); nullptr if not. */
    static std::unique_ptr<JackLoopback> connectToServer (const char* clientName = "tarn-test-player");
};

/** Channels of different noise, -12 dBFS peak: every loudspeaker gets its own signal. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples);

/** How much later than preroll the reference starts in the recording (within eight periods), where it matches
    best, and how well it matches there: the largest difference relative to the reference's peak. */
std::pair<int, float> findLatency (const juce::AudioBuffer<float>& recording,
                                   const juce::AudioBuffer<float>& reference,
                                   int preroll,
                                   int period);

/** Runs tarn-render with the arguments: its exit status and standard error. */
std::pair<int, juce::String> runTarnRender (const juce::StringArray& arguments, const juce::File& folder);
} // namespace korvane::test
