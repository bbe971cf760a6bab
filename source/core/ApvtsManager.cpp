/*
 * Builds the plug-in's parameter layout for an edition and serves reads and writes of the
 * resulting value tree state by parameter ID. The getters go through findParameter, which asserts
 * on an unknown ID and then returns null, so each getter falls back to 0, false or empty text. The
 * setters look the ID up directly and do nothing for an unknown ID or a parameter of the wrong
 * type. Writes go through setValueNotifyingHost or the parameter's assignment, so the host hears
 * of each one.
 */
#include "ApvtsManager.h"

#include "UnautomatableParameter.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ParameterIds.h"

namespace korvane
{
namespace
{
/** Decimals of an orientation angle's text ("12.5°"), and the resolution it is stored with (none: continuous). */
constexpr int angleDecimals = 1;

/** One angle of the head's orientation: degrees from -limit to +limit, default 0 (straight ahead). */
std::unique_ptr<juce::AudioParameterFloat> makeAngleParameter (const char* id, float limitDegrees)
{
    // Text is the angle with angleDecimals decimals plus the unit sign; parsing keeps only sign,
    // digit and point characters, so both a typed "12.5" and the displayed text read back as 12.5.
    auto attributes =
        juce::AudioParameterFloatAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction (
                [] (float value, int)
                { return juce::String (value, angleDecimals) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")); })
            .withValueFromStringFunction ([] (const juce::String& text)
                                          { return text.retainCharacters ("+-.0123456789").getFloatValue(); });

    // The range has no interval, so any angle within plus or minus the limit is kept as it is, and
    // because it is symmetric the default 0 sits at normalised 0.5; the display name is the ID
    // itself.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, ParameterIds::versionHint },
                                                        id,
                                                        juce::NormalisableRange<float> (-limitDegrees, limitDegrees),
                                                        0.0f,
                                                        attributes);
}
} // namespace

// The layout is built from the member edition, which is declared before valueTreeState and so is
// already bound; only a reference is kept, so the Edition must outlive the manager.
ApvtsManager::ApvtsManager (juce::AudioProcessor& processor, const Edition& editionIn)
    : edition (editionIn)
    , valueTreeState (processor, nullptr, ParameterIds::stateType, createParameterLayout (edition))
{
}

ApvtsManager::~ApvtsManager() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ApvtsManager::createParameterLayout (const Edition& edition)
{
    using juce::ParameterID;

    auto tarnOn =
        std::make_unique<juce::AudioParameterBool> (ParameterID{ ParameterIds::tarnOn, ParameterIds::versionHint },
                                                    ParameterIds::tarnOn,
                                                    true);

    // No parsing function is given, so typed gain text goes through the parameter's default
    // conversion.
    auto gainAttributes =
        juce::AudioParameterFloatAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction ([] (float value, int) { return juce::String (value, 1) + " dB"; });

    // Interval 0, skew 1 and not symmetric: a continuous range that maps normalised values evenly
    // onto masterGainMinDb to masterGainMaxDb.
    auto masterGain =
        std::make_unique<juce::AudioParameterFloat> (ParameterID{ ParameterIds::masterGain, ParameterIds::versionHint },
                                                     ParameterIds::masterGain,
                                                     juce::NormalisableRange<float> (ParameterIds::masterGainMinDb,
                                                                                     ParameterIds::masterGainMaxDb,
                                                                                     0.0f,
                                                                                     1.0f,
                                                                                     false),
                                                     ParameterIds::masterGainDefaultDb,
                                                     gainAttributes);

    // The choice texts are the edition's layout names in its order, so a choice index is a
    // position in edition.getLayouts(), which getLayoutId and getChoiceIndex translate.
    juce::StringArray choices;
    int defaultIndex = 0;

    for (const auto& layout : edition.getLayouts())
    {
        // The default is the position of layout 0 in the list, or the first entry when the edition
        // does not offer it; for example, ids 3, 0, 5 give a default index of 1.
        if (layout.id == 0 && defaultIndex == 0)
            defaultIndex = choices.size();

        choices.add (layout.name);
    }

    auto channelConfig = std::make_unique<UnautomatableParameter<juce::AudioParameterChoice>> (
        ParameterID{ ParameterIds::channelConfig, ParameterIds::versionHint },
        ParameterIds::channelConfig,
        choices,
        defaultIndex);

    // The order within this group sets the host indices that ChainParameters later relies on when
    // it finds each parameter by position.
    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (ParameterIds::groupId,
                                                                       ParameterIds::groupName,
                                                                       "|",
                                                                       std::move (tarnOn),
                                                                       std::move (masterGain),
                                                                       std::move (channelConfig));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (group));

    // The full edition's head orientation comes after the three above, so that their host indices stay as they are;
    // the Lite edition has none of it.
    if (edition.isFull())
        layout.add (std::make_unique<juce::AudioProcessorParameterGroup> (
            ParameterIds::headGroupId,
            ParameterIds::headGroupName,
            "|",
            makeAngleParameter (ParameterIds::yaw, ParameterIds::yawLimitDegrees),
            makeAngleParameter (ParameterIds::pitch, ParameterIds::pitchLimitDegrees),
            makeAngleParameter (ParameterIds::roll, ParameterIds::rollLimitDegrees)));

