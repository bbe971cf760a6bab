/*
 * Keeps the listener's chosen SOFA and headphone EQ files and the response set made from them,
 * doing the work on a worker thread that the constructor starts. Requests replace the single
 * queued job and raise a generation counter. The worker moves the queued job to running and works
 * on it outside the mutex, stopping once the generation moves or the thread must exit. A job
 * either commits its loaded files, selection, responses and failed target together under the
 * mutex, or commits nothing and only sets a message. getResponses records the layout and rate the
 * chain wants, and after each job the worker queues one more job if that target is still unmet;
 * requests, progress reports and each job's end trigger an async update that becomes a change
 * message.
 */
#include "ListenerResponseService.h"

#include "rendering/BinauralSynthesis.h"
#include "rendering/HeadphoneEq.h"
#include "rendering/ImpulseResponseLibrary.h"

namespace korvane
{

// Commits can share these: a job that reuses a file copies the committed pointer, so two Loaded
// values may point at one synthesis or EQ.
struct ListenerResponseService::Loaded
{
    std::shared_ptr<const BinauralSynthesis> synthesis; // null: the embedded responses
    std::shared_ptr<const HeadphoneEq> eq; // null: no correction
};

namespace
{
// Only the file name goes into a message, not the folder; createFileWithoutCheckingPath still
// gives a name for a stored path that is not absolute.
juce::String quoted (const juce::String& path)
{
    return "\"" + juce::File::createFileWithoutCheckingPath (path).getFileName() + "\"";
}

/** A message as the first part of a longer sentence. */
juce::String withoutFullStop (const juce::String& text)
{
    // Trailing spaces go first, then full stops, so "Bad header. " becomes "Bad header" and a
    // caller can append ". Nothing was changed.".
    return text.trimEnd().trimCharactersAtEnd (".");
}

/** The file a stored path names; an invalid file for a path that is not absolute. */
juce::File fileAt (const juce::String& path)
{
    // existsAsFile is false for the invalid file, so a relative path from a state counts as
    // missing instead of resolving against the working directory.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

// committed starts as an empty Loaded, so runJob can always dereference its base; both pointers
// null means embedded responses and no EQ.
ListenerResponseService::ListenerResponseService()
    : juce::Thread ("Tarn listener responses")
    , committed (std::make_shared<const Loaded>())
{
    // The worker finds nothing queued and waits on wakeUp until the first request.
    startThread();
}

ListenerResponseService::~ListenerResponseService()
{
    signalThreadShouldExit();
    ++generation; // a running synthesis stops at its next progress report
    // Wakes a worker idle in wait (-1) so it sees the exit flag.
    wakeUp.signal();
    // -1 waits with no timeout for run to return.
    stopThread (-1);
    // No change message is delivered after this point.
    cancelPendingUpdate();
}

void ListenerResponseService::request (const Job& job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A queued job not yet started is overwritten: only the latest request is made.
        queued = job;
        ++generation; // the running job is of no use any more
    }

    // Wakes an idle worker; the async update lets listeners see isWorking turn true.
    wakeUp.signal();
    triggerAsyncUpdate();
}

ListenerSelection ListenerResponseService::getSelection() const
{
    // queued is checked before running, so of two restores the newer wins.
    const std::lock_guard<std::mutex> guard (lock);

    // A restore not yet done is what the project holds already; a user's choice counts once it has worked.
    for (const auto* job : { &queued, &running })
        if (job->has_value() && (*job)->isRestore)
            return (*job)->selection;

    return committedSelection;
}

ListenerResponseService::Status ListenerResponseService::getStatus() const
{
    const std::lock_guard<std::mutex> guard (lock);
    Status status;
    // The committed selection: it changes only when a job commits.
    status.selection = committedSelection;
    status.isWorking = queued.has_value() || running.has_value();
    // A finished job's progress would be stale, so an idle service reports 0.
    status.progress = status.isWorking ? progress.load() : 0.0;
    status.messageKind = messageKind;
    status.message = message;
    status.sofaProblem = sofaProblem;
    status.eqProblem = eqProblem;
    return status;
}

void ListenerResponseService::loadSofaFile (const juce::File& file)
{
    auto selection = getSelection();
    selection.sofa = { file.getFullPathName(), {} };
    // Job fields in order: isRestore false, isUserChoice true, freshSofa true, freshEq false; the
    // empty hash makes runJob hash the file itself.
    request ({ selection, false, true, true, false });
}

void ListenerResponseService::useReference()
{
    auto selection = getSelection();
    selection.sofa = {};
    // No file is fresh: a loaded EQ is reused and only the synthesis is dropped.
    request ({ selection, false, true, false, false });
}

void ListenerResponseService::loadEqFile (const juce::File& file)
{
    auto selection = getSelection();
    selection.eq = { file.getFullPathName(), {} };
    // Picking an EQ file always turns its bypass off.
    selection.eqBypassed = false;
    request ({ selection, false, true, false, true });
}

void ListenerResponseService::clearEq()
{
    auto selection = getSelection();
    selection.eq = {};
    // eqBypassed resets with the file, so a selection without an EQ always has it false.
    selection.eqBypassed = false;
    request ({ selection, false, true, false, false });
}

void ListenerResponseService::setEqBypassed (bool bypassed)
{
    auto selection = getSelection();
    selection.eqBypassed = bypassed;
    // Neither file is flagged fresh, so loaded files are reused and only the responses are made
    // again.
    request ({ selection, false, true, false, false });
}

void ListenerResponseService::restore (const ListenerSelection& selection)
{
    // Not a user's choice: a file that fails falls back with a notice instead of refusing the
    // whole selection.
    request ({ selection, true, false, false, false });
}

ListenerResponseService::Responses ListenerResponseService::getResponses (SpeakerLayoutID layoutId, double sampleRate)
{
    bool wake = false;
    Responses result;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Recorded even when nothing is made now, so run can make this target after the running
        // job ends.
        targetLayout = layoutId;
        targetRate = sampleRate;

        // Embedded when the selection needs no responses, or when making them for this exact
        // layout and rate failed; failedTarget clears at the next commit that does not fail.
        if (committedSelection.usesEmbeddedResponses() || failedTarget == std::make_pair (layoutId, sampleRate))
            return result;

        // Both must match: a rate change from 44100 to 48000 misses and starts a new job.
        if (ready != nullptr && ready->layoutId == layoutId && ready->sampleRate == sampleRate)
            return { Responses::State::ready, ready };

        // The selection needs responses for this layout and rate: make them unless a job is on its way already.
        if (! queued.has_value() && ! running.has_value())
        {
            // All flags false: a failure then gives a note and the embedded fallback, not an
            // error.
            queued = Job{ committedSelection, false, false, false, false };
            wake = true;
        }

        // Pending also when a job already on its way will make them: the chain keeps what plays.
        result.state = Responses::State::pending;
    }

