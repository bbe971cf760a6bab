#pragma once

#include "rendering/Edition.h"
#include "services/IProcessorStateController.h"

namespace korvane
{

/** Owns the plug-in's parameters in a value tree state and gives the other components access to them by parameter ID:
    "Tarn On", "Master Gain" and "Channel Config" in both editions; the full edition adds the head's orientation,
    "Yaw", "Pitch" and "Roll" (degrees, automatable, after the first three so that their host indices never move).

    The parameter objects themselves belong to the juce::AudioProcessor given to the constructor.
    Threading: the interface operations run on the message thread. The audio thread reads the parameter
    objects directly (atomic values), never through this class.
*/
class ApvtsManager final : public IProcessorStateController
{
public:
    explicit ApvtsManager (juce::AudioProcessor& processor, const Edition& edition = Edition::lite());
    ~ApvtsManager() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const Edition& edition);

    const Edition& getEdition() const noexcept { return edition; }

    /** The value tree state, for saving and restoring the parameters and for attaching views. */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    float getParameterValue (juce::String parameterId) const override;
    int getParameterValueAsInt (juce::String parameterId) const override;
    float getNormalisedParameterValue (juce::String parameterId) const override;
    juce::String getParameterText (juce::String parameterId) const override;
    float getDefaultNormalisedValue (juce::String parameterId) const override;
    bool getParameterValueAsBool (juce::String parameterId) const override;
    SpeakerLayoutID getSelectedLayoutId() const override;
    void addParameterListener (juce::String parameterId,
                               juce::AudioProcessorValueTreeState::Listener* listener) override;
    void removeParameterListener (juce::String parameterId,
                                  juce::AudioProcessorValueTreeState::Listener* listener) override;

    void setParameterValue (juce::String parameterId, float value) override;
    void setIntParameterValue (juce::String parameterId, int value) override;
    void setChoiceByName (juce::String parameterId, juce::String name) override;
    void selectLayout (SpeakerLayoutID layoutId) override;
    void setChoiceIndex (juce::String parameterId, int index) override;
    void beginParameterChangeGesture (juce::String parameterId) override;
    void endParameterChangeGesture (juce::String parameterId) override;
    void setNormalisedParameterValue (juce::String parameterId, float value) override;
    void setBoolParameterValue (juce::String parameterId, bool value) override;

private:
    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const;

    const Edition& edition;
    juce::AudioProcessorValueTreeState valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApvtsManager)
};

} // namespace korvane
