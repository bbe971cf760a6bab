#include "SpeakerLayoutView.h"

#include "MessageThreadNotifier.h"
#include "SpeakerUI.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/IProcessorStateProvider.h"
#include "services/ISpeakerActivityController.h"
#include "services/ParameterIds.h"

#include <vector>

namespace korvane
{
namespace
{
constexpr float listenerAboveCentre = 38.0f;
constexpr float iconWidth = 71.0f;
constexpr float iconHeight = 50.0f;
} // namespace

struct SpeakerLayoutView::State
{
    State (SpeakerLayoutView& owner, IProcessorStateProvider& parametersIn, ISpeakerActivityController& activityIn)
        : parameters (&parametersIn)
        , activity (&activityIn)
        , rebuildRequests (owner, [&owner] { owner.rebuildSpeakerIcons(); })
    {
    }

    std::vector<std::unique_ptr<SpeakerUI>> icons;
    IProcessorStateProvider* parameters;
    ISpeakerActivityController* activity;

    // Brings "Channel Config" changes from any thread to the message thread.
    MessageThreadNotifier rebuildRequests;
};

SpeakerLayoutView::SpeakerLayoutView (IProcessorStateProvider& parameters, ISpeakerActivityController& activity)
    : state (std::make_unique<State> (*this, parameters, activity))
{
    parameters.addParameterListener (ParameterIds::channelConfig, this);
    activity.addListener (this);
    rebuildSpeakerIcons();
}

SpeakerLayoutView::~SpeakerLayoutView()
{
    state->parameters->removeParameterListener (ParameterIds::channelConfig, this);
    state->activity->removeListener (this);
}

void SpeakerLayoutView::rebuildSpeakerIcons()
{
    const auto& layout = getSpeakerLayout (state->parameters->getSelectedLayoutId());

    if (layout.id == -1)
        return;

    for (auto& icon : state->icons)
        removeChildComponent (icon.get());

    state->icons.clear();

    for (const auto& speaker : layout.speakers)
    {
        auto icon = std::make_unique<SpeakerUI> (layout.id, speaker, *state->activity);
        addAndMakeVisible (*icon);
        state->icons.push_back (std::move (icon));
    }

    resized();
}

void SpeakerLayoutView::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto s = height / designHeight;

    // Top-left corner of an icon that sits on the listener.
    const auto cx = width * 0.5f - iconWidth * s * 0.5f;
    const auto cy = height * 0.5f - listenerAboveCentre * s - iconHeight * s * 0.5f;

    const auto w = juce::roundToInt (iconWidth * s);
    const auto h = juce::roundToInt (iconHeight * s);

    for (auto& icon : state->icons)
    {
        const auto position = icon->getSpeaker().position;
        icon->setBounds (juce::roundToInt (s * position.x + cx), juce::roundToInt (s * position.y + cy), w, h);
    }
}

void SpeakerLayoutView::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == ParameterIds::channelConfig)
        state->rebuildRequests.notify();
}

void SpeakerLayoutView::speakerActivityChanged (SpeakerLayoutID)
{
    repaint();
}

} // namespace korvane
