#include "SpeakerLayoutConstrainer.h"

#include "IProcessorStateController.h"
#include "MessageThreadTask.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/IAudioStateProvider.h"
#include "services/ParameterIds.h"

namespace korvane
{
namespace
{
constexpr SpeakerLayoutID fallbackLayoutId = 0;
}

SpeakerLayoutConstrainer::SpeakerLayoutConstrainer (IAudioStateProvider& audioStateIn,
                                                    IProcessorStateController& apvtsManagerIn)
    : audioState (audioStateIn)
    , apvtsManager (apvtsManagerIn)
    , choiceChanges (std::make_unique<MessageThreadTask> ([this] { enforceConstraint(); }))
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
    if (source == &audioState)
        enforceConstraint();
}

void SpeakerLayoutConstrainer::parameterChanged (const juce::String&, float)
{
    choiceChanges->request();
}

void SpeakerLayoutConstrainer::enforceConstraint()
{
    const auto inputChannels = audioState.getBusesLayout().getMainInputChannels();
    const auto& layout = getSpeakerLayout (apvtsManager.getSelectedLayoutId());

    if ((int) layout.speakers.size() > inputChannels)
        apvtsManager.selectLayout (fallbackLayoutId);
}

} // namespace korvane