    return layout;
}

// The assertion fires only in debug builds; in release an unknown ID yields null and the caller's
// fallback applies.
juce::RangedAudioParameter* ApvtsManager::findParameter (const juce::String& parameterId) const
{
    auto* parameter = valueTreeState.getParameter (parameterId);
    jassert (parameter != nullptr); // the getters are only called with the plug-in's own parameter IDs
    return parameter;
}

float ApvtsManager::getParameterValue (juce::String parameterId) const
{
    // The normalised value is clamped to 0..1 and then converted to plain units: decibels for
    // Master Gain, degrees for the angles, 0 or 1 for the switch and the index for a choice.
    if (const auto* parameter = findParameter (parameterId))
        return parameter->getNormalisableRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));

    return 0.0f;
}

int ApvtsManager::getParameterValueAsInt (juce::String parameterId) const
{
    // Rounds the plain value, so a choice reads as its index and -0.6 dB as -1.
    return juce::roundToInt (getParameterValue (parameterId));
}

float ApvtsManager::getNormalisedParameterValue (juce::String parameterId) const
{
    const auto* parameter = findParameter (parameterId);
    // The raw normalised value, not clamped.
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

juce::String ApvtsManager::getParameterText (juce::String parameterId) const
{
    const auto* parameter = findParameter (parameterId);
    return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
}

float ApvtsManager::getDefaultNormalisedValue (juce::String parameterId) const
{
    const auto* parameter = findParameter (parameterId);
    return parameter != nullptr ? parameter->getDefaultValue() : 0.0f;
}

bool ApvtsManager::getParameterValueAsBool (juce::String parameterId) const
{
    const auto* parameter = findParameter (parameterId);
    // Any non-zero normalised value counts as on.
    return parameter != nullptr && parameter->getValue() != 0.0f;
}

void ApvtsManager::addParameterListener (juce::String parameterId,
                                         juce::AudioProcessorValueTreeState::Listener* listener)
{
    valueTreeState.addParameterListener (parameterId, listener);
}

void ApvtsManager::removeParameterListener (juce::String parameterId,
                                            juce::AudioProcessorValueTreeState::Listener* listener)
{
    valueTreeState.removeParameterListener (parameterId, listener);
}

void ApvtsManager::setParameterValue (juce::String parameterId, float value)
{
    // Looked up directly rather than through findParameter, so an unknown ID is ignored without an
    // assertion.
    if (auto* parameter = valueTreeState.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        // Snapping clamps the plain value into the range (and onto its interval, if any) before
        // normalising, so a gain above masterGainMaxDb is stored as the maximum.
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
}

void ApvtsManager::setIntParameterValue (juce::String parameterId, int value)
{
    // Acts only on an AudioParameterInt; for any other type nothing changes.
    if (auto* parameter = dynamic_cast<juce::AudioParameterInt*> (valueTreeState.getParameter (parameterId)))
        *parameter = value;
}

SpeakerLayoutID ApvtsManager::getSelectedLayoutId() const
{
    // -1 when the parameter is missing or is not a choice.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (findParameter (ParameterIds::channelConfig)))
        return edition.getLayoutId (choice->getIndex());

    return -1;
}

void ApvtsManager::selectLayout (SpeakerLayoutID layoutId)
{
    // A layout the edition does not offer gives a negative index, and the selection then stays as
    // it is.
    const auto index = edition.getChoiceIndex (layoutId);

    // Writing only on a real change spares the host a notification for an unchanged value.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (findParameter (ParameterIds::channelConfig)))
        if (index >= 0 && index != choice->getIndex())
            *choice = index;
}

void ApvtsManager::setChoiceByName (juce::String parameterId, juce::String name)
{
    if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter (parameterId)))
    {
        // An exact, case-sensitive match against the choice texts; an unknown name leaves the
        // choice unchanged.
        const auto index = parameter->choices.indexOf (name, false);

        if (index >= 0)
            *parameter = index;
    }
}

void ApvtsManager::setChoiceIndex (juce::String parameterId, int index)
{
    if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter (parameterId)))
        *parameter = index;
}

void ApvtsManager::beginParameterChangeGesture (juce::String parameterId)
{
    if (auto* parameter = valueTreeState.getParameter (parameterId))
        parameter->beginChangeGesture();
}

void ApvtsManager::endParameterChangeGesture (juce::String parameterId)
{
    if (auto* parameter = valueTreeState.getParameter (parameterId))
        parameter->endChangeGesture();
}

void ApvtsManager::setNormalisedParameterValue (juce::String parameterId, float value)
{
    // Takes normalised units and passes them on unclamped, unlike setParameterValue, which takes
    // plain units.
    if (auto* parameter = valueTreeState.getParameter (parameterId))
        parameter->setValueNotifyingHost (value);
}

void ApvtsManager::setBoolParameterValue (juce::String parameterId, bool value)
{
    // true maps to normalised 1 and false to 0.
    if (auto* parameter = valueTreeState.getParameter (parameterId))
        parameter->setValueNotifyingHost (value ? 1.0f : 0.0f);
}

} // namespace korvane
