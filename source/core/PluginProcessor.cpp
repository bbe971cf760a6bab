#include "PluginProcessor.h"

#include "BusLayouts.h"
#include "ChainParameters.h"
#include "GracefulUpdatableMainProcessor.h"
#include "HeadTrackingWorker.h"
#include "MainProcessorFactory.h"
#include "PendingStateRestores.h"
#include "PluginStateCodec.h"
#include "editor/PluginEditor.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "rendering/LayoutChannelSets.h"
#include "services/HeadTracker.h"
#include "services/LevelMeterManager.h"
#include "services/ListenerResponseService.h"
#include "services/ParameterIds.h"
#include "services/SkinSettings.h"
#include "services/SpeakerActivityManager.h"
#include "services/SpeakerLayoutConstrainer.h"

#include <optional>

namespace korvane
{
namespace
{
constexpr const char* configStateType = "ConfigState";

constexpr const char* stateTag = "PluginState";
constexpr const char* configStateAttribute = "ConfigState";
constexpr const char* processorStateAttribute = "ProcessorState";
constexpr const char* speakerActivityAttribute = "SpeakerActivity";

/** Written by the full edition only (the Lite's state stays as it always was): whose choice indices a state's
    "Channel Config" holds.
*/
constexpr const char* editionAttribute = "Korvane_Tarn_Edition";
constexpr const char* versionMismatchMessage = "Plugin versions are diffrent between program and stored setting.\n";

/** Output samples beyond this magnitude are clipped before metering and output. */
constexpr float outputLimit = 2.0f;

/** Copies samples, each non-finite one (NaN, infinity) as silence: one such sample from upstream would otherwise
    reach every partition of the responses' memory and sound for the whole response length.
*/
void copyFiniteSamples (float* destination, const float* source, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = source[i];
        destination[i] = sample - sample == 0.0f ? sample : 0.0f;
    }
}

/** The number a stored attribute holds, when its whole text is one finite number. */
std::optional<double> readNumber (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
        return std::isfinite ((double) value) ? std::optional<double> ((double) value) : std::nullopt;

    const auto text = value.toString().trim();
    char* end = nullptr;
    const auto number = std::strtod (text.toRawUTF8(), &end);

    if (text.isEmpty() || end == nullptr || *end != '\0' || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

/** The parameters' current tree with the values of the stored tree applied: only a "PARAM" child that names
    one of the parameters and holds a finite number changes anything, so a damaged tree changes no parameter
    it does not name and resets none to its default.
*/
juce::ValueTree mergeParameters (const juce::ValueTree& stored, juce::AudioProcessorValueTreeState& parameters)
{
    auto result = parameters.copyState();

    for (const auto& child : stored)
    {
        const auto id = child.getProperty ("id").toString();
        const auto value = readNumber (child.getProperty ("value"));

        if (! child.hasType ("PARAM") || parameters.getParameter (id) == nullptr || ! value.has_value())
            continue;

        result.getChildWithProperty ("id", id).setProperty ("value", *value, nullptr);
    }

    return result;
}
/** The stored parameters with "Channel Config" turned from the writing edition's choice index into this
    edition's: the same layout where this edition offers it, "Stereo" where it does not.
*/
juce::ValueTree translateLayoutChoice (juce::ValueTree stored, const Edition& writer, const Edition& reader)
{
    if (&writer == &reader)
        return stored;

    for (auto child : stored)
    {
        if (! child.hasType ("PARAM") || child.getProperty ("id").toString() != ParameterIds::channelConfig)
            continue;

        if (const auto index = readNumber (child.getProperty ("value")))
        {
            const auto layoutId = writer.getLayoutId ((int) std::lround (*index));
            const auto translated = reader.getChoiceIndex (layoutId);
            child.setProperty ("value", translated >= 0 ? translated : reader.getChoiceIndex (0), nullptr);
        }
    }

    return stored;
}
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor (const Edition& editionIn,
                                                      const juce::AudioChannelSet& defaultInput)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", defaultInput, true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , edition (editionIn)
    , messageThreadLock (std::make_unique<juce::MessageManagerLock>())
    , configState (configStateType)
{
    configState.setProperty (SkinSettings::isDarkProperty, false, nullptr);
    apvtsManager = std::make_unique<ApvtsManager> (*this, edition);
    chainParameters = std::make_unique<ChainParameters> (*this, edition);
    speakerActivityManager = std::make_unique<SpeakerActivityManager> (edition);
    levelMeterManager = std::make_unique<LevelMeterManager> (*apvtsManager, *this);
    speakerLayoutConstrainer = std::make_unique<SpeakerLayoutConstrainer> (*this, *apvtsManager, edition);
    pendingRestores = std::make_unique<PendingStateRestores>();

    if (edition.isFull())
    {
        headTracker = std::make_unique<HeadTracker>();
        headTrackingWorker = std::make_unique<HeadTrackingWorker> ([this, reading = HeadTracker::Reading()]() mutable
                                                                   { return getHeadOrientation (reading); },
                                                                   &HeadTrackingWorker::loadDefaultHrtf,
                                                                   HeadTrackingWorker::Settings());
        listenerResponses = std::make_unique<ListenerResponseService>();
    }

    mainProcessor = std::make_unique<GracefulUpdatableMainProcessor> (
        *chainParameters,
        std::make_unique<MainProcessorFactory> (*chainParameters,
                                                speakerActivityManager.get(),
                                                headTrackingWorker.get()),
        listenerResponses.get());
    sharedApplicationState = AudioPluginAudioProcessorEditor::acquireSharedState();
    messageThreadLock.reset();
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // Held until the last member is gone: it is destroyed after all of them.
    messageThreadLock = std::make_unique<juce::MessageManagerLock>();
    sharedApplicationState.reset();
    masterReference.clear();
}

const juce::String AudioPluginAudioProcessor::getName() const
{
    return edition.getName();
}

IOLevelProviderInterface& AudioPluginAudioProcessor::getLevelProvider() noexcept
{
    return *levelMeterManager;
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A VST3 host on Linux prepares on a thread of its own while the plug-in's message thread runs the
    // rendering chain's rebuild and JUCE's timers (the chain's graph has one): hold that thread still.
    const juce::MessageManagerLock messageManagerLock;

    const auto numInputs = BusLayouts::getMainChannels (*this, true);
    const auto numOutputs = BusLayouts::getMainChannels (*this, false);
    const auto numRendered = juce::jmin (numOutputs, 2);
    const auto maximumBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    // Builds the chain for the current layout and bus (or keeps the running one) and ends the speakers' fades:
    // the next block is the steady render.
    const auto* inputBus = getBus (true, 0);
    mainProcessor->setInputBus (inputBus != nullptr ? inputBus->getCurrentLayout() : juce::AudioChannelSet());
    mainProcessor->prepare (sampleRate, maximumBlockSize);
    speakerActivityManager->settleFades();

    workBuffer.setSize (juce::jmax (numInputs, numRendered), maximumBlockSize, false, false, false);
    levelMeterManager->prepare (sampleRate, numInputs, numRendered);

    // The head's set of this moment is offered before the first block (which takes it at once: nothing has
    // played through the chain's early change since it was built or went silent).
    if (headTrackingWorker != nullptr)
        headTrackingWorker->synchronise (headSetTimeoutMs);
}

HeadOrientation AudioPluginAudioProcessor::getHeadOrientation (HeadTracker::Reading& trackerReading) const noexcept
{
    return headTracker != nullptr
        ? headTracker->getHeadOrientation (chainParameters->getHeadOrientation(), trackerReading)
        : HeadOrientation();
}

void AudioPluginAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);

    if (headTrackingWorker != nullptr)
        headTrackingWorker->setOnDemand (isNonRealtime);
}

void AudioPluginAudioProcessor::releaseResources()
{
    const juce::MessageManagerLock messageManagerLock;
    mainProcessor->release();
}

void AudioPluginAudioProcessor::reset()
{
    // The host stopped processing: the next block starts from silence, as after a preparation.
    mainProcessor->reset();
    speakerActivityManager->settleFades();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A block before the first preparation, or with more channels than prepared for, passes through
    // untouched rather than allocate on the audio thread.
    if (buffer.getNumChannels() > workBuffer.getNumChannels() || workBuffer.getNumChannels() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Offline, the block waits for the set of the head's orientation the host has just set (the same sets at the
    // same samples in every render); in real time the worker follows the head on its own.
    if (headTrackingWorker != nullptr && isNonRealtime())
        headTrackingWorker->synchronise (headSetTimeoutMs);

    // A host block longer than prepared for is rendered in pieces of the prepared size.
    const auto numSamples = buffer.getNumSamples();
    const auto maximumPiece = workBuffer.getNumSamples();

    for (int start = 0; start < numSamples; start += maximumPiece)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(),
                                        buffer.getNumChannels(),
                                        start,
                                        juce::jmin (maximumPiece, numSamples - start));
        renderBlock (piece);
    }
}