    // Signalled outside the mutex, as in request.
    if (wake)
    {
        wakeUp.signal();
        triggerAsyncUpdate();
    }

    return result;
}

void ListenerResponseService::run()
{
    while (! threadShouldExit())
    {
        std::optional<Job> job;
        int jobGeneration = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (queued.has_value())
            {
                // Moved under the mutex, so getStatus never sees the job in neither slot.
                running = std::exchange (queued, std::nullopt);
                job = running;
                // The generation at pick-up: any later request makes isCancelled true.
                jobGeneration = generation.load();
                progress = 0.0;
            }
        }

        if (! job.has_value())
        {
            // A signal sent before this wait leaves the event set, so the wait returns at once.
            wakeUp.wait (-1);
            continue;
        }

        try
        {
            runJob (*job, jobGeneration);
        }
        catch (const std::bad_alloc&)
        {
            // runJob commits only in its last block, so a job that throws leaves the committed
            // state as it was.
            setMessage (MessageKind::error, "There is not enough memory to make the responses; nothing was changed.");
        }
        catch (const std::exception& e)
        {
            setMessage (MessageKind::error, "The responses cannot be made (" + juce::String (e.what()) + ").");
        }

        {
            const std::lock_guard<std::mutex> guard (lock);
            // Cleared after a cancelled job too, so isWorking turns false unless a newer job is
            // queued.
            running.reset();

            // A layout or rate asked for while this job ran, and not made by it, is made next.
            if (! queued.has_value() && ! committedSelection.usesEmbeddedResponses() && targetLayout >= 0
                && targetRate > 0.0 && failedTarget != std::make_pair (targetLayout, targetRate)
                && (ready == nullptr || ready->layoutId != targetLayout || ready->sampleRate != targetRate))
                queued = Job{ committedSelection, false, false, false, false };
        }

        // Sent whether the job committed, failed or was cancelled.
        triggerAsyncUpdate();
    }
}

