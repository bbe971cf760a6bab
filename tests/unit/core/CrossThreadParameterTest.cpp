/*
 * Tests that parameter changes made on a thread other than the message thread reach the editor's
 * views without allocating or taking extra locks on that thread. changeOnAnotherThread runs a
 * change on a fresh thread under an AudioThreadGuard and returns what the guard counted. Each test
 * compares against a baseline run made while no view listens, then pumps the message loop until
 * the views show the new value. The MessageThreadNotifier tests check the underlying mechanism:
 * requests are coalesced, the job runs only later on the message thread, and it does not run once
 * its owner is gone.
 */
#include "core/ApvtsManager.h"
#include "editor/DraggableLabelView.h"
#include "editor/LayoutList.h"
#include "editor/MessageThreadNotifier.h"
#include "editor/SpeakerLayoutView.h"
#include "editor/TarnSlider.h"
#include "services/IAudioStateProvider.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"
#include "support/AudioThreadGuard.h"
#include "support/EditorTestSupport.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane
{
namespace
{
struct ThreadCounts
{
    // Both counts stay -1 until the thread fills them in, so counts that were never taken cannot
    // pass as zero.
    int allocations = -1;
    int blockingCalls = -1;
};

/** Runs the change on a thread of its own, as a host's audio thread would, and counts what it cost there.
    JUCE's own parameter notification takes a few uncontended locks of its own; the tests compare with a change
    made while no view listens, so what they count is what the views add.
*/
template <typename Change>
ThreadCounts changeOnAnotherThread (Change&& change)
{
    ThreadCounts counts;

    // Capturing by reference is fine here because the thread is joined before the function
    // returns.
    std::thread audioThread (
        [&]
        {
            // The guard is created inside the new thread, so it watches only what the change does
            // there.
            test::AudioThreadGuard guard;
            change();
            guard.stop();
            counts = { guard.getAllocations(), guard.getBlockingCalls() };
        });

    audioThread.join();
    return counts;
}

TEST (MessageThreadNotifier, PostsOnTheMessageThreadAndPollsForOtherThreads)
{
    auto owner = std::make_unique<juce::Component>();
    int runs = 0;
    MessageThreadNotifier notifier (*owner, [&] { ++runs; });

    notifier.notify();
    EXPECT_EQ (runs, 0) << "never inside notify()";
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return runs == 1; }));

    const auto counts = changeOnAnotherThread (
        [&]
        {
            notifier.notify();
            notifier.notify(); // requests before the next poll run the job once
        });
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.blockingCalls, 0);
    // Right after the thread ends, the job has not yet run; it runs on a later poll.
    EXPECT_EQ (runs, 1);
    ASSERT_TRUE (test::MessageLoop::runUntil ([&] { return runs == 2; }, 1000));
    // Waiting longer shows that the two requests did not produce a second run.
    test::MessageLoop::runFor (100);
    EXPECT_EQ (runs, 2);
}

TEST (MessageThreadNotifier, JobPostedForAViewThatIsGoneDoesNothing)
{
    int runs = 0;

    {
        auto owner = std::make_unique<juce::Component>();
        auto notifier = std::make_unique<MessageThreadNotifier> (*owner, [&] { ++runs; });
        notifier->notify();
        // The notifier and its owner are both destroyed before the message loop can run the posted
        // job.
        notifier.reset();
        owner.reset();
    }

    test::MessageLoop::runFor (100);
    EXPECT_EQ (runs, 0);
}

