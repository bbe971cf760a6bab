/*
 * Runs one thread that keeps each attached chain's HeadTrackedConvolver in step with the head:
 * attach queues a Target under `lock`, and each renderPass moves the queue into the thread's own
 * `targets`, drops those whose convolver has expired, then runs update (the direct-sound stage or
 * a whole set), renderReflections (one loudspeaker at a time) and rest (folding a resting head's
 * change into a rebuilt engine), in that order, over every target. The single `change` buffer is
 * scratch space reused for each target in turn, so it is valid only within one render-and-offer
 * step. synchronise and run share a ticket count: `requested` counts the calls and `served`
 * records the newest ticket a finished pass has covered.
 */
#include "HeadTrackingWorker.h"

#include "rendering/BinauralProcessor.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/ResponseCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace korvane
{
namespace
{
/** Orientations closer than this to straight ahead are straight ahead (a recentred tracker's arithmetic leaves a
    few nanodegrees). */
constexpr double straightAheadDegrees = 1.0e-6;

bool isStraightAhead (const HeadOrientation& head)
{
    // Compares with a default HeadOrientation, taken as straight ahead; anything within 1e-6
    // degrees counts.
    return head.angleTo (HeadOrientation()) < straightAheadDegrees;
}
} // namespace

HeadTrackingWorker::HeadTrackingWorker (OrientationSource orientation, HrtfSource hrtf, const Settings& settingsIn)
    : juce::Thread ("Tarn head tracking")
    , orientationSource (std::move (orientation))
    , hrtfSource (std::move (hrtf))
    , settings (settingsIn)
{
    // The thread starts at once, so all members used by run must already be set up by the
    // initialiser list above.
    startThread();
}

HeadTrackingWorker::~HeadTrackingWorker()
{
    signalThreadShouldExit();
    // Wakes a wait that may have no timeout (run waits with -1 when there are no targets), so the
    // exit flag is seen at once.
    wakeUp.signal();
    stopThread (-1);
}

std::shared_ptr<const HrtfSet> HeadTrackingWorker::loadDefaultHrtf()
{
    // The statics make the load happen once per process; the mutex makes concurrent callers wait
    // for the first load instead of loading twice.
    static std::mutex loading;
    static std::shared_ptr<const HrtfSet> set;
    static bool tried = false;
    const std::lock_guard<std::mutex> guard (loading);

    if (! tried)
    {
        // Set before trying, so a failed load is remembered and later calls return null without
        // trying again.
        tried = true;

        try
        {
            set = std::make_shared<const HrtfSet> (defaultHrtfPath, HrtfSet::Settings());
        }
        catch (const std::exception&)
        {
            set = nullptr;
        }
    }

    return set;
}

HeadTrackingWorker::Attachment HeadTrackingWorker::attach (SpeakerLayoutID layoutId,
                                                           double sampleRate,
                                                           std::shared_ptr<const ResponseSet> responses,
                                                           int maximumBlockSize)
{
    auto synthesisSettings = settings.synthesis;
    synthesisSettings.sampleRate = sampleRate;

    // Written as a negation so that NaN is rejected along with zero and negative rates; an empty
    // Attachment has null pointers.
    if (! (sampleRate > 0.0))
        return {};

    const auto numSpeakers = (int) getImpulseResponses (layoutId).size();

    // The listener's responses must be for exactly this layout and rate and hold one response per
    // loudspeaker, or the synthesis could not be matched to them.
    if (responses != nullptr
        && (responses->layoutId != layoutId || responses->sampleRate != sampleRate
            || (int) responses->responses.size() != numSpeakers))
        return {};

    auto target = std::make_unique<Target>();
    target->layoutId = layoutId;
    target->sampleRate = sampleRate;
    target->responses = std::move (responses);
    target->maximumBlockSize = maximumBlockSize;
    // The crossfade in samples, at least one: 0.005 s at 48 kHz gives 240.
    const auto crossfade = std::max (1, (int) std::lround (settings.crossfadeSeconds * sampleRate));
    auto convolver = std::make_shared<HeadTrackedConvolver> (numSpeakers,
                                                             EarlyResponseSynthesis::getLengthFor (synthesisSettings),
                                                             crossfade);
    target->convolver = convolver;
    // Without a known largest block no resting engine can be built, so the chain gets no exchange.
    auto engines = maximumBlockSize > 0 ? std::make_shared<EngineExchange>() : nullptr;
    target->engines = engines;

    {
        // Only the hand-over queue is locked; the worker moves it into `targets` in its next pass,
        // and the signal wakes it for that pass.
        const std::lock_guard<std::mutex> guard (lock);
        attached.push_back (std::move (target));
    }

    wakeUp.signal();
    return { std::move (convolver), std::move (engines) };
}

bool HeadTrackingWorker::prepare (Target& target)
{
    // Preparation is lazy and done once; a failure sticks, so a broken set is not retried on every
    // pass.
    if (target.synthesis != nullptr)
        return true;

    if (target.failed)
        return false;

    // Chains with the same layout, rate and response-set pointer share one synthesis and its
    // stored responses instead of building another.
    for (const auto& other : targets)
        if (other->synthesis != nullptr && other->layoutId == target.layoutId && other->sampleRate == target.sampleRate
            && other->responses == target.responses)
        {
            target.synthesis = other->synthesis;
            target.stored = other->stored;
            return true;
        }

    try
    {
        const bool ownSet = target.responses != nullptr && target.responses->hrtf != nullptr;
        // The listener's own set comes with their responses; otherwise the source supplies the set
        // the embedded responses were made from.
        auto hrtf = ownSet ? target.responses->hrtf : (hrtfSource != nullptr ? hrtfSource() : nullptr);

        if (hrtf == nullptr)
            throw std::runtime_error ("no head-related set");

        std::vector<std::shared_ptr<const RenderedResponse>> responses;

        if (target.responses != nullptr)
            responses = target.responses->responses;
        else
            for (const auto& resource : getImpulseResponses (target.layoutId))
                responses.push_back (ResponseCache::get (resource, target.sampleRate));

        std::vector<std::array<const float*, 2>> pointers;
        // The synthesis gets the shortest length over all responses, so every pointer is read only
        // within its own data.
        int length = std::numeric_limits<int>::max();

        for (const auto& response : responses)
        {
            if (response == nullptr)
                throw std::runtime_error ("a response is missing");

            pointers.push_back ({ response->ears[0].data(), response->ears[1].data() });
            length = std::min (length, response->length);
        }

        auto synthesisSettings = settings.synthesis;
        synthesisSettings.sampleRate = target.sampleRate;
        target.synthesis = std::make_shared<const EarlyResponseSynthesis> (
            std::move (hrtf),
            RoomModel(),
            EarlyResponseSynthesis::loudspeakersOf (getLayoutResponseKeys (target.layoutId)),
            pointers,
            length,
            synthesisSettings);
        target.stored = std::move (responses);
        return true;
    }
    catch (const std::exception&)
    {
        target.failed = true;
        // One failed target clears `available` for good; other targets may still work.
        available.store (false, std::memory_order_relaxed);
        return false;
    }
}

bool HeadTrackingWorker::isAtBase (const Target& target, const HeadOrientation& head) const noexcept
{
    return head.angleTo (target.baseOrientation) < straightAheadDegrees;
}

bool HeadTrackingWorker::isWithinStep (const Target& target,
                                       const HeadOrientation& from,
                                       const HeadOrientation& to) const noexcept
{
    // The base's own orientation (straight ahead, or where the head rested) gets the silent set: only that
    // orientation is "within the step" of it.
    const bool fromBase = isAtBase (target, from), toBase = isAtBase (target, to);
    // Leaving or reaching the base always counts as a move: with a 1 degree step, going from 0.4
    // degrees off to the base is not within the step (silence is offered), and going from the base
    // to 0.5 degrees off is not either.
    return toBase ? fromBase : (! fromBase && from.angleTo (to) < settings.stepDegrees);
}

bool HeadTrackingWorker::offerChange (Target& target,
                                      HeadTrackedConvolver& convolver,
                                      const HeadOrientation& head,
                                      bool whole)
{
    // `change` holds the change to the stored responses; the convolver plays the change to the base's.
    if (whole)
    {
        // lastChange is copied before the base's change is taken off, so it stays relative to the
        // stored responses, as rest needs.
        target.lastWhole = head;
        target.lastChange = change;
    }
    else
    {
        // A direct-only set must not be folded into an engine, so rest waits until a whole set has
        // been recorded.
        target.lastWhole.reset();
    }

    // Taking off the change already folded into the base turns the change into one relative to the
    // engine the chain runs; the loops stop at the shorter of each pair of sizes.
    if (! target.baseChange.empty())
        for (size_t s = 0; s < change.size() && s < target.baseChange.size(); ++s)
            for (size_t ear = 0; ear < 2; ++ear)
            {
                auto& taps = change[s][ear];
                const auto& folded = target.baseChange[s][ear];

                for (size_t i = 0; i < taps.size() && i < folded.size(); ++i)
                    taps[i] -= folded[i];
            }

    return convolver.offer (change, target.base);
}

void HeadTrackingWorker::update (Target& target, const HeadOrientation& head)
{
    // A convolver the chain has dropped cannot be locked; renderPass removes such targets in its
    // next pass.
    const auto convolver = target.convolver.lock();

    if (convolver == nullptr)
        return;

    const bool ahead = isAtBase (target, head);

    if (target.offered.has_value())
    {
        // Once something has been offered, small moves are ignored; if an offer fails, `offered`
        // keeps the older head so the next pass tries again.
        if (isWithinStep (target, *target.offered, head))
            return;
    }
    else if (ahead)
    {
        // A new convolver starts silent: nothing to offer until the head turns.
        target.offered = head;
        return;
    }

    // Reached only once an offer is due, so nothing is loaded before the head first leaves the
    // base.
    if (! prepare (target))
        return;

    bool offered = false;

    if (ahead)
    {
        // At the base the convolver goes silent, and the resting set recorded for it is the base's
        // own change.
        offered = convolver->offerSilence (target.base);
        target.reflectionsFor.reset();
        target.lastWhole = head;
        target.lastChange = target.baseChange;
    }
    else if (target.paths.direct.empty())
    {
        // The first turn: both parts at once.
        target.synthesis->renderPaths (head, target.paths);
        target.synthesis->renderChange (target.paths, change);
        offered = offerChange (target, *convolver, head, true);
        target.reflectionsFor.reset();
    }
    else
    {
        // First the direct sound (with each loudspeaker's reflections as they were), then the reflections.
        target.synthesis->renderDirect (head, target.paths);
        // reflectionsDone restarts for the new head while nextReflections carries on round the
        // loudspeakers, so those skipped earlier come first.
        target.reflectionsFor = head;
        target.reflectionsDone = 0;

        // On demand the direct-only set is not offered: renderReflections, later in the same pass,
        // completes and offers the whole set, so `offers` and lastOffer are updated there.
        if (onDemand.load (std::memory_order_acquire))
        {
            // Offline the set of both stages is offered in this pass, before the block it is for.
            target.offered = head;
            return;
        }

        target.synthesis->renderChange (target.paths, change);
        offered = offerChange (target, *convolver, head, false);

        if (offered)
            directOffers.fetch_add (1, std::memory_order_relaxed);
    }

    if (offered)
    {
        target.offered = head;
        target.lastOffer = std::chrono::steady_clock::now();
        offers.fetch_add (1, std::memory_order_relaxed);
    }
}

void HeadTrackingWorker::renderReflections (Target& target)
{
    if (! target.reflectionsFor.has_value())
        return;

    const auto convolver = target.convolver.lock();
    // reflectionsFor is set only after prepare succeeded, so the synthesis is present here.
    const int numSpeakers = target.synthesis->getNumLoudspeakers();

    while (target.reflectionsDone < numSpeakers)
    {
        // In real time a head that has moved on by a step first gets its direct sound (the next pass); the
        // reflections go on from the next loudspeaker afterwards, so that all of them keep being renewed.
        if (! onDemand.load (std::memory_order_acquire)
            && ! isWithinStep (target, *target.reflectionsFor, orientationSource()))
            return;

        target.synthesis->renderReflections (target.nextReflections, *target.reflectionsFor, target.paths);
        // The index wraps round: with 12 loudspeakers, 11 is followed by 0.
        target.nextReflections = (target.nextReflections + 1) % numSpeakers;
        ++target.reflectionsDone;
    }

    const auto head = *target.reflectionsFor;
    // Cleared before offering, so the worker stops counting reflections as pending even when the
    // chain has gone.
    target.reflectionsFor.reset();

    if (convolver != nullptr)
    {
        target.synthesis->renderChange (target.paths, change);

        if (offerChange (target, *convolver, head, true))
        {
            target.lastOffer = std::chrono::steady_clock::now();
            offers.fetch_add (1, std::memory_order_relaxed);
        }
    }
}

void HeadTrackingWorker::rest (Target& target)
{
    const auto engines = target.engines.lock();

    if (engines == nullptr)
        return;

    // A finished engine comes back whether or not the chain swapped it in; the base is adopted
    // only if the exchange's base is the one last handed out and is not already current.
    if (auto finished = engines->collect())
    {
        if (engines->getBase() == target.pendingBase && target.base != target.pendingBase)
        {
            // The chain swapped it in, and its convolver went silent: it renders the resting orientation.
            target.base = target.pendingBase;
            target.baseOrientation = target.pendingOrientation;
            target.baseChange = std::move (target.pendingChange);
            target.offered = target.baseOrientation;
            restingEngines.fetch_add (1, std::memory_order_relaxed);
        }

        target.pendingChange.clear();
        // The old engine is freed on this thread, not on the audio thread.
        finished.reset(); // the engine the chain no longer needs, freed here
    }

    // Resting means the last whole set is the one offered, away from the base, with no reflections
    // under way and no offer for restSeconds (0.25 s by default).
    const bool resting = target.lastWhole.has_value() && target.offered.has_value()
        && target.lastWhole->angleTo (*target.offered) < straightAheadDegrees && ! isAtBase (target, *target.lastWhole)
        && ! target.reflectionsFor.has_value()
        && std::chrono::steady_clock::now() - target.lastOffer >= std::chrono::duration<double> (settings.restSeconds);

    // A failed build, on-demand rendering, a busy exchange or a target never prepared all leave
    // the convolver following the head.
    if (! resting || settings.restSeconds <= 0.0 || onDemand.load (std::memory_order_acquire) || engines->isBusy()
        || target.restFailed || target.synthesis == nullptr || target.stored.empty())
        return;

    try
    {
        auto responses = std::make_shared<ResponseSet>();
        responses->layoutId = target.layoutId;
        responses->sampleRate = target.sampleRate;

        for (size_t s = 0; s < target.stored.size(); ++s)
        {
            // Each stored response is copied and gets the last whole change added to both ears, up
            // to the shorter of the two lengths.
            auto folded = std::make_shared<RenderedResponse> (*target.stored[s]);

            for (size_t ear = 0; ear < 2 && s < target.lastChange.size(); ++ear)
            {
                const auto& taps = target.lastChange[s][ear];
                auto& response = folded->ears[ear];

                for (size_t i = 0; i < taps.size() && i < response.size(); ++i)
                    response[i] += taps[i];
            }

            responses->responses.push_back (std::move (folded));
        }

        auto engine = std::make_unique<BinauralProcessor> (target.layoutId,
                                                           target.sampleRate,
                                                           target.maximumBlockSize,
                                                           std::move (responses));
        // Bases start at 1: base 0 is the stored responses. The number is used up even if the
        // exchange refuses the engine.
        const auto base = ++lastBase;

        if (engines->offer (std::move (engine), base))
        {
            target.pendingBase = base;
            target.pendingOrientation = *target.lastWhole;
            target.pendingChange = target.lastChange;
        }
    }
    catch (const std::exception&)
    {
        // Out of memory, say: the head keeps being followed by the convolver alone.
        target.restFailed = true;
    }
}

bool HeadTrackingWorker::synchronise (int timeoutMs)
{
    // The ticket is this call's own number; the worker serves it once it has read the count and
    // finished a pass.
    const auto ticket = requested.fetch_add (1, std::memory_order_acq_rel) + 1;
    wakeUp.signal();

    std::unique_lock<std::mutex> guard (servedLock);
    // A negative timeout is treated as zero; the predicate guards against spurious wake-ups, and
    // the result says whether the ticket was served.
    return servedChanged.wait_for (guard,
                                   std::chrono::milliseconds (std::max (0, timeoutMs)),
                                   [&] { return served >= ticket; });
}

void HeadTrackingWorker::setOnDemand (bool shouldRenderOnDemand) noexcept
{
    // Release pairs with the worker's acquire loads, so it sees the mode before acting on a
    // request made after this call.
    onDemand.store (shouldRenderOnDemand, std::memory_order_release);
}

void HeadTrackingWorker::markServed (std::uint64_t ticket)
{
    {
        const std::lock_guard<std::mutex> guard (servedLock);
        // max keeps `served` from going backwards; waiters are notified after the lock is
        // released.
        served = std::max (served, ticket);
    }

    servedChanged.notify_all();
}

void HeadTrackingWorker::renderPass()
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto& target : attached)
            targets.push_back (std::move (target));

        attached.clear();
    }

    // A target whose chain dropped its convolver is removed, along with its synthesis reference.
    targets.erase (std::remove_if (targets.begin(),
                                   targets.end(),
                                   [] (const auto& target) { return target->convolver.expired(); }),
                   targets.end());

    if (targets.empty())
        return;

    const auto head = orientationSource();
    // Once set, it stays set: from then on every target is prepared as soon as it arrives.
    everTurned = everTurned || ! isStraightAhead (head);

    for (auto& target : targets)
    {
        update (*target, head);

        // Once the head has turned, chains built later are made ready at once, so that they follow the next
        // turn without first loading anything.
        if (everTurned)
            prepare (*target);
    }

    // Every chain gets its direct sound before any chain's reflections are rendered, so one
    // chain's reflections never delay another's direction.
    for (auto& target : targets)
        renderReflections (*target);

    for (auto& target : targets)
        rest (*target);
}

void HeadTrackingWorker::run()
{
    std::uint64_t lastServed = 0;

    while (! threadShouldExit())
    {
        // The orientation is read after the newest request was made: a synchronise is served by this pass.
        const auto ticket = requested.load (std::memory_order_acquire);
        const bool asked = ticket != lastServed;
        const bool following = ! onDemand.load (std::memory_order_acquire);

        if (asked || following)
            renderPass();

        if (asked)
        {
            markServed (ticket);
            lastServed = ticket;
        }

        const bool reflectionsPending =
            std::any_of (targets.begin(),
                         targets.end(),
                         [] (const auto& target) { return target->reflectionsFor.has_value(); });

        // A request made during the pass, or reflections still under way in real time, starts the
        // next pass at once without waiting.
        if (requested.load (std::memory_order_acquire) != ticket || (following && reflectionsPending))
            continue;

        // On demand the wait is bounded so that a switch back to following is noticed within 20
        // ms; following with no targets waits until attach or the destructor signals.
        if (! following)
            wakeUp.wait (modeCheckMilliseconds);
        else
            wakeUp.wait (targets.empty() ? -1 : settings.pollMilliseconds);
    }
}

} // namespace korvane
