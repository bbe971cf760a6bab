#include "SpeakerActivityManager.h"

#include "rendering/SpeakerLayoutCatalogue.h"

#include <stdexcept>

namespace korvane
{
namespace
{
constexpr const char* rootTag = "SPEAKER-ACTIVITY";
constexpr const char* layoutTag = "SPEAKER-LAYOUT";
constexpr const char* speakerTag = "SPEAKER";
constexpr const char* labelAttribute = "LABEL";
constexpr const char* activeAttribute = "ACTIVE";

/** Time for a fade from silent to full or back. */
constexpr double fadeSeconds = 0.1;
} // namespace

SpeakerActivityManager::SpeakerActivityManager (const Edition& editionIn)
    : edition (editionIn)
{
    for (const auto& layout : edition.getLayouts())
    {
        if (activities.count (layout.id) != 0)
            continue;

        auto speakers = std::make_unique<std::vector<SpeakerActivity>>();
        speakers->reserve (layout.speakers.size());

        for (const auto& speaker : layout.speakers)
            speakers->emplace_back (speaker);

        activities.emplace (layout.id, std::move (speakers));
    }
}

SpeakerActivityManager::~SpeakerActivityManager() = default;

void SpeakerActivityManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void SpeakerActivityManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

std::vector<SpeakerActivity>* SpeakerActivityManager::findLayout (SpeakerLayoutID layoutId) const
{
    const auto found = activities.find (layoutId);
    return found != activities.end() ? found->second.get() : nullptr;
}

bool SpeakerActivityManager::isSpeakerActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const
{
    if (auto* speakers = findLayout (layoutId))
        for (const auto& activity : *speakers)
            if (activity.speaker.id == speakerId)
                return activity.active.load();

    throw std::runtime_error ("Unexpected layoutId and speakerId pair is specified");
}

SpeakerActivityView<const SpeakerActivity> SpeakerActivityManager::getSpeakerActivities (SpeakerLayoutID layoutId) const
{
    if (auto* speakers = findLayout (layoutId))
        return { speakers->data(), speakers->size() };

    return {};
}

SpeakerActivityView<SpeakerActivity> SpeakerActivityManager::getSpeakerActivities (SpeakerLayoutID layoutId)
{
    if (auto* speakers = findLayout (layoutId))
        return { speakers->data(), speakers->size() };

    return {};
}

void SpeakerActivityManager::soloSpeaker (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    if (auto* speakers = findLayout (layoutId))
        for (auto& activity : *speakers)
            activity.active.exchange (activity.speaker.id == speakerId);

    notifyListeners (layoutId);
}

void SpeakerActivityManager::activateSpeaker (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    if (auto* speakers = findLayout (layoutId))
        for (auto& activity : *speakers)
            if (activity.speaker.id == speakerId)
                activity.active.exchange (true);

    notifyListeners (layoutId);
}

void SpeakerActivityManager::toggleSpeakerSolo (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    if (auto* speakers = findLayout (layoutId))
    {
        const auto anyOtherActive = std::any_of (
            speakers->begin(),
            speakers->end(),
            [speakerId] (const auto& activity) { return activity.speaker.id != speakerId && activity.active.load(); });

        for (auto& activity : *speakers)
            activity.active.exchange (anyOtherActive ? activity.speaker.id == speakerId : true);
    }

    notifyListeners (layoutId);
}

void SpeakerActivityManager::notifyListeners (SpeakerLayoutID layoutId)
{
    // GCC 12 mistakes the list's iterator bookkeeping for a dangling pointer when it inlines the call.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([layoutId] (Listener& listener) { listener.speakerActivityChanged (layoutId); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

GainRamp SpeakerActivityManager::nextGainRamp (SpeakerActivity& activity, double sampleRate, int numSamples)
{
    const auto current = activity.gain.load();
    const auto target = activity.active.load() ? 1.0f : 0.0f;

    if (current == target)
        return { current, current };

    const auto step = sampleRate > 0.0 ? (double) numSamples / sampleRate / fadeSeconds : 1.0;
    const auto next = activity.active.load() ? juce::jmin (1.0f, (float) ((double) current + step))
                                             : juce::jmax (0.0f, (float) ((double) current - step));

    activity.gain.exchange (next);
    return { current, next };
}

void SpeakerActivityManager::settleFades() noexcept
{
    for (auto& [layoutId, speakers] : activities)
        for (auto& activity : *speakers)
            activity.gain.store (activity.active.load() ? 1.0f : 0.0f);
}

std::unique_ptr<juce::XmlElement> SpeakerActivityManager::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);

    for (const auto& [layoutId, speakers] : activities)
    {
        auto* layout = root->createNewChildElement (layoutTag);
        layout->setAttribute (labelAttribute, getSpeakerLayout (layoutId).name);

        for (const auto& activity : *speakers)
        {
            auto* speaker = layout->createNewChildElement (speakerTag);
            speaker->setAttribute (labelAttribute, activity.speaker.name);
            speaker->setAttribute (activeAttribute, activity.active.load() ? 1 : 0);
        }
    }

    return root;
}

void SpeakerActivityManager::restoreFromXml (const juce::XmlElement& element)
{
    if (! element.hasTagName (rootTag))
        return;

    for (const auto* layoutElement : element.getChildWithTagNameIterator (layoutTag))
    {
        const auto& layout = getSpeakerLayoutByName (layoutElement->getStringAttribute (labelAttribute));

        if (layout.id == -1)
            continue;

        auto* speakers = findLayout (layout.id);

        if (speakers == nullptr)
            continue;

        for (const auto* speakerElement : layoutElement->getChildWithTagNameIterator (speakerTag))
        {
            const auto label = speakerElement->getStringAttribute (labelAttribute);

            for (auto& activity : *speakers)
            {
                if (activity.speaker.name == label)
                {
                    activity.active.exchange (speakerElement->getBoolAttribute (activeAttribute, false));
                    break;
                }
            }
        }
    }
}

} // namespace korvane