void ListenerResponseService::setMessage (MessageKind kind, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    messageKind = kind;
    message = text;
}

void ListenerResponseService::runJob (const Job& job, int jobGeneration)
{
    // Checked between steps and in each progress report.
    const auto isCancelled = [this, jobGeneration] { return threadShouldExit() || generation.load() != jobGeneration; };

    std::shared_ptr<const Loaded> base;
    ListenerSelection baseSelection;
    SpeakerLayoutID layoutId = -1;
    double sampleRate = 0.0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A snapshot: the job works from this state outside the mutex, and with one worker no
        // other commit happens meanwhile.
        base = committed;
        baseSelection = committedSelection;
        layoutId = targetLayout;
        sampleRate = targetRate;
    }

    auto selection = job.selection;
    // Replaces committed only if the job reaches its end.
    auto next = std::make_shared<Loaded>();
    juce::StringArray notes;
    juce::String sofaFailure, eqFailure;

    // The SOFA file: read again when the user picks it (it may have changed on disk), else reused when the same.
    if (! selection.sofa.isEmpty())
    {
        // E.g. a restore naming the committed path and hash qualifies, as does a user's EQ change
        // with the SOFA file left alone.
        const auto reuse = ! job.freshSofa && base->synthesis != nullptr
            && baseSelection.sofa.path == selection.sofa.path
            && (selection.sofa.hash.isEmpty() || selection.sofa.hash == baseSelection.sofa.hash);

        // A restore hashes the file even when reuse holds, to find a change on disk since the
        // project was saved.
        if (reuse && ! job.isRestore)
        {
            // The file read already (another layout or rate, or the user changed only the EQ).
            next->synthesis = base->synthesis;
            selection.sofa.hash = baseSelection.sofa.hash;
        }
        else
        {
            const auto file = fileAt (selection.sofa.path);
            // Empty for a missing file, one that is not regular, or one that cannot be opened.
            const auto hash = file.existsAsFile() ? ListenerSelection::hashFile (file) : juce::String();
            juce::String problem;

            // Checks in order: unreadable, missing (restore only), changed content (restore with a
            // stored hash), reuse of unchanged content, else a fresh read.
            if (file.existsAsFile() && hash.isEmpty())
                problem = "The SOFA file " + quoted (selection.sofa.path) + " cannot be read";
            else if (job.isRestore && ! file.existsAsFile())
                problem = "The SOFA file " + quoted (selection.sofa.path) + " is missing";
            else if (job.isRestore && selection.sofa.hash.isNotEmpty() && hash != selection.sofa.hash)
                problem = "The SOFA file " + quoted (selection.sofa.path) + " has changed since the project was saved";
            else if (reuse && hash == baseSelection.sofa.hash)
                next->synthesis = base->synthesis;
            else
            {
                auto synthesis = std::make_shared<BinauralSynthesis>();
                const auto outcome = synthesis->loadSofaFile (file.getFullPathName().toStdString());

                if (outcome)
                    next->synthesis = std::move (synthesis);
                else if (job.isRestore)
                    problem = withoutFullStop (outcome.message);
                else
                {
                    setMessage (MessageKind::error, withoutFullStop (outcome.message) + ". Nothing was changed.");
                    return;
                }
            }

            // A user's choice never falls back: any problem ends the job before anything commits.
            if (problem.isNotEmpty() && ! job.isRestore)
            {
                setMessage (MessageKind::error, problem + ". Nothing was changed.");
                return;
            }

            if (problem.isNotEmpty())
            {
                // With its full stop for Status.sofaProblem; the note adds what plays instead.
                sofaFailure = problem + ".";
                notes.add (problem + "; \"Reference\" plays instead.");
                // The selection becomes Reference; with no EQ or a bypassed one it then uses the
                // embedded responses.
                selection.sofa = {};
            }
            else
            {
                // The hash of what was read goes into the committed selection, so a later save
                // stores it.
                selection.sofa.hash = hash;
            }
        }
    }

    // A newer request during the SOFA read ends the job before the EQ step.
    if (isCancelled())
        return;

    // The headphone EQ file, in the same way.
    if (! selection.eq.isEmpty())
    {
        const auto reuse = ! job.freshEq && base->eq != nullptr && baseSelection.eq.path == selection.eq.path
            && (selection.eq.hash.isEmpty() || selection.eq.hash == baseSelection.eq.hash);
        const auto file = fileAt (selection.eq.path);
        // Outside a restore, reuse takes the committed hash without reading the file, and the
        // chain below then reuses the loaded EQ.
        const auto hash = reuse && ! job.isRestore
            ? baseSelection.eq.hash
            : (file.existsAsFile() ? ListenerSelection::hashFile (file) : juce::String());
        juce::String problem;

        if (file.existsAsFile() && hash.isEmpty())
            problem = "The headphone EQ file " + quoted (selection.eq.path) + " cannot be read";
        else if (job.isRestore && ! file.existsAsFile())
            problem = "The headphone EQ file " + quoted (selection.eq.path) + " is missing";
        else if (job.isRestore && selection.eq.hash.isNotEmpty() && hash != selection.eq.hash)
            problem =
                "The headphone EQ file " + quoted (selection.eq.path) + " has changed since the project was saved";
        else if (reuse && hash == baseSelection.eq.hash)
            next->eq = base->eq;
        else
        {
            auto eq = std::make_shared<HeadphoneEq>();
            const auto result = eq->loadFile (file);

            // A load that works with a note keeps the EQ and passes the note on, making the
            // commit's message a note.
            if (result && result.note.empty())
                next->eq = std::move (eq);
            else if (result)
            {
                next->eq = std::move (eq);
                notes.add ("Headphone EQ: " + juce::String (result.note));
            }
            else if (job.isRestore)
                problem = withoutFullStop (result.message);
            else
            {
                setMessage (MessageKind::error, withoutFullStop (result.message) + ". Nothing was changed.");
                return;
            }
        }

        if (problem.isNotEmpty() && ! job.isRestore)
        {
            setMessage (MessageKind::error, problem + ". Nothing was changed.");
            return;
        }

        if (problem.isNotEmpty())
        {
            eqFailure = problem + ".";
            notes.add (problem + "; no headphone EQ is applied.");
            selection.eq = {};
            // Cleared with the file, as clearEq does.
            selection.eqBypassed = false;
        }
        else
        {
            selection.eq.hash = hash;
        }
    }

    if (isCancelled())
        return;

    // A restore of what plays already changes nothing (a host that sets the same state again).
    if (job.isRestore && selection == baseSelection && notes.isEmpty())
    {
        // The message clears though nothing commits.
        setMessage (MessageKind::none, {});
        return;
    }

    // The responses of the layout and rate that play, if the selection needs any and the chain has asked.
    std::shared_ptr<const ResponseSet> set;
    // Stays empty unless making fails, so a commit also clears an older failedTarget.
    std::optional<std::pair<SpeakerLayoutID, double>> failed;

    // A layout of -1 or a rate of 0 means the chain has not asked yet; then only the files commit
    // and ready becomes null.
    if (! selection.usesEmbeddedResponses() && layoutId >= 0 && sampleRate > 0.0)
    {
        auto made = std::make_shared<ResponseSet>();
        made->layoutId = layoutId;
        made->sampleRate = sampleRate;
        // An absent or bypassed EQ gives a default-constructed correction.
        const auto correction = next->eq != nullptr && ! selection.eqBypassed
            ? next->eq->makeCorrection (sampleRate)
            : BinauralSynthesis::HeadphoneCorrection();
        juce::String problem;

        if (next->synthesis != nullptr)
        {
            BinauralSynthesis::Request request;
            request.responseKeys = getLayoutResponseKeys (layoutId);
            request.sampleRate = sampleRate;
            request.headphoneCorrection = correction;
            made->hrtf = next->synthesis->getHrtfSet();
            const auto outcome = next->synthesis->synthesize (request,
                                                              made->responses,
                                                              [this, &isCancelled] (double fraction)
                                                              {
                                                                  // Runs on the worker; the returned value tells
                                                                  // synthesize whether to go on, and each report sends
                                                                  // a change message.
                                                                  progress = fraction;
                                                                  triggerAsyncUpdate();
                                                                  return ! isCancelled();
                                                              });

            // A cancelled job commits nothing; the newer job does the work.
            if (outcome.error == BinauralSynthesis::Error::cancelled || isCancelled())
                return;

            if (! outcome)
                problem = outcome.message;
        }
        else
        {
            // No SOFA file: each embedded response of the layout is taken from ResponseCache at
            // this rate, then corrected.
            for (const auto& entry : getImpulseResponses (layoutId))
            {
                auto corrected =
                    BinauralSynthesis::applyHeadphoneCorrection (*ResponseCache::get (entry, sampleRate), correction);

                if (corrected == nullptr)
                {
                    problem = "The headphone correction cannot be brought to the output rate.";
                    break;
                }

                made->responses.push_back (std::move (corrected));

                // Checked after each response, so cancelling waits at most one response.
                if (isCancelled())
                    return;
            }
        }

        // A user's choice whose responses fail is refused whole, as a file that fails is.
        if (problem.isNotEmpty() && job.isUserChoice)
        {
            setMessage (MessageKind::error, withoutFullStop (problem) + ". Nothing was changed.");
            return;
        }

        if (problem.isNotEmpty())
        {
            notes.add (withoutFullStop (problem) + "; the embedded responses play instead.");
            // Remembered so getResponses answers embedded for this target and run does not queue
            // it again.
            failed = std::make_pair (layoutId, sampleRate);
        }
        else
        {
            set = std::move (made);
        }
    }

    if (isCancelled())
        return;

    // All commits together under one lock, so readers never see new files with an old response
    // set.
    const std::lock_guard<std::mutex> guard (lock);
    committed = std::move (next);
    committedSelection = selection;
    ready = std::move (set);
    failedTarget = failed;

    // A new selection replaces the last message; responses made again for another layout keep it.
    if (job.isUserChoice || job.isRestore)
    {
        // These hold from a restore until the next user choice or restore.
        sofaProblem = sofaFailure;
        eqProblem = eqFailure;
    }

    if (job.isUserChoice || job.isRestore || ! notes.isEmpty())
    {
        // A new selection without notes clears an old message; a rebuild with notes replaces it.
        messageKind = notes.isEmpty() ? MessageKind::none : MessageKind::note;
        message = notes.joinIntoString (" ");
    }
}

void ListenerResponseService::handleAsyncUpdate()
{
    // On the message thread; several triggers before it runs give one change message.
    sendChangeMessage();
}

} // namespace korvane