void AudioPluginAudioProcessor::renderBlock (juce::AudioBuffer<float>& host)
{
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numRendered = juce::jmin (numOutputs, 2);
    const auto numWork = juce::jmin (juce::jmax (numInputs, numRendered), workBuffer.getNumChannels());
    const auto numSamples = juce::jmin (host.getNumSamples(), workBuffer.getNumSamples());

    workBuffer.setNotClear();
    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), numWork, numSamples);
    work.clear();

    // Only real inputs reach the chain: with a mono input, the host's second buffer holds whatever the host
    // left there, so the chain's second channel stays silent. Non-finite samples count as silence.
    for (int i = 0; i < juce::jmin (host.getNumChannels(), numWork, numInputs); ++i)
        copyFiniteSamples (work.getWritePointer (i), host.getReadPointer (i), numSamples);

    for (int i = numInputs; i < juce::jmin (numRendered, host.getNumChannels()); ++i)
        host.clear (i, 0, host.getNumSamples());

    levelMeterManager->measureInput (work);
    mainProcessor->process (work);

    for (int i = 0; i < juce::jmin (numRendered, numWork); ++i)
        juce::FloatVectorOperations::clip (work.getWritePointer (i),
                                           work.getReadPointer (i),
                                           -outputLimit,
                                           outputLimit,
                                           numSamples);

    levelMeterManager->measureOutput (work);

    if (numRendered > 0 && numSamples > 0)
        for (int i = 0; i < juce::jmin (numRendered, numWork, host.getNumChannels()); ++i)
            host.copyFrom (i, 0, work, i, 0, numSamples);

    for (int i = numRendered; i < host.getNumChannels(); ++i)
        host.clear (i, 0, host.getNumSamples());
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input.size() < 1 || input.size() > edition.getMaximumInputChannels() || output.size() != 2)
        return false;

    // Any input up to the widest layout: a bus with every loudspeaker's channel type feeds each loudspeaker by type,
    // any other (a host's generic 8 or 16 channels, say) feeds loudspeaker i from channel i.
    // Live mis-handles mono buses on VST3 effects; only the channel counts are looked at.
    if (juce::PluginHostType().isAbletonLive() && (input.size() == 1 || output.size() == 1))
        return false;

    return true;
}

