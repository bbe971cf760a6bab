#include "LayoutChannelSets.h"

#include "SpeakerLayoutCatalogue.h"
#include "Vst3ChannelOrder.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
namespace V = Steinberg::Vst;
using Vst3ChannelOrder::Arrangement;

struct LayoutSpeakers
{
    SpeakerLayoutID id;
    std::initializer_list<V::Speaker> speakers; // the VST3 speaker of each loudspeaker, in catalogue order
    bool named = true; // false: no VST3 arrangement is this layout ("LFE", "LFE2ch")
};

// What each VST3 speaker means in the arrangements that name a layout: "L"/"R" are the front pair at 30 degrees
// (45 in the square and octagonal layouts), "Lc"/"Rc" the wides at 55 degrees in 9.x (22.5 degrees in 22.2),
// "Ls"/"Rs" the surrounds of 5.x and the rear surrounds of 6.x, 7.x and 9.x, "Sl"/"Sr" the side surrounds, "Tsl"/
// "Tsr" the top middle pair. The cube's lower corners are the ear-level speakers of VST3's "8.0 Cube".
// clang-format off
const LayoutSpeakers layoutSpeakers[] = {
    { 0,  { V::kSpeakerL, V::kSpeakerR } },                                                                      // Stereo
    { 1,  { V::kSpeakerL, V::kSpeakerC, V::kSpeakerR } },                                                        // LCR
    { 2,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerLs, V::kSpeakerRs } },                                        // Quadro
    { 3,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLfe } },                        // Quadro+LFE
    { 4,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs } },                          // 5.0
    { 5,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerLs, V::kSpeakerRs } },          // 5.1
    { 6,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs } },          // 6.0 Music
    { 7,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLfe } }, // 6.1 Music
    { 8,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs } },  // 7.0
    { 9,  { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs } }, // 7.1
    { 10, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerCs, V::kSpeakerSl, V::kSpeakerSr } }, // 8.0 Music
    { 11, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerCs, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLfe } }, // 8.1 Music
    { 12, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 8.0 Cube
    { 13, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerLfe } },
    { 14, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc } }, // 9.0 Cine
    { 15, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc } }, // 9.1 Cine
    { 16, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 5.0.4
    { 17, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 5.1.4
    { 18, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } },
    { 19, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } },
    { 20, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerTc } }, // 5.0.5
    { 21, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerTc } }, // 5.1.5
    { 22, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerTc, V::kSpeakerTfc } }, // 5.0.6
    { 23, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerTc, V::kSpeakerTfc } }, // 5.1.6
    { 24, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTsl, V::kSpeakerTsr } }, // 7.0.2
    { 25, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTsl, V::kSpeakerTsr } }, // 7.1.2
    { 26, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 7.0.4
    { 27, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 7.1.4
    { 28, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } },
    { 29, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } },
    { 30, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerTc, V::kSpeakerTfc } }, // 7.0.6 (Tc Tfc)
    { 31, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerTc, V::kSpeakerTfc } }, // 7.1.6 (Tc Tfc)
    { 32, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTsl, V::kSpeakerTsr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 7.0.6
    { 33, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTsl, V::kSpeakerTsr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 7.1.6
    { 34, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 9.0.4
    { 35, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 9.1.4
    { 36, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTsl, V::kSpeakerTsr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 9.0.6
    { 37, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTsl, V::kSpeakerTsr, V::kSpeakerTrl, V::kSpeakerTrr } }, // 9.1.6
    { 38, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc, V::kSpeakerCs, V::kSpeakerSl, V::kSpeakerSr,
            V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTfc, V::kSpeakerTc, V::kSpeakerTrl, V::kSpeakerTrr, V::kSpeakerTsl, V::kSpeakerTsr, V::kSpeakerTrc,
            V::kSpeakerBfc, V::kSpeakerBfl, V::kSpeakerBfr } }, // 22.0
    { 39, { V::kSpeakerL, V::kSpeakerR, V::kSpeakerC, V::kSpeakerLfe, V::kSpeakerLs, V::kSpeakerRs, V::kSpeakerLc, V::kSpeakerRc, V::kSpeakerCs, V::kSpeakerLfe2,
            V::kSpeakerSl, V::kSpeakerSr, V::kSpeakerTfl, V::kSpeakerTfr, V::kSpeakerTfc, V::kSpeakerTc, V::kSpeakerTrl, V::kSpeakerTrr,
            V::kSpeakerTsl, V::kSpeakerTsr, V::kSpeakerTrc, V::kSpeakerBfc, V::kSpeakerBfl, V::kSpeakerBfr } }, // 22.2
    { 40, { V::kSpeakerLfe }, false },                  // LFE
    { 41, { V::kSpeakerLfe, V::kSpeakerLfe2 }, false }, // LFE2ch
};
// clang-format on

const LayoutSpeakers* findSpeakers (SpeakerLayoutID layoutId)
{
    for (const auto& entry : layoutSpeakers)
        if (entry.id == layoutId)
            return &entry;

    return nullptr;
}

Arrangement arrangementOf (const LayoutSpeakers& entry)
{
    Arrangement arrangement = 0;

    for (const auto speaker : entry.speakers)
        arrangement |= speaker;

    return arrangement;
}

/** Where a VST3 speaker stands, nominally: azimuth in degrees (positive to the left) and elevation; the LFE
    speakers stand nowhere. For channels whose speaker a layout does not have, the nearest one it has.
*/
struct SpeakerDirection
{
    V::Speaker speaker;
    double azimuth, elevation;
};

constexpr double upper = 45.0, lower = -30.0;

// clang-format off
const SpeakerDirection speakerDirections[] = {
    { V::kSpeakerL, 30, 0 },     { V::kSpeakerR, -30, 0 },     { V::kSpeakerC, 0, 0 },        { V::kSpeakerM, 0, 0 },
    { V::kSpeakerLs, 110, 0 },   { V::kSpeakerRs, -110, 0 },   { V::kSpeakerLc, 22.5, 0 },    { V::kSpeakerRc, -22.5, 0 },
    { V::kSpeakerCs, 180, 0 },   { V::kSpeakerSl, 90, 0 },     { V::kSpeakerSr, -90, 0 },     { V::kSpeakerLcs, 150, 0 },
    { V::kSpeakerRcs, -150, 0 }, { V::kSpeakerPl, 30, 0 },     { V::kSpeakerPr, -30, 0 },     { V::kSpeakerTc, 0, 90 },
    { V::kSpeakerTfl, 45, upper },  { V::kSpeakerTfc, 0, upper },    { V::kSpeakerTfr, -45, upper },
    { V::kSpeakerTrl, 135, upper }, { V::kSpeakerTrc, 180, upper },  { V::kSpeakerTrr, -135, upper },
    { V::kSpeakerTsl, 90, upper },  { V::kSpeakerTsr, -90, upper },  { V::kSpeakerBfl, 45, lower },
    { V::kSpeakerBfc, 0, lower },   { V::kSpeakerBfr, -45, lower },  { V::kSpeakerBsl, 90, lower },
    { V::kSpeakerBsr, -90, lower }, { V::kSpeakerBrl, 135, lower },  { V::kSpeakerBrc, 180, lower },
    { V::kSpeakerBrr, -135, lower },
};
// clang-format on

bool isLfe (V::Speaker speaker)
{
    return speaker == V::kSpeakerLfe || speaker == V::kSpeakerLfe2;
}

/** The angle in degrees between two speakers' directions; a large number when either has none. */
double angleBetween (V::Speaker a, V::Speaker b)
{
    const auto find = [] (V::Speaker speaker)
    {
        return std::find_if (std::begin (speakerDirections),
                             std::end (speakerDirections),
                             [speaker] (const auto& entry) { return entry.speaker == speaker; });
    };
    const auto first = find (a), second = find (b);

    if (first == std::end (speakerDirections) || second == std::end (speakerDirections))
        return 1.0e9;

    const auto toVector = [] (const SpeakerDirection& direction)
    {
        const auto azimuth = juce::degreesToRadians (direction.azimuth);
        const auto elevation = juce::degreesToRadians (direction.elevation);
        return std::array<double, 3>{ std::cos (elevation) * std::cos (azimuth),
                                      std::cos (elevation) * std::sin (azimuth),
                                      std::sin (elevation) };
    };
    const auto u = toVector (*first), v = toVector (*second);
    const auto cosine = juce::jlimit (-1.0, 1.0, u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
    return juce::radiansToDegrees (std::acos (cosine));
}

/** True when the arrangement is that of a layout of the catalogue. */
bool namesALayout (Arrangement arrangement)
{
    return std::any_of (std::begin (layoutSpeakers),
                        std::end (layoutSpeakers),
                        [arrangement] (const auto& entry)
                        { return entry.named && arrangementOf (entry) == arrangement; });
}
} // namespace

bool hasSpeakerArrangement (SpeakerLayoutID layoutId)
{
    const auto* entry = findSpeakers (layoutId);
    return entry != nullptr && entry->named;
}

juce::AudioChannelSet getLayoutChannelSet (SpeakerLayoutID layoutId)
{
    if (hasSpeakerArrangement (layoutId))
        return Vst3ChannelOrder::getChannelSet (arrangementOf (*findSpeakers (layoutId)));

    return juce::AudioChannelSet::discreteChannels ((int) getSpeakerLayout (layoutId).speakers.size());
}

std::vector<int> getSpeakerChannels (SpeakerLayoutID layoutId, const juce::AudioChannelSet& bus)
{
    const auto numSpeakers = (int) getSpeakerLayout (layoutId).speakers.size();
    std::vector<int> channels ((size_t) numSpeakers, -1);
    const auto* entry = findSpeakers (layoutId);
    const auto hostChannels = Vst3ChannelOrder::getBusChannels (bus);
    const auto arrangement = Vst3ChannelOrder::getArrangement (bus);

    const auto bySpeaker = entry != nullptr && namesALayout (arrangement)
        && std::all_of (entry->speakers.begin(),
                        entry->speakers.end(),
                        [arrangement] (auto speaker) { return (arrangement & speaker) != 0; });

    for (int i = 0; i < numSpeakers; ++i)
    {
        const auto hostChannel =
            bySpeaker ? Vst3ChannelOrder::getHostChannel (arrangement, entry->speakers.begin()[i]) : i;

        if (hostChannel >= 0 && hostChannel < (int) hostChannels.size())
            channels[(size_t) i] = hostChannels[(size_t) hostChannel];
    }

    return channels;
}

std::array<int, 2> getDryChannels (SpeakerLayoutID layoutId, const juce::AudioChannelSet& bus)
{
    const auto hostChannels = Vst3ChannelOrder::getBusChannels (bus);
    const auto feeds = getSpeakerChannels (layoutId, bus);
    std::array<int, 2> dry{ -1, -1 };

    for (size_t ear = 0; ear < dry.size() && ear < hostChannels.size(); ++ear)
        if (std::find (feeds.begin(), feeds.end(), hostChannels[ear]) != feeds.end())
            dry[ear] = hostChannels[ear];

    return dry;
}

SpeakerLayoutID findLayoutForChannelSet (const juce::AudioChannelSet& bus, const Edition& edition)
{
    const auto arrangement = Vst3ChannelOrder::getArrangement (bus);

    if (bus.size() != juce::countNumberOfBits ((juce::uint64) arrangement))
        return -1;

    return findLayoutForArrangement (arrangement, edition);
}

SpeakerLayoutID findLayoutForArrangement (Vst3ChannelOrder::Arrangement arrangement, const Edition& edition)
{
    if (arrangement == 0)
        return -1;

    for (const auto layoutId : edition.getLayoutIds())
        if (hasSpeakerArrangement (layoutId) && arrangementOf (*findSpeakers (layoutId)) == arrangement)
            return layoutId;

    return -1;
}

std::vector<int> getLoudspeakersBySpeaker (SpeakerLayoutID layoutId, Vst3ChannelOrder::Arrangement arrangement)
{
    const auto* entry = findSpeakers (layoutId);
    const auto channelSpeakers = Vst3ChannelOrder::getSpeakers (arrangement);
    std::vector<int> loudspeakers (channelSpeakers.size(), -1);

    if (entry == nullptr)
        return loudspeakers;

    const std::vector<V::Speaker> layoutSpeakers (entry->speakers.begin(), entry->speakers.end());
    std::vector<bool> taken (layoutSpeakers.size(), false);

    // The speakers the layout has, each at its loudspeaker.
    for (size_t channel = 0; channel < channelSpeakers.size(); ++channel)
    {
        const auto found = std::find (layoutSpeakers.begin(), layoutSpeakers.end(), channelSpeakers[channel]);

        if (found != layoutSpeakers.end())
        {
            loudspeakers[channel] = (int) std::distance (layoutSpeakers.begin(), found);
            taken[(size_t) loudspeakers[channel]] = true;
        }
    }

    // The others at the nearest free loudspeaker of their kind (an LFE channel at an LFE loudspeaker).
    for (size_t channel = 0; channel < channelSpeakers.size(); ++channel)
    {
        if (loudspeakers[channel] >= 0)
            continue;

        auto best = -1;
        auto bestAngle = 0.0;

        for (size_t speaker = 0; speaker < layoutSpeakers.size(); ++speaker)
        {
            if (taken[speaker] || isLfe (layoutSpeakers[speaker]) != isLfe (channelSpeakers[channel]))
                continue;

            const auto angle = isLfe (channelSpeakers[channel])
                ? 0.0
                : angleBetween (channelSpeakers[channel], layoutSpeakers[speaker]);

            if (best < 0 || angle < bestAngle)
            {
                best = (int) speaker;
                bestAngle = angle;
            }
        }

        if (best >= 0)
        {
            loudspeakers[channel] = best;
            taken[(size_t) best] = true;
        }
    }

    return loudspeakers;
}

} // namespace korvane
