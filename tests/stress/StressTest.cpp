/*
 * Eight plug-in instances each render random noise on their own thread, at a randomly chosen
 * sample rate and block size, while the main thread keeps picking an instance and doing something
 * a host or user might do to it. Each action is followed by 5 ms of message-loop dispatch. Audio
 * threads also automate two parameters and count any output sample that is not finite or exceeds
 * 2.0. At the end the test checks four things: the default look and feel and the shared
 * application state are still the same objects, every instance rendered with no bad samples, and
 * destroying every instance removes the Tarn look and feel as the default.
 */
#include "StressSettings.h"
#include "core/PluginProcessor.h"
#include "editor/SharedApplicationState.h"
#include "editor/TarnLookAndFeel.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane::test
{
namespace
{
constexpr int numInstances = 8;
// Indexed by random.nextInt (4) and blockSizes by random.nextInt (6); those bounds must track
// these array sizes.
const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
const int blockSizes[] = { 32, 64, 128, 256, 512, 1024 };

/** One plug-in instance with its own audio thread, which also automates "Master Gain" and "Tarn On" between
    blocks, as hosts do from their audio threads.
*/
class HostedInstance
{
public:
    // The seed fixes this instance's sequence; renderLoop draws a fresh seed from it each time the
    // audio thread starts, so a restart gets a new sequence.
    explicit HostedInstance (int seed)
        : random (seed)
    {
    }

    // Joins the audio thread before the std::thread member is destroyed, which would otherwise
    // terminate the process while it is still joinable.
    ~HostedInstance() { stop(); }

    // The processor is prepared before the thread exists, and running is set first, so the loop's
    // first check cannot see false and exit at once.
    void start (double sampleRate, int blockSize)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        running = true;
        audioThread = std::thread ([this, blockSize] { renderLoop (blockSize); });
    }

    // Joining before releaseResources means processBlock can never overlap it; a second call skips
    // the join, so stop then start (case 6) and the destructor both work.
    void stop()
    {
        running = false;

        if (audioThread.joinable())
            audioThread.join();

        processor->releaseResources();
    }

    void openEditor()
    {
        if (editor == nullptr)
            editor = processor->createEditorIfNeeded();
    }

    // The processor is told before the editor is deleted, as JUCE requires; nulling the pointer
    // makes a repeated close a no-op.
    void closeEditor()
    {
        if (editor == nullptr)
            return;

        processor->editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor = std::make_unique<AudioPluginAudioProcessor>();
    juce::AudioProcessorEditor* editor = nullptr;
    juce::Random random;
    // These counters are written on the audio thread and read on the main thread after stop.
    std::atomic<long> blocksRendered{ 0 };
    std::atomic<long> badSamples{ 0 };
    std::atomic<float> worstSample{ 0.0f };

private:
    void renderLoop (int blockSize)
    {
        // Allocated once per run of the loop, with 2 channels and the prepared block size.
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random audioRandom (random.nextInt());
        auto& parameters = processor->getParameters();

        while (running)
        {
            // In about one block in 8 the master gain moves to a random normalised value; in about
            // one in 64 "Tarn On" flips.
            if (audioRandom.nextInt (8) == 0)
                parameters[ParameterIds::masterGainIndex]->setValueNotifyingHost (audioRandom.nextFloat());

            if (audioRandom.nextInt (64) == 0)
                parameters[ParameterIds::tarnOnIndex]->setValueNotifyingHost (audioRandom.nextBool() ? 1.0f : 0.0f);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (channel, i, audioRandom.nextFloat() * 2.0f - 1.0f);

            processor->processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = block.getSample (channel, i);

                    // Input noise lies in [-1, 1), so more than 2.0 means the output more than
                    // doubled the peak; NaN fails every comparison and so never updates
                    // worstSample.
                    if (! std::isfinite (sample) || std::abs (sample) > 2.0f)
                        ++badSamples;

                    // Only this thread writes worstSample, so the separate load, compare and store
                    // still keep the running maximum.
                    if (std::abs (sample) > worstSample)
                        worstSample = std::abs (sample);
                }
            }

            ++blocksRendered;
            // Yields so the eight loops share the CPU with the message thread.
            std::this_thread::yield();
        }
    }

    std::atomic<bool> running{ false };
    std::thread audioThread;
};

