/*
 * Defines only the constructor, which declares a stereo input and a stereo output bus, both
 * disabled, and the defaulted destructor.
 */
#include "ProcessorBase.h"

namespace korvane
{

ProcessorBase::ProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
{
}

ProcessorBase::~ProcessorBase() = default;

} // namespace korvane