TEST (CrossThreadParameters, HostAutomationOfTheGainReachesTheEditorWithoutAllocatingOrLockingOnTheAudioThread)
{
    test::OpenEditor open;
    auto& gain = *open.processor->getApvtsManager().getValueTreeState().getParameter (ParameterIds::masterGain);

    // The baseline is measured with the editor closed, so no view listens to the gain.
    open.close();
    const auto withoutEditor =
        changeOnAnotherThread ([&] { gain.setValueNotifyingHost (gain.convertTo0to1 (-12.0f)); });
    open.open();
    auto& readOut = *test::findChild<DraggableLabelView> (*open.editor);
    // Gives the reopened editor time to finish pending updates before the measured change.
    test::MessageLoop::runFor (50);

    int gestures = 0, changes = 0;
    struct Counter final : public juce::AudioProcessorParameter::Listener
    {
        Counter (int& c, int& g)
            : changes (c)
            , gestures (g)
        {
        }
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override { ++gestures; }
        int& changes;
        int& gestures;
    } counter (changes, gestures);

    const auto withEditor = changeOnAnotherThread ([&] { gain.setValueNotifyingHost (gain.convertTo0to1 (-6.0f)); });
    EXPECT_EQ (withEditor.allocations, 0);
    EXPECT_EQ (withoutEditor.allocations, 0);
    // Equal counts mean the views add no locks of their own to JUCE's notification.
    EXPECT_EQ (withEditor.blockingCalls, withoutEditor.blockingCalls) << "locks taken by the views";

    // The counter is attached only after the change, so it counts just what the views write back
    // while they catch up.
    gain.addListener (&counter);
    EXPECT_TRUE (test::MessageLoop::runUntil ([&] { return readOut.label.getText() == "-6.0 dB"; }, 1000));
    test::MessageLoop::runFor (100);
    EXPECT_EQ (changes, 0) << "the views never write the parameter back";
    EXPECT_EQ (gestures, 0);
    gain.removeListener (&counter);
}

/** A host whose input bus stays stereo. */
struct FixedStereoInput final : public IAudioStateProvider
{
    double getSampleRate() const override { return 48000.0; }
    int getBlockSize() const override { return 512; }

    juce::AudioProcessor::BusesLayout getBusesLayout() const override
    {
        juce::AudioProcessor::BusesLayout layout;
        // Both buses are stereo, so every layout stays on offer.
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }
};

// The views on a bare parameter owner, without the processor's own listeners (which are not part of the editor).
TEST (CrossThreadParameters, LayoutChangedOnAnotherThreadRebuildsTheViewsWithoutAllocatingOrLockingThere)
{
    test::BareProcessor owner;
    ApvtsManager parameters (owner);
    SpeakerActivityManager activity;
    FixedStereoInput audioState;

    auto& layout = *parameters.getValueTreeState().getParameter (ParameterIds::channelConfig);
    auto& gain = *parameters.getValueTreeState().getParameter (ParameterIds::masterGain);

    const auto withoutViews = changeOnAnotherThread (
        [&]
        {
            // The baseline also makes real changes, to index 2 and to gain 0.5, so JUCE notifies
            // listeners in both runs.
            layout.setValueNotifyingHost (layout.convertTo0to1 (2.0f)); // "LFE2ch"
            gain.setValueNotifyingHost (0.5f);
        });

    SpeakerLayoutView diagram (parameters, activity);
    LayoutList list (parameters, audioState);
    TarnSlider slider (parameters.getValueTreeState(), ParameterIds::masterGain);
    DraggableLabelView readOut (parameters.getValueTreeState(), ParameterIds::masterGain);
    diagram.setBounds (0, 0, 399, 480);
    // With LFE2ch chosen, the diagram holds two speaker components.
    ASSERT_EQ (diagram.getNumChildComponents(), 2);

    const auto withViews = changeOnAnotherThread (
        [&]
        {
            layout.setValueNotifyingHost (layout.convertTo0to1 (1.0f)); // "LFE"
            // Gain 1.0 is the top of the normalised range, which the read-out shows as 12.0 dB.
            gain.setValueNotifyingHost (1.0f);
        });
    EXPECT_EQ (withViews.allocations, 0);
    EXPECT_EQ (withViews.blockingCalls, withoutViews.blockingCalls) << "locks taken by the views";

    EXPECT_TRUE (test::MessageLoop::runUntil (
        [&]
        {
            return diagram.getNumChildComponents() == 1 && list.getComboBox().getText() == "LFE"
                && readOut.label.getText() == "12.0 dB";
        },
        1000));
    // The parameter still reads LFE, so the views followed it without writing a different value
    // back.
    EXPECT_EQ (parameters.getParameterText (ParameterIds::channelConfig).toStdString(), "LFE");
}

} // namespace
} // namespace korvane
