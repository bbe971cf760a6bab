#include "PendingStateRestores.h"

#include "services/SpeakerActivityManager.h"

namespace korvane
{

PendingStateRestores::PendingStateRestores() = default;
PendingStateRestores::~PendingStateRestores() = default;

void PendingStateRestores::push (Restore restore)
{
    if (restore.config == nullptr && restore.activity == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    pending.push_back (std::move (restore));
}

bool PendingStateRestores::applyOldest (const std::function<void (const Restore&)>& apply)
{
    // Held while applying, so that a state saved meanwhile on another thread sees the restore either pending
    // or applied, never neither.
    const std::lock_guard<std::mutex> lock (mutex);

    if (pending.empty())
        return false;

    apply (pending.front());
    pending.pop_front();
    return true;
}

bool PendingStateRestores::isEmpty() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return pending.empty();
}

juce::ValueTree PendingStateRestores::getEffectiveConfig (const juce::ValueTree& current) const
{
    auto result = current.createCopy();
    const std::lock_guard<std::mutex> lock (mutex);

    for (const auto& restore : pending)
        if (restore.config != nullptr)
            result.copyPropertiesFrom (juce::ValueTree::fromXml (*restore.config), nullptr);

    return result;
}

std::unique_ptr<juce::XmlElement>
    PendingStateRestores::getEffectiveActivity (const SpeakerActivityManager& current) const
{
    auto result = current.createXml();
    const std::lock_guard<std::mutex> lock (mutex);

    const auto hasActivity =
        std::any_of (pending.begin(), pending.end(), [] (const auto& restore) { return restore.activity != nullptr; });

    if (! hasActivity || result == nullptr)
        return result;

    // The flags a restore sets depend on the flags before it: apply them in order to a copy.
    SpeakerActivityManager scratch (current.getEdition());
    scratch.restoreFromXml (*result);

    for (const auto& restore : pending)
        if (restore.activity != nullptr)
            scratch.restoreFromXml (*restore.activity);

    return scratch.createXml();
}

} // namespace korvane