// True while the process-wide default look and feel is a TarnLookAndFeel; the test expects that
// while any instance exists.
bool isTarnDefault()
{
    return dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

TEST (Stress, EightInstancesUnderEverythingAHostDoes)
{
    std::vector<std::unique_ptr<HostedInstance>> instances;
    // Fixed seeds (7 here, 100 to 107 for instances) repeat the same choices each run, though
    // thread timing still varies.
    juce::Random random (7);

    for (int i = 0; i < numInstances; ++i)
        instances.push_back (std::make_unique<HostedInstance> (100 + i));

    // Captured now and compared after the run to show that no action replaced either shared
    // object.
    const auto* sharedState = SharedApplicationState::getInstance().get();
    const auto* lookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Constructing the instances must already have installed the Tarn look and feel; without it
    // the final checks mean nothing.
    ASSERT_TRUE (isTarnDefault());

    for (auto& instance : instances)
        instance->start (sampleRates[random.nextInt (4)], blockSizes[random.nextInt (6)]);

    // These strings go to setChoiceByName and must match the choice names of the channel
    // configuration parameter.
    const char* layouts[] = { "Stereo", "LFE", "LFE2ch" };
    const auto end = juce::Time::getMillisecondCounterHiRes() + StressSettings::seconds * 1000.0;
    int actions = 0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // One of eight actions per iteration; the default branch covers value 7.
        auto& instance = *instances[(size_t) random.nextInt (numInstances)];
        auto& parameters = instance.processor->getApvtsManager();

        switch (random.nextInt (8))
        {
            case 0: parameters.setChoiceByName (ParameterIds::channelConfig, layouts[random.nextInt (3)]); break;
            case 1:
                instance.processor->getSpeakerActivityManager().toggleSpeakerSolo (0, 1 + random.nextInt (2));
                break;
            case 2:
            {
                juce::MemoryBlock state;
                // The state may come from the same instance, and is copied while both are
                // rendering.
                instances[(size_t) random.nextInt (numInstances)]->processor->getStateInformation (state);
                instance.processor->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 3: instance.openEditor(); break;
            case 4: instance.closeEditor(); break;
            case 5:
                if (instance.editor != nullptr)
                    instance.editor->setSize (826 + random.nextInt (826), 539 + random.nextInt (539));
                break;
            case 6:
                instance.stop();
                // Restarts with a new rate and block size; renderLoop builds a new buffer to
                // match.
                instance.start (sampleRates[random.nextInt (4)], blockSizes[random.nextInt (6)]);
                break;
            default: instance.processor->getConfigState().setProperty ("isDark", random.nextBool(), nullptr); break;
        }

        ++actions;
        // Lets queued asynchronous work, such as repaints and listener callbacks, run between
        // actions.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel) << "one look and feel for every instance";
    EXPECT_EQ (SharedApplicationState::getInstance().get(), sharedState);

    for (auto& instance : instances)
    {
        // The editor is closed before the audio thread is joined and resources are released.
        instance->closeEditor();
        instance->stop();
        EXPECT_GT (instance->blocksRendered.load(), 0);
        EXPECT_EQ (instance->badSamples.load(), 0) << "worst sample " << instance->worstSample.load();
    }

    std::printf ("%d message-thread actions; blocks rendered:", actions);

    for (auto& instance : instances)
        std::printf (" %ld", instance->blocksRendered.load());

    std::printf ("\n");

    // Destroys every instance, then gives any asynchronous cleanup 20 ms to run before the last
    // check.
    instances.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (isTarnDefault()) << "the last instance removes the shared look and feel";
}
} // namespace
} // namespace korvane::test
