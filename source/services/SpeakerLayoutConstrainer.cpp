#include "SpeakerLayoutConstrainer.h"

#include "IAudioStateProvider.h"
#include "IProcessorStateController.h"
#include "MessageThreadTask.h"
#include "ParameterIds.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"

namespace korvane
{
namespace
{
constexpr SpeakerLayoutID fallbackLayoutId = 0;
}

SpeakerLayoutConstrainer::SpeakerLayoutConstrainer (IAudioStateProvider& audioStateIn,
                                                    IProcessorStateController& apvtsManagerIn,
                                                    const Edition& editionIn)
    : audioState (audioStateIn)
    , apvtsManager (apvtsManagerIn)
    , edition (editionIn)
    , choiceChanges (std::make_unique<MessageThreadTask> ([this] { choiceChanged(); }))
    , lastSelected (apvtsManager.getSelectedLayoutId())
{
    apvtsManager.addParameterListener (ParameterIds::channelConfig, this);
    audioState.addChangeListener (this);
}

SpeakerLayoutConstrainer::~SpeakerLayoutConstrainer()
{
    audioState.removeChangeListener (this);
    apvtsManager.removeParameterListener (ParameterIds::channelConfig, this);
}

void SpeakerLayoutConstrainer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &audioState)
        return;

    // A choice the user made before this message came (its own notice may still be on its way) is the user's.
    noteUsersChoice();

    // The full edition brings back the user's choice (or a restored one) that a narrower bus had replaced, once
    // the bus is wide enough again: a host that restores a project before it sets the track's bus keeps its layout.
    if (edition.followsTheTrack() && usersChoice >= 0 && usersChoice != apvtsManager.getSelectedLayoutId()
        && fitsTheBus (usersChoice))
    {
        select (usersChoice);
        return;
    }

    // A bus whose speaker arrangement names a layout selects it, unless the user chose another one that fits.
    const auto bus = audioState.getBusesLayout().getMainInputChannelSet();
    const auto matching = edition.followsTheTrack() ? findLayoutForChannelSet (bus, edition) : -1;

    if (matching >= 0 && (followingTheTrack || ! fitsTheBus (apvtsManager.getSelectedLayoutId())))
    {
        select (matching);
        followingTheTrack = true;
        usersChoice = -1;
        return;
    }

    enforceConstraint();
}

void SpeakerLayoutConstrainer::parameterChanged (const juce::String&, float)
{
    choiceChanges->request();
}

void SpeakerLayoutConstrainer::choiceChanged()
{
    noteUsersChoice();
    enforceConstraint();
}

void SpeakerLayoutConstrainer::noteUsersChoice()
{
    // A choice other than the one this made is the user's (or a restored one): it stays while it fits.
    const auto selected = apvtsManager.getSelectedLayoutId();

    if (selected != lastSelected)
    {
        followingTheTrack = false;
        usersChoice = selected;
        lastSelected = selected;
    }
}

bool SpeakerLayoutConstrainer::fitsTheBus (SpeakerLayoutID layoutId) const
{
    const auto inputChannels = audioState.getBusesLayout().getMainInputChannels();
    return (int) getSpeakerLayout (layoutId).speakers.size() <= inputChannels;
}

void SpeakerLayoutConstrainer::select (SpeakerLayoutID layoutId)
{
    lastSelected = layoutId;
    apvtsManager.selectLayout (layoutId);
}

void SpeakerLayoutConstrainer::enforceConstraint()
{
    if (! fitsTheBus (apvtsManager.getSelectedLayoutId()))
        select (fallbackLayoutId);
}

} // namespace korvane