bool AudioPluginAudioProcessor::applyBusLayouts (const BusesLayout& layouts)
{
    const auto applied = juce::AudioProcessor::applyBusLayouts (layouts);

    if (applied)
        sendChangeMessage();

    return applied;
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this, *apvtsManager);
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return true;
}

bool AudioPluginAudioProcessor::acceptsMidi() const
{
    return false;
}

bool AudioPluginAudioProcessor::producesMidi() const
{
    return false;
}

bool AudioPluginAudioProcessor::isMidiEffect() const
{
    return false;
}

double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    // Every response rings for its whole length; at the host's rate once prepared.
    const auto sampleRate = juce::AudioProcessor::getSampleRate();
    const auto rate = sampleRate > 0.0 ? sampleRate : storedResponseRate;
    return getRenderedResponseLength (rate) / rate;
}

int AudioPluginAudioProcessor::getNumPrograms()
{
    return 1;
}

int AudioPluginAudioProcessor::getCurrentProgram()
{
    return 0;
}

void AudioPluginAudioProcessor::setCurrentProgram (int) {}

const juce::String AudioPluginAudioProcessor::getProgramName (int index)
{
    return index == 0 ? programName : "";
}

void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);
    state.setAttribute (versionAttribute, TARN_VERSION_STRING);

    if (edition.isFull())
        state.setAttribute (editionAttribute, edition.getName());

    std::unique_ptr<juce::XmlElement> config, activity;
    {
        // The configuration tree belongs to the message thread, where the editor changes it. Restores that the
        // message thread has not applied yet are part of the state already.
        const juce::MessageManagerLock messageManagerLock;
        config = pendingRestores->getEffectiveConfig (configState).createXml();
        activity = pendingRestores->getEffectiveActivity (*speakerActivityManager);
    }

    if (config != nullptr)
        state.setAttribute (configStateAttribute, PluginStateCodec::writeDocument (*config));

    if (auto parameters = apvtsManager->getValueTreeState().copyState().createXml())
        state.setAttribute (processorStateAttribute, PluginStateCodec::writeDocument (*parameters));

    if (activity != nullptr)
        state.setAttribute (speakerActivityAttribute, PluginStateCodec::writeDocument (*activity));

    if (listenerResponses != nullptr)
        state.setAttribute (ListenerSelection::elementName, PluginStateCodec::writeDocument (*makeListenerDocument()));

    copyXmlToBinary (state, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto state = PluginStateCodec::decodeBlob (data, sizeInBytes);

    if (state == nullptr)
        return;

    const auto version = state->getStringAttribute (versionAttribute);

    if (version.isNotEmpty() && version != TARN_VERSION_STRING)
        juce::Logger::outputDebugString (versionMismatchMessage);

    // The full edition's listener files: a state without them (an older one, the Lite edition's) means the
    // embedded responses without an EQ.
    if (listenerResponses != nullptr)
    {
        const auto listener =
            PluginStateCodec::parseDocument (state->getStringAttribute (ListenerSelection::elementName));
        listenerResponses->restore (listener != nullptr && listener->hasTagName (ListenerSelection::elementName)
                                        ? ListenerSelection::fromXml (*listener)
                                        : ListenerSelection());
    }

    PendingStateRestores::Restore restore{
        PluginStateCodec::parseDocument (state->getStringAttribute (configStateAttribute)),
        PluginStateCodec::parseDocument (state->getStringAttribute (speakerActivityAttribute))
    };

    // The host reads the parameters as soon as this returns, so they take their stored values now.
    if (auto parameters = PluginStateCodec::parseDocument (state->getStringAttribute (processorStateAttribute)))
    {
        auto& valueTreeState = apvtsManager->getValueTreeState();
        const auto& writer = state->getStringAttribute (editionAttribute) == Edition::full().getName()
            ? Edition::full()
            : Edition::lite();
        const auto merged =
            mergeParameters (translateLayoutChoice (juce::ValueTree::fromXml (*parameters), writer, edition),
                             valueTreeState);
        speakerLayoutConstrainer->choiceRestored();
        valueTreeState.replaceState (merged);

        // The value tree state compares the values it snaps to a parameter's steps, so a host's in-between
        // value (0.1 for an on/off switch) that means the same step would be left as it is: every parameter
        // takes exactly the stored value.
        for (const auto& child : merged)
            if (auto* parameter = valueTreeState.getParameter (child.getProperty ("id").toString()))
            {
                const auto stored = parameter->convertTo0to1 ((float) (double) child.getProperty ("value"));

                if (parameter->getValue() != stored)
                    parameter->setValueNotifyingHost (stored);
            }
    }

    // The configuration (which the editor's views show) and the speaker activity change on the message thread.
    if (restore.config == nullptr && restore.activity == nullptr)
        return;

    pendingRestores->push (std::move (restore));
    juce::WeakReference<AudioPluginAudioProcessor> processor (this);

    juce::MessageManager::callAsync (
        [processor]
        {
            if (auto* target = processor.get())
                target->applyPendingRestore();
        });
}

