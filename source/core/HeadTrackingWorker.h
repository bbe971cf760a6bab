#pragma once

#include "EngineExchange.h"
#include "rendering/EarlyResponseSynthesis.h"
#include "rendering/HeadOrientation.h"
#include "rendering/HeadTrackedConvolver.h"
#include "rendering/ResponseSet.h"
#include "rendering/SpeakerLayout.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane
{

/** Keeps the early part of the running chains' responses turned with the listener's head (full edition).

    Every chain built for this instance asks, while it is built, for a HeadTrackedConvolver (attach). This worker's
    thread then watches the head's orientation (the parameters and the tracker, read without waiting) and, whenever
    it has turned by stepDegrees or more since the set a chain was last given, renders the change of that chain's
    early responses for it (EarlyResponseSynthesis) and offers it to the chain's convolver, which crossfades to it on
    the audio thread. Straight ahead it offers the silent set: the chain then renders exactly as without tracking.
    With the head still nothing is rendered and nothing is offered.

    Update rate and crossfade: one degree moves the direct sound's interaural time by at most 9 microseconds (a
    spherical head of 8.75 cm), so two responses a step apart crossfade without a comb filter in the audible range
    (its first notch would lie above 50 kHz) and localisation (about one degree at best, straight ahead) cannot
    hear the step. While the head turns faster than the worker renders, each offer is the newest orientation, and
    the engine crossfades over crossfadeSeconds: long enough that a step of a few degrees (a fast turn) ramps
    instead of switching, short enough to follow the head well inside the latency listeners notice.

    An update comes in two stages, so that the direction is heard soon: first the direct sound of every
    loudspeaker for the new orientation (one path each, with each loudspeaker's reflections as they were: a few
    milliseconds for 7.1.4), offered at once; then the reflections, a loudspeaker at a time (most of the work),
    and the whole set. In real time, a head that moves on by a step while the reflections are under way first gets
    its direct sound; the reflections then go on, round the loudspeakers, so that while the head keeps turning
    they follow it as fast as the machine allows, a little behind the direct sound. The first turn renders both
    parts at once.

    The change is made from the responses the chain plays and the head-related set they were made from: for the
    embedded responses that is the set they were made from, loaded once per process on this thread (a fraction of
    a second); for the listener's own responses (ResponseSet) it is the listener's SOFA file, and a headphone
    correction in them is carried into the change by the matching filter (common to both ears, see
    EarlyResponseSynthesis), so a turned head hears the listener's ears and EQ as a still one does. Where the set
    cannot be had the chains stay as they are (isAvailable says so). Nothing
    is loaded or prepared before the head first turns away from straight ahead: an instance that is never turned
    costs nothing. From then on, each new chain is prepared as soon as it is attached.

    A head that rests costs what a chain without head tracking costs: once no set has been offered for
    restSeconds (and the last one was whole), the worker builds the chain's engine again with the change folded into
    the early part of its responses and hands it over (EngineExchange); the chain runs it beside its own until its
    history is whole (the responses' length), crossfades to it over the convolver's crossfade (both render the same
    sound, so nothing is heard) and swaps it in, and the convolver goes silent. From then on the sets are changes
    to that engine's responses (their base): the set of the resting orientation is silent, another orientation's
    is its change less the resting one's. If the head moves on while the engine warms up, the chain gives the
    engine back unused. Building the engine takes the worker some milliseconds (7.1.4 at 48 kHz: see the
    benchmarks), during which a new orientation waits.

    Offline (a host's bounce, tarn-render), the sets must follow the audio exactly, whatever the machine's load:
    on demand (setOnDemand), the worker renders nothing on its own, and synchronise, called before each block,
    has it bring every chain to the orientation of that moment and waits until it has. The same input and
    automation then give the same sets at the same samples in every run. Preparation synchronises too, so the
    first block after it renders the head's orientation of that moment.

    Threading: constructor and destructor on the message thread (the destructor stops and joins the thread); attach
    on the chain builder's thread (or any thread but the audio thread: it allocates and takes a lock shared only
    with this worker's thread); synchronise on any thread but the worker's and a real-time audio thread (it waits
    for the worker), one at a time; setOnDemand on any thread, the audio thread included (an atomic store); the
    orientation source and the set source are called on the worker's thread; the counters on any thread.
*/
class HeadTrackingWorker final : private juce::Thread
{
public:
    struct Settings
    {
        double stepDegrees = 1.0;
        double crossfadeSeconds = 0.005;

        /** A head that has rested this long has its change folded into the chain's engine; 0: never. */
        double restSeconds = 0.25;
        int pollMilliseconds = 1;
        EarlyResponseSynthesis::Settings synthesis; // its sampleRate is each chain's
    };

    using OrientationSource = std::function<HeadOrientation()>;
    using HrtfSource = std::function<std::shared_ptr<const HrtfSet>()>;

    HeadTrackingWorker (OrientationSource orientation, HrtfSource hrtf, const Settings& settings);
    ~HeadTrackingWorker() override;

    /** What a chain gets: the convolver the worker keeps turned, and the exchange through which it hands the chain
        engines for a resting head (null when the chain's largest block is not known). */
    struct Attachment
    {
        std::shared_ptr<HeadTrackedConvolver> convolver;
        std::shared_ptr<EngineExchange> engines;
    };

    /** An attachment for a chain of that layout at that rate that plays those responses (null: the embedded ones)
        in blocks of up to maximumBlockSize; the worker keeps it turned as long as the chain keeps it. Empty for a
        rate, layout or set of responses it cannot work with. */
    Attachment attach (SpeakerLayoutID layoutId,
                       double sampleRate,
                       std::shared_ptr<const ResponseSet> responses = nullptr,
                       int maximumBlockSize = 0);

    /** Brings every attached chain to the orientation read after this call (renders and offers its set, or
        nothing when its set is within the step already) and waits until the worker has; false when that took
        longer than timeoutMs (the chains are then as the worker leaves them). */
    bool synchronise (int timeoutMs);

    /** On: the worker renders only when synchronise asks (offline processing). Off (the default): it follows the
        orientation on its own; it notices the change within modeCheckMilliseconds. */
    void setOnDemand (bool shouldRenderOnDemand) noexcept;

    static constexpr int modeCheckMilliseconds = 20;

    /** Sets offered to the chains' convolvers since construction (an update in two stages offers two). */
    std::uint64_t getNumOffers() const noexcept { return offers.load (std::memory_order_relaxed); }

    /** Sets offered with the direct sound turned ahead of the reflections (the first stage of an update). */
    std::uint64_t getNumDirectOffers() const noexcept { return directOffers.load (std::memory_order_relaxed); }

    /** Engines with a resting head's change that chains have swapped in since construction. */
    std::uint64_t getNumRestingEngines() const noexcept { return restingEngines.load (std::memory_order_relaxed); }

    /** False once the head-related set or a chain's synthesis could not be made. */
    bool isAvailable() const noexcept { return available.load (std::memory_order_relaxed); }

    /** The set the layouts' responses were made from (Debian's libmysofa ships it), loaded once per process; null
        when it cannot be read. */
    static std::shared_ptr<const HrtfSet> loadDefaultHrtf();

    /** Where loadDefaultHrtf reads it. */
    static constexpr const char* defaultHrtfPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

private:
    using Change = std::vector<std::array<std::vector<float>, 2>>; // [loudspeaker][ear]

    struct Target
    {
        SpeakerLayoutID layoutId = -1;
        double sampleRate = 0.0;
        std::shared_ptr<const ResponseSet> responses; // null: the embedded ones
        int maximumBlockSize = 0;
        std::weak_ptr<HeadTrackedConvolver> convolver;
        std::weak_ptr<EngineExchange> engines;
        std::vector<std::shared_ptr<const RenderedResponse>> stored; // the responses the chain started with
        std::shared_ptr<const EarlyResponseSynthesis> synthesis; // shared by the chains of one layout, rate and set
        std::optional<HeadOrientation> offered;
        bool failed = false;

        // The two stages of an update: the direct sound is offered first, the reflections follow.
        EarlyResponseSynthesis::PathCache paths;
        std::optional<HeadOrientation> reflectionsFor; // the orientation whose reflections are under way
        int reflectionsDone = 0; // loudspeakers rendered for it
        int nextReflections = 0; // the loudspeaker whose reflections come next

        // The base the sets change: the stored responses, or an engine with a resting head's change folded in.
        std::uint32_t base = 0;
        HeadOrientation baseOrientation; // straight ahead for the stored responses
        Change baseChange; // the change folded in (empty: none)

        // The last whole set offered (both stages), as a change to the stored responses, and when any set was.
        std::optional<HeadOrientation> lastWhole;
        Change lastChange;
        std::chrono::steady_clock::time_point lastOffer;

        // The engine on its way to the chain.
        std::uint32_t pendingBase = 0;
        HeadOrientation pendingOrientation;
        Change pendingChange;
        bool restFailed = false;
    };

    void run() override;
    void renderPass();
    void markServed (std::uint64_t ticket);
    void update (Target& target, const HeadOrientation& head);
    void renderReflections (Target& target);
    bool offerChange (Target& target, HeadTrackedConvolver& convolver, const HeadOrientation& head, bool whole);
    void rest (Target& target);
    bool isAtBase (const Target& target, const HeadOrientation& head) const noexcept;
    bool isWithinStep (const Target& target, const HeadOrientation& from, const HeadOrientation& to) const noexcept;
    bool prepare (Target& target);

    const OrientationSource orientationSource;
    const HrtfSource hrtfSource;
    const Settings settings;

    std::mutex lock;
    std::vector<std::unique_ptr<Target>> attached; // under lock
    std::vector<std::unique_ptr<Target>> targets; // the worker's own
    juce::WaitableEvent wakeUp;
    Change change;
    bool everTurned = false;
    std::uint32_t lastBase = 0; // bases handed out so far

    std::atomic<bool> onDemand{ false };
    std::atomic<std::uint64_t> requested{ 0 }; // synchronise calls so far
    std::uint64_t served = 0; // the requests the worker has served, under servedLock
    std::mutex servedLock;
    std::condition_variable servedChanged;

    std::atomic<std::uint64_t> offers{ 0 };
    std::atomic<std::uint64_t> directOffers{ 0 };
    std::atomic<std::uint64_t> restingEngines{ 0 };
    std::atomic<bool> available{ true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingWorker)
};

} // namespace korvane
