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

    // A bus whose speaker arrangement names a layout selects it, unless the user chose another one that fits.
    const auto bus = audioState.getBusesLayout().getMainInputChannelSet();
    const auto matching = edition.followsTheTrack() ? findLayoutForChannelSet (bus, edition) : -1;

    if (matching >= 0 && (followingTheTrack || ! fitsTheBus (apvtsManager.getSelectedLayoutId())))
    {
        select (matching);
        followingTheTrack = true;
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
    // A choice other than the one that followed the track is the user's (or a restored one): it stays.
    if (apvtsManager.getSelectedLayoutId() != lastSelected)
        followingTheTrack = false;

    enforceConstraint();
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
