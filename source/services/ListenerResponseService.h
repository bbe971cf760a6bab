#pragma once

#include "ListenerSelection.h"
#include "rendering/ResponseSet.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace korvane
{

class BinauralSynthesis;
class HeadphoneEq;

/** The listener's own sound: loads a SOFA file and a headphone EQ file and makes the responses of the layout the
    rendering chain plays, at the host's rate, on a worker thread of its own, so that neither the audio thread nor
    the message thread waits for them (a 7.1.4 set at 48 kHz takes about a second and a half of one core).

    One job at a time: a newer request cancels the running one (it stops within one response's time). A file the
    user picks that cannot be used gives one line in getStatus and changes nothing: the responses that play keep
    playing. A restored selection whose file is missing or has changed falls back to "Reference" (no SOFA file)
    or no EQ, with a notice. The rendering chain asks getResponses for its layout and rate; responses are made
    for them when the selection needs any and none are ready, and the chain swaps them in once they are.

    Threading: the user's choices, getResponses and the change messages on the message thread (getResponses also
    on the host's preparing thread while it holds the message thread); restore, getSelection and getStatus on any
    thread but the audio thread (a mutex guards the shared part, never held while a file is read or a response
    made); the work on the service's own thread. Never the audio thread: the responses it hands out are
    immutable ResponseSets that the chain's builder turns into a chain.
*/
class ListenerResponseService final : public juce::ChangeBroadcaster, private juce::Thread, private juce::AsyncUpdater
{
public:
    enum class MessageKind
    {
        none,
        note, // something was left out or fell back; the sound is still the one chosen or the reference
        error // the last request changed nothing
    };

    struct Status
    {
        ListenerSelection selection; // what plays, or will once its responses are made
        bool isWorking = false;
        double progress = 0.0; // of the running job, 0 to 1
        MessageKind messageKind = MessageKind::none;
        juce::String message; // one line

        /** Why a restored selection's SOFA or EQ file was not used (empty when it was, or none was asked for). */
        juce::String sofaProblem, eqProblem;
    };

    /** What the chain should play for a layout at a rate. */
    struct Responses
    {
        enum class State
        {
            embedded, // the embedded responses
            ready, // the set below
            pending // being made: keep playing what plays
        };

        State state = State::embedded;
        std::shared_ptr<const ResponseSet> set;
    };

    ListenerResponseService();
    ~ListenerResponseService() override;

    /** [message thread] The user's choices. A file that cannot be used changes nothing. */
    void loadSofaFile (const juce::File& file);
    void useReference();
    void loadEqFile (const juce::File& file);
    void clearEq();
    void setEqBypassed (bool bypassed);

    /** [any thread] A restored project's selection: files missing or changed fall back with a notice. */
    void restore (const ListenerSelection& selection);

    /** [any thread] The selection a state saved now holds: a restore not yet done included. */
    ListenerSelection getSelection() const;

    /** [any thread] */
    Status getStatus() const;

    /** [message thread] The responses for that layout and rate, asking for them when they are needed and not ready. */
    Responses getResponses (SpeakerLayoutID layoutId, double sampleRate);

private:
    struct Loaded; // the files of the committed selection, read
    struct Job
    {
        ListenerSelection selection;
        bool isRestore = false;
        bool isUserChoice = false;
        bool freshSofa = false; // the user picked the SOFA file now: read it again even if the path is the same
        bool freshEq = false; // the same for the EQ file
    };

    void request (const Job& job);
    void run() override;
    void runJob (const Job& job, int generation);
    void handleAsyncUpdate() override;
    void setMessage (MessageKind kind, const juce::String& text);

    mutable std::mutex lock;
    juce::WaitableEvent wakeUp;
    std::optional<Job> queued;
    std::optional<Job> running;
    std::shared_ptr<const Loaded> committed;
    ListenerSelection committedSelection;
    std::shared_ptr<const ResponseSet> ready;
    SpeakerLayoutID targetLayout = -1;
    double targetRate = 0.0;
    std::optional<std::pair<SpeakerLayoutID, double>> failedTarget;
    MessageKind messageKind = MessageKind::none;
    juce::String message, sofaProblem, eqProblem;
    std::atomic<int> generation{ 0 };
    std::atomic<double> progress{ 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenerResponseService)
};

} // namespace korvane
