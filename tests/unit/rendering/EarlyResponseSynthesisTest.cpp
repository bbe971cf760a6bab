#include "rendering/EarlyResponseSynthesis.h"
#include "rendering/BinauralSynthesis.h"
#include "rendering/Fft.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/InterauralTime.h"
#include "rendering/ResponseCache.h"
#include "rendering/ResponseKeys.h"
#include "rendering/RoomResponseRenderer.h"
#include "rendering/SpeakerLayoutCatalogue.h"

#include "support/SofaFiles.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

namespace korvane
{
namespace
{
constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
constexpr double hostRate = 48000.0;

/** How closely the matched render straight ahead meets the stored early part (the KEMAR file at run time against
    the embedded responses made from it, 7.1.4: -17 to -23 dB measured). */
constexpr double matchResidualLimitDb = -15.0;

/** Interaural time differences of the direct sound, measured by cross-correlation. */
constexpr double itdToleranceSeconds = 20.0e-6;

/** The direct sound alone: the first reflection (the floor's) arrives 3.7 ms after it. */
constexpr double directSoundSeconds = 0.003;
constexpr double directSoundFadeSeconds = 0.0005;

struct Layout
{
    EarlyResponseSynthesis::Loudspeakers loudspeakers;
    std::vector<std::shared_ptr<const RenderedResponse>> responses;