std::unique_ptr<juce::XmlElement> AudioPluginAudioProcessor::makeListenerDocument() const
{
    auto document = listenerResponses->getSelection().toXml();
    const auto status = listenerResponses->getStatus();
    auto* child = document->createNewChildElement (ListenerSelection::statusElementName);
    child->setAttribute (ListenerSelection::workingAttribute, status.isWorking ? 1 : 0);
    child->setAttribute (ListenerSelection::messageKindAttribute,
                         status.messageKind == ListenerResponseService::MessageKind::error      ? "error"
                             : status.messageKind == ListenerResponseService::MessageKind::note ? "note"
                                                                                                : "none");
    child->setAttribute (ListenerSelection::messageAttribute, status.message);
    child->setAttribute (ListenerSelection::sofaProblemAttribute, status.sofaProblem);
    child->setAttribute (ListenerSelection::eqProblemAttribute, status.eqProblem);
    return document;
}

void AudioPluginAudioProcessor::applyPendingRestore()
{
    pendingRestores->applyOldest (
        [this] (const PendingStateRestores::Restore& restore)
        {
            if (restore.config != nullptr)
            {
                configState.copyPropertiesFrom (juce::ValueTree::fromXml (*restore.config), nullptr);

                // The head tracker's settings are kept there too (a state without them: off).
                if (headTracker != nullptr)
                    headTracker->setSettings (HeadTracker::readSettings (configState));
            }

            if (restore.activity != nullptr)
                speakerActivityManager->restoreFromXml (*restore.activity);
        });
}

void AudioPluginAudioProcessor::restoreState (const juce::MemoryBlock& blob)
{
    setStateInformation (blob.getData(), (int) blob.getSize());

    while (! pendingRestores->isEmpty())
        applyPendingRestore();
}

} // namespace korvane
