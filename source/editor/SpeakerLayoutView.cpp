#include "SpeakerLayoutView.h"

#include "MessageThreadNotifier.h"
#include "SpeakerUI.h"
#include "TarnColours.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/IProcessorStateProvider.h"
#include "services/ISpeakerActivityController.h"
#include "services/ParameterIds.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace korvane
{
namespace
{
constexpr float listenerAboveCentre = 38.0f;
constexpr float headPointerWidth = 14.0f;
constexpr float iconWidth = 71.0f;
constexpr float iconHeight = 50.0f;
// The badge is 98 x 60 pixels of the 142 x 100 picture (SpeakerUI::badgeInPicture).
constexpr float badgeWidth = iconWidth * 98.0f / 142.0f;
constexpr float badgeHeight = iconHeight * 60.0f / 100.0f;

/** The largest icon scale at which two badges centred that far apart keep the gap along at least one axis;
    infinite for badges on one spot, which no scale separates.
*/
float scaleKeepingApart (juce::Point<float> a, juce::Point<float> b)
{
    const auto dx = std::abs (a.x - b.x);
    const auto dy = std::abs (a.y - b.y);

    if (dx < 0.5f && dy < 0.5f)
        return std::numeric_limits<float>::infinity();

    return juce::jmax ((dx - SpeakerLayoutView::badgeGap) / badgeWidth,
                       (dy - SpeakerLayoutView::badgeGap) / badgeHeight);
}

/** The largest icon scale at which a badge centred there keeps that gap to the area (a badge centred inside it
    counts as clear of it: no scale helps).
*/
float scaleKeepingClearOf (juce::Point<float> centre, juce::Rectangle<float> area, float gap)
{
    const auto dx = juce::jmax (0.0f, area.getX() - centre.x, centre.x - area.getRight());
    const auto dy = juce::jmax (0.0f, area.getY() - centre.y, centre.y - area.getBottom());

    if (dx <= 0.0f && dy <= 0.0f)
        return std::numeric_limits<float>::infinity();

    return juce::jmax ((dx - gap) / (badgeWidth * 0.5f), (dy - gap) / (badgeHeight * 0.5f));
}

/** The largest icon scale at which a badge centred there stays inside the area, the gap away from its edges. */
float scaleKeepingInside (juce::Point<float> centre, juce::Rectangle<float> area, float gap)
{
    const auto dx = juce::jmin (centre.x - area.getX(), area.getRight() - centre.x) - gap;
    const auto dy = juce::jmin (centre.y - area.getY(), area.getBottom() - centre.y) - gap;
    return juce::jmin (dx / (badgeWidth * 0.5f), dy / (badgeHeight * 0.5f));
}
} // namespace

const juce::Rectangle<float> SpeakerLayoutView::legendArea{ -186.0f, 157.0f, 73.0f, 42.0f };

float SpeakerLayoutView::getIconScale (const SpeakerLayout& layout)
{
    // The design view around the listener.
    const juce::Rectangle<float> view (-designWidth * 0.5f,
                                       -(designHeight * 0.5f - listenerAboveCentre),
                                       designWidth,
                                       designHeight);
    auto scale = 1.0f;

    for (size_t i = 0; i < layout.speakers.size(); ++i)
    {
        const auto position = layout.speakers[i].position;
        scale = juce::jmin (scale,
                            scaleKeepingInside (position, view, badgeGap),
                            scaleKeepingClearOf (position, legendArea, legendGap));

        for (size_t j = i + 1; j < layout.speakers.size(); ++j)
            scale = juce::jmin (scale, scaleKeepingApart (position, layout.speakers[j].position));
    }

    return juce::jmax (0.0f, scale);
}

struct SpeakerLayoutView::State : private juce::Timer
{
    State (SpeakerLayoutView& owner, IProcessorStateProvider& parametersIn, ISpeakerActivityController& activityIn)
        : parameters (&parametersIn)
        , activity (&activityIn)
        , rebuildRequests (owner, [&owner] { owner.rebuildSpeakerIcons(); })
    {
    }

    std::vector<std::unique_ptr<SpeakerUI>> icons;
    float iconScale = 1.0f;
    IProcessorStateProvider* parameters;
    ISpeakerActivityController* activity;

    // Brings "Channel Config" changes from any thread to the message thread.
    MessageThreadNotifier rebuildRequests;

    // Where the listener faces: polled, and drawn when it has moved by a visible amount.
    HeadOrientationSource headSource;
    std::optional<HeadOrientation> head;
    SpeakerLayoutView* view = nullptr;

    void startPolling (SpeakerLayoutView& owner)
    {
        view = &owner;
        pollHead();
        startTimerHz (headPollHz);
    }

    void pollHead()
    {
        if (headSource == nullptr)
            return;

        const auto now = headSource();

        if (! head.has_value() || head->angleTo (now) >= visibleTurnDegrees)
        {
            head = now;
            view->repaint();
        }
    }

    void timerCallback() override { pollHead(); }

    static constexpr double visibleTurnDegrees = 0.5;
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
    state->iconScale = getIconScale (layout);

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
    const auto k = state->iconScale;

    // Top-left corner of an icon that sits on the listener.
    const auto cx = width * 0.5f - iconWidth * k * s * 0.5f;
    const auto cy = height * 0.5f - listenerAboveCentre * s - iconHeight * k * s * 0.5f;

    const auto w = juce::roundToInt (iconWidth * k * s);
    const auto h = juce::roundToInt (iconHeight * k * s);

    for (auto& icon : state->icons)
    {
        const auto position = icon->getSpeaker().position;
        icon->setBounds (juce::roundToInt (s * position.x + cx), juce::roundToInt (s * position.y + cy), w, h);
    }
}

void SpeakerLayoutView::setHeadOrientationSource (HeadOrientationSource source)
{
    state->headSource = std::move (source);
    state->head.reset();

    if (state->headSource != nullptr)
        state->startPolling (*this);

    repaint();
}

void SpeakerLayoutView::paint (juce::Graphics& g)
{
    if (! state->head.has_value())
        return;

    // Seen from above: the head's front axis in the room (x ahead, y to the left) on the screen (ahead is up).
    const auto front = state->head->toMatrix();
    const juce::Point<float> facing (-(float) front[1][0], -(float) front[0][0]);
    const auto s = (float) getHeight() / designHeight;
    const juce::Point<float> listener ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f - listenerAboveCentre * s);

    if (facing.getDistanceFromOrigin() < 1.0e-3f)
        return; // looking straight up or down: no direction to show

    const auto direction = facing / facing.getDistanceFromOrigin();
    const auto start = listener + direction * headPointerStart * s;
    const auto tip = start + facing * headPointerLength * s;
    const auto side = juce::Point<float> (-direction.y, direction.x) * headPointerWidth * 0.5f * s;

    juce::Path pointer;
    pointer.startNewSubPath (start + side);
    pointer.lineTo (tip);
    pointer.lineTo (start - side);
    pointer.closeSubPath();
    g.setColour (TarnColours::indicatorColour);
    g.fillPath (pointer);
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
