/*
 * Binds typed pointers to the processor's parameters once, at construction, and reads them with
 * fixed fallbacks for any parameter that is absent.
 */
#include "ChainParameters.h"

#include "services/ParameterIds.h"

namespace korvane
{
namespace
{
template <typename Parameter>
Parameter* findParameter (juce::AudioProcessor& processor, int index, const char* id)
{
    // A parameter counts only if the slot at its fixed index exists and holds the expected type
    // and ID; anything else gives null.
    const auto& parameters = processor.getParameters();

    if (index < parameters.size())
        if (auto* parameter = dynamic_cast<Parameter*> (parameters[index]))
            if (parameter->getParameterID() == id)
                return parameter;

    return nullptr;
}
} // namespace

ChainParameters::ChainParameters (juce::AudioProcessor& processor, const Edition& editionIn)
    : edition (editionIn)
    , tarnOn (findParameter<juce::AudioParameterBool> (processor, ParameterIds::tarnOnIndex, ParameterIds::tarnOn))
    , masterGain (
          findParameter<juce::AudioParameterFloat> (processor, ParameterIds::masterGainIndex, ParameterIds::masterGain))
    , channelConfig (findParameter<juce::AudioParameterChoice> (processor,
                                                                ParameterIds::channelConfigIndex,
                                                                ParameterIds::channelConfig))
    , yaw (findParameter<juce::AudioParameterFloat> (processor, ParameterIds::yawIndex, ParameterIds::yaw))
    , pitch (findParameter<juce::AudioParameterFloat> (processor, ParameterIds::pitchIndex, ParameterIds::pitch))
    , roll (findParameter<juce::AudioParameterFloat> (processor, ParameterIds::rollIndex, ParameterIds::roll))
{
}

bool ChainParameters::isTarnOn() const noexcept
{
    // A missing switch counts as on.
    return tarnOn == nullptr || tarnOn->get();
}

float ChainParameters::getMasterGainDb() const noexcept
{
    // Without the parameter, the default gain is returned.
    return masterGain != nullptr ? masterGain->get() : ParameterIds::masterGainDefaultDb;
}

SpeakerLayoutID ChainParameters::getLayoutId() const noexcept
{
    // -1 without the choice; otherwise the edition alone maps the index to a layout.
    return channelConfig != nullptr ? edition.getLayoutId (channelConfig->getIndex()) : -1;
}

HeadOrientation ChainParameters::getHeadOrientation() const noexcept
{
    // A missing angle reads as 0 degrees, so without the angles the head faces straight ahead.
    const auto degrees = [] (const juce::AudioParameterFloat* angle) { return angle != nullptr ? angle->get() : 0.0f; };
    return HeadOrientation::fromYawPitchRoll (degrees (yaw), degrees (pitch), degrees (roll));
}

} // namespace korvane
