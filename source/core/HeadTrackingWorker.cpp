#include "HeadTrackingWorker.h"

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
    return head.angleTo (HeadOrientation()) < straightAheadDegrees;
}
} // namespace

HeadTrackingWorker::HeadTrackingWorker (OrientationSource orientation, HrtfSource hrtf, const Settings& settingsIn)
    : juce::Thread ("Tarn head tracking")
    , orientationSource (std::move (orientation))
    , hrtfSource (std::move (hrtf))
    , settings (settingsIn)
{
    startThread();
}

HeadTrackingWorker::~HeadTrackingWorker()
{
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (-1);
}

std::shared_ptr<const HrtfSet> HeadTrackingWorker::loadDefaultHrtf()
{
    static std::mutex loading;
    static std::shared_ptr<const HrtfSet> set;
    static bool tried = false;
    const std::lock_guard<std::mutex> guard (loading);

    if (! tried)
    {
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

std::shared_ptr<HeadTrackedConvolver> HeadTrackingWorker::attach (SpeakerLayoutID layoutId,
                                                                  double sampleRate,
                                                                  std::shared_ptr<const ResponseSet> responses)
{
    auto synthesisSettings = settings.synthesis;
    synthesisSettings.sampleRate = sampleRate;

    if (! (sampleRate > 0.0))
        return nullptr;

    const auto numSpeakers = (int) getImpulseResponses (layoutId).size();

    if (responses != nullptr
        && (responses->layoutId != layoutId || responses->sampleRate != sampleRate
            || (int) responses->responses.size() != numSpeakers))
        return nullptr;

    auto target = std::make_unique<Target>();
    target->layoutId = layoutId;
    target->sampleRate = sampleRate;
    target->responses = std::move (responses);
    const auto crossfade = std::max (1, (int) std::lround (settings.crossfadeSeconds * sampleRate));
    auto convolver = std::make_shared<HeadTrackedConvolver> (numSpeakers,
                                                             EarlyResponseSynthesis::getLengthFor (synthesisSettings),
                                                             crossfade);
    target->convolver = convolver;

    {
        const std::lock_guard<std::mutex> guard (lock);
        attached.push_back (std::move (target));
    }

    wakeUp.signal();
    return convolver;
}

bool HeadTrackingWorker::prepare (Target& target)
{
    if (target.synthesis != nullptr)
        return true;

    if (target.failed)
        return false;

    for (const auto& other : targets)
        if (other->synthesis != nullptr && other->layoutId == target.layoutId && other->sampleRate == target.sampleRate
            && other->responses == target.responses)
        {
            target.synthesis = other->synthesis;
            return true;
        }

    try
    {
        const bool ownSet = target.responses != nullptr && target.responses->hrtf != nullptr;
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
        return true;
    }
    catch (const std::exception&)
    {
        target.failed = true;
        available.store (false, std::memory_order_relaxed);
        return false;
    }
}

bool HeadTrackingWorker::isWithinStep (const HeadOrientation& from, const HeadOrientation& to) const noexcept
{
    const bool fromAhead = isStraightAhead (from), toAhead = isStraightAhead (to);
    return toAhead ? fromAhead : (! fromAhead && from.angleTo (to) < settings.stepDegrees);
}

void HeadTrackingWorker::update (Target& target, const HeadOrientation& head)
{
    const auto convolver = target.convolver.lock();

    if (convolver == nullptr)
        return;

    const bool ahead = isStraightAhead (head);

    if (target.offered.has_value())
    {
        if (isWithinStep (*target.offered, head))
            return;
    }
    else if (ahead)
    {
        // A new convolver starts silent: nothing to offer until the head turns.
        target.offered = head;
        return;
    }

    if (! prepare (target))
        return;

    bool offered = false;

    if (ahead)
    {
        offered = convolver->offerSilence();
        target.reflectionsFor.reset();
    }
    else if (target.paths.direct.empty())
    {
        // The first turn: both parts at once.
        target.synthesis->renderPaths (head, target.paths);
        target.synthesis->renderChange (target.paths, change);
        offered = convolver->offer (change);
        target.reflectionsFor.reset();
    }
    else
    {
        // First the direct sound (with each loudspeaker's reflections as they were), then the reflections.
        target.synthesis->renderDirect (head, target.paths);
        target.reflectionsFor = head;
        target.reflectionsDone = 0;

        if (onDemand.load (std::memory_order_acquire))
        {
            // Offline the set of both stages is offered in this pass, before the block it is for.
            target.offered = head;
            return;
        }

        target.synthesis->renderChange (target.paths, change);
        offered = convolver->offer (change);

        if (offered)
            directOffers.fetch_add (1, std::memory_order_relaxed);
    }

    if (offered)
    {
        target.offered = head;
        offers.fetch_add (1, std::memory_order_relaxed);
    }
}

void HeadTrackingWorker::renderReflections (Target& target)
{
    if (! target.reflectionsFor.has_value())
        return;

    const auto convolver = target.convolver.lock();
    const int numSpeakers = target.synthesis->getNumLoudspeakers();

    while (target.reflectionsDone < numSpeakers)
    {
        // In real time a head that has moved on by a step first gets its direct sound (the next pass); the
        // reflections go on from the next loudspeaker afterwards, so that all of them keep being renewed.
        if (! onDemand.load (std::memory_order_acquire) && ! isWithinStep (*target.reflectionsFor, orientationSource()))
            return;

        target.synthesis->renderReflections (target.nextReflections, *target.reflectionsFor, target.paths);
        target.nextReflections = (target.nextReflections + 1) % numSpeakers;
        ++target.reflectionsDone;
    }

    target.reflectionsFor.reset();

    if (convolver != nullptr)
    {
        target.synthesis->renderChange (target.paths, change);

        if (convolver->offer (change))
            offers.fetch_add (1, std::memory_order_relaxed);
    }
}

bool HeadTrackingWorker::synchronise (int timeoutMs)
{
    const auto ticket = requested.fetch_add (1, std::memory_order_acq_rel) + 1;
    wakeUp.signal();

    std::unique_lock<std::mutex> guard (servedLock);
    return servedChanged.wait_for (guard,
                                   std::chrono::milliseconds (std::max (0, timeoutMs)),
                                   [&] { return served >= ticket; });
}

void HeadTrackingWorker::setOnDemand (bool shouldRenderOnDemand) noexcept
{
    onDemand.store (shouldRenderOnDemand, std::memory_order_release);
}

void HeadTrackingWorker::markServed (std::uint64_t ticket)
{
    {
        const std::lock_guard<std::mutex> guard (servedLock);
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

    targets.erase (std::remove_if (targets.begin(),
                                   targets.end(),
                                   [] (const auto& target) { return target->convolver.expired(); }),
                   targets.end());

    if (targets.empty())
        return;

    const auto head = orientationSource();
    everTurned = everTurned || ! isStraightAhead (head);

    for (auto& target : targets)
    {
        update (*target, head);

        // Once the head has turned, chains built later are made ready at once, so that they follow the next
        // turn without first loading anything.
        if (everTurned)
            prepare (*target);
    }

    for (auto& target : targets)
        renderReflections (*target);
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

        if (requested.load (std::memory_order_acquire) != ticket || (following && reflectionsPending))
            continue;

        if (! following)
            wakeUp.wait (modeCheckMilliseconds);
        else
            wakeUp.wait (targets.empty() ? -1 : settings.pollMilliseconds);
    }
}

} // namespace korvane