    std::vector<std::array<const float*, 2>> pointers() const
    {
        std::vector<std::array<const float*, 2>> result;

        for (const auto& response : responses)
            result.push_back ({ response->ears[0].data(), response->ears[1].data() });

        return result;
    }
};

/** The embedded responses of a layout at the host rate. */
Layout embeddedLayout (const char* name)
{
    const auto id = getSpeakerLayoutByName (juce::String (juce::CharPointer_UTF8 (name))).id;
    Layout layout;
    layout.loudspeakers = EarlyResponseSynthesis::loudspeakersOf (getLayoutResponseKeys (id));

    for (const auto& resource : getImpulseResponses (id))
        layout.responses.push_back (ResponseCache::get (resource, hostRate));

    return layout;
}

std::shared_ptr<const HrtfSet> kemar()
{
    static const auto set = std::make_shared<const HrtfSet> (kemarPath, HrtfSet::Settings());
    return set;
}

/** The interaural time difference of the direct sound alone (InterauralTime's measure, positive when the left ear
    leads): the first directSoundSeconds after it reaches the head, faded out over the last half millisecond. */
double directSoundItd (const std::array<std::vector<double>, 2>& ears)
{
    const RoomResponseRenderer::Settings renderDefaults;
    const double arrival = renderDefaults.headCentreFrame / renderDefaults.sampleRate;
    const int end = (int) std::lround ((arrival + directSoundSeconds) * hostRate);
    const int fade = (int) std::lround (directSoundFadeSeconds * hostRate);
    std::array<std::vector<double>, 2> direct;

    for (size_t ear = 0; ear < 2; ++ear)
    {
        direct[ear].assign (ears[ear].begin(), ears[ear].begin() + end);

        for (int i = 0; i < fade; ++i)
            direct[ear][(size_t) (end - fade + i)] *= 0.5 + 0.5 * std::cos (3.14159265358979323846 * (i + 1) / fade);
    }

    return InterauralTime::measure (direct[0], direct[1], hostRate);
}

// Straight ahead the change is exactly nothing (the render stays that of the stored responses), and the matched
// render meets the stored early part; small turns make small changes, larger ones larger.
TEST (EarlyResponseSynthesis, StraightAheadChangesNothingAndSmallTurnsChangeLittle)
{
    const auto layout = embeddedLayout ("7.1.4ch (Tp 30\xc2\xb0)");
    const EarlyResponseSynthesis synthesis (kemar(),
                                            RoomModel(),
                                            layout.loudspeakers,
                                            layout.pointers(),
                                            layout.responses.front()->length,
                                            {});

    std::vector<std::array<std::vector<float>, 2>> change;
    synthesis.render (HeadOrientation(), change);
    ASSERT_EQ ((int) change.size(), 12);

    for (const auto& pair : change)
        for (const auto& ear : pair)
        {
            ASSERT_EQ ((int) ear.size(), synthesis.getLength());
            EXPECT_TRUE (std::all_of (ear.begin(), ear.end(), [] (float x) { return x == 0.0f; }));
        }

    for (int s = 0; s < synthesis.getNumLoudspeakers(); ++s)
    {
        if (! layout.loudspeakers[(size_t) s].has_value())
            continue;

        std::printf ("loudspeaker %d: matched early part residual %.1f dB\n", s, synthesis.getMatchResidualDb (s));
        EXPECT_LT (synthesis.getMatchResidualDb (s), matchResidualLimitDb) << "loudspeaker " << s;
    }

    const auto changeDb = [&] (double yaw)
    {
        std::vector<std::array<std::vector<float>, 2>> turned;
        synthesis.render (HeadOrientation::fromYawPitchRoll (yaw, 0.0, 0.0), turned);
        double energy = 0.0, early = 0.0;

        for (size_t ear = 0; ear < 2; ++ear)
        {
            for (float x : turned[0][ear])
                energy += (double) x * x;

            for (double x : synthesis.getReferenceEarlyPart (0)[ear])
                early += x * x;
        }

        return 10.0 * std::log10 (energy / early);
    };

    // L30 (channel 0): half a degree moves its paths by microseconds.
    EXPECT_LT (changeDb (0.5), -15.0);
    EXPECT_LT (changeDb (0.5), changeDb (2.0));
    EXPECT_LT (changeDb (2.0), changeDb (10.0));

    // LFE channels never change.
    const auto lfe =
        std::find (layout.loudspeakers.begin(), layout.loudspeakers.end(), std::nullopt) - layout.loudspeakers.begin();
    std::vector<std::array<std::vector<float>, 2>> turned;
    synthesis.render (HeadOrientation::fromYawPitchRoll (90.0, 20.0, 10.0), turned);
    EXPECT_TRUE (std::all_of (turned[(size_t) lfe][0].begin(),
                              turned[(size_t) lfe][0].end(),
                              [] (float x) { return x == 0.0f; }));
}

/** "L30" and "R30" made from a head of pure delays (known interaural time differences), with their run-time
    synthesis from the same head. */
std::unique_ptr<EarlyResponseSynthesis> syntheticHeadSynthesis (const std::vector<std::string>& keys)
{
    const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tarn-early-head.sofa")
                          .getFullPathName()
                          .toStdString();

    if (! test::writeSofaFile (
            path,
            test::SyntheticHead::makeContent (test::SyntheticHead::rings (5.0, 10.0, -40.0), hostRate, 128)))
        return nullptr;

    BinauralSynthesis full;
    BinauralSynthesis::Request request;
    request.responseKeys = keys;
    request.sampleRate = hostRate;
    Layout layout;
    layout.loudspeakers = EarlyResponseSynthesis::loudspeakersOf (keys);

    if (! full.loadSofaFile (path) || ! full.synthesize (request, layout.responses))
        return nullptr;

    return std::make_unique<EarlyResponseSynthesis> (std::make_shared<const HrtfSet> (path, HrtfSet::Settings()),
                                                     RoomModel(),
                                                     layout.loudspeakers,
                                                     layout.pointers(),
                                                     layout.responses.front()->length,
                                                     EarlyResponseSynthesis::Settings());
}

// A head of pure delays (known interaural time differences) through the run-time synthesis: the direct sound of
// each loudspeaker has the time difference of its direction relative to the turned head.
TEST (EarlyResponseSynthesis, TheDirectSoundHasTheInterauralTimeOfItsHeadRelativeDirection)
{
    const std::vector<std::string> keys{ "L30", "R30" };
    const auto made = syntheticHeadSynthesis (keys);
    ASSERT_NE (made, nullptr);
    const auto& synthesis = *made;

    struct Case
    {
        const char* name;
        HeadOrientation head;
        double leftSpeakerAzimuth, rightSpeakerAzimuth; // head-relative, for the synthetic head's time difference
    };

    const Case cases[] = {
        { "straight ahead", HeadOrientation(), 30.0, -30.0 },
        { "turned 30 degrees to the left", HeadOrientation::fromYawPitchRoll (30.0, 0.0, 0.0), 0.0, -60.0 },
        { "turned 30 degrees to the right", HeadOrientation::fromYawPitchRoll (-30.0, 0.0, 0.0), 60.0, 0.0 },
        { "turned round", HeadOrientation::fromYawPitchRoll (180.0, 0.0, 0.0), -150.0, 150.0 },
        { "right ear down 90 degrees", HeadOrientation::fromYawPitchRoll (0.0, 0.0, 90.0), 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        for (int s = 0; s < 2; ++s)
        {
            const double azimuth = s == 0 ? c.leftSpeakerAzimuth : c.rightSpeakerAzimuth;
            const double expected = test::SyntheticHead::itdSeconds (azimuth, 0.0);
            const double measured = directSoundItd (synthesis.renderEarlyPart (s, c.head));
            EXPECT_NEAR (measured * 1.0e6, expected * 1.0e6, itdToleranceSeconds * 1.0e6)
                << c.name << ", " << keys[(size_t) s];
        }
    }
}

// An update in two stages: the direct sound for the new orientation first, with the reflections as they were,
// already has the time difference of the turned head; with the reflections too, the change is render's.
TEST (EarlyResponseSynthesis, TheFirstStageTurnsTheDirectSoundAndBothStagesMakeTheWholeChange)
{
    const std::vector<std::string> keys{ "L30", "R30" };
    const auto made = syntheticHeadSynthesis (keys);
    ASSERT_NE (made, nullptr);
    const auto& synthesis = *made;

    const auto from = HeadOrientation::fromYawPitchRoll (-20.0, 0.0, 0.0);
    const auto to = HeadOrientation::fromYawPitchRoll (40.0, 0.0, 0.0);
    const double headRelative[] = { 30.0 - 40.0, -30.0 - 40.0 };

    EarlyResponseSynthesis::PathCache cache;
    synthesis.renderPaths (from, cache);
    synthesis.renderDirect (to, cache);

    std::vector<std::array<std::vector<float>, 2>> change, whole;
    synthesis.renderChange (cache, change);

    for (int s = 0; s < 2; ++s)
    {
        // The early part is the change on top of the matched render straight ahead.
        auto early = synthesis.renderEarlyPart (s, HeadOrientation());

        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t i = 0; i < early[ear].size(); ++i)
                early[ear][i] += change[(size_t) s][ear][i];

        EXPECT_NEAR (directSoundItd (early) * 1.0e6,
                     test::SyntheticHead::itdSeconds (headRelative[s], 0.0) * 1.0e6,
                     itdToleranceSeconds * 1.0e6)
            << keys[(size_t) s] << " after the first stage";
    }

    for (int s = 0; s < 2; ++s)
        synthesis.renderReflections (s, to, cache);

    synthesis.renderChange (cache, change);
    synthesis.render (to, whole);

    for (size_t s = 0; s < 2; ++s)
        for (size_t ear = 0; ear < 2; ++ear)
        {
            float peak = 0.0f, worst = 0.0f;

            for (size_t i = 0; i < whole[s][ear].size(); ++i)
            {
                peak = std::max (peak, std::abs (whole[s][ear][i]));
                worst = std::max (worst, std::abs (whole[s][ear][i] - change[s][ear][i]));
            }

            EXPECT_LT (worst, 1.0e-5f * peak) << keys[s] << ", ear " << ear << " after both stages";
        }
}

TEST (EarlyResponseSynthesis, RefusesListsOfDifferentSizes)
{
    const auto layout = embeddedLayout ("Stereo");
    EarlyResponseSynthesis::Loudspeakers one{ HeadOrientation::Direction{ 30.0, 0.0 } };
    EXPECT_THROW (EarlyResponseSynthesis (kemar(), RoomModel(), one, layout.pointers(), 1000, {}),
                  std::invalid_argument);
    EXPECT_THROW (EarlyResponseSynthesis (nullptr, RoomModel(), layout.loudspeakers, layout.pointers(), 1000, {}),
                  std::invalid_argument);
}

} // namespace
} // namespace korvane
