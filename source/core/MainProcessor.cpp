/*
 * Builds one rendering chain and renders it block by block. process cuts the host block into
 * pieces no longer than the chain was built for. processPiece silences channels that feed no
 * loudspeaker, applies the master gain and each loudspeaker's fade, and keeps the dry pair. It
 * then gathers per-loudspeaker feed pointers, renders them to the ears and adds the head-tracked
 * early change. Last it mixes with the dry pair. The incoming engine's fields carry its warm-up
 * and crossfade across pieces until renderIncomingEngine swaps it in.
 */
#include "MainProcessor.h"

#include "ChainParameters.h"
#include "HeadTrackingWorker.h"
#include "rendering/LayoutChannelSets.h"
#include "services/SpeakerActivityManager.h"

#include <algorithm>

namespace korvane
{

// The initialisers rely on declaration order: binaural comes before feeds, which is sized by its
// loudspeaker count. dry comes before headTracking and the two output buffers, which use its
// length. dry holds at least one sample, so process's loop always advances.
MainProcessor::MainProcessor (const ChainSettings& settingsIn,
                              const ChainParameters& parametersIn,
                              SpeakerActivityManager* activityManager,
                              HeadTrackingWorker* headTrackingWorker)
    : settings (settingsIn)
    , parameters (parametersIn)
    , speakerActivityManager (activityManager)
    , binaural (std::make_unique<BinauralProcessor> (settings.layoutId,
                                                     settings.sampleRate,
                                                     settings.maximumBlockSize,
                                                     settings.responses))
    , dry (2, juce::jmax (1, settings.maximumBlockSize))
    , speakerChannels (getSpeakerChannels (settings.layoutId, settings.inputBus))
    , dryChannels (getDryChannels (settings.layoutId, settings.inputBus))
    , isFeed ((size_t) juce::jmax (2, settings.inputBus.size()), false)
    , feeds ((size_t) binaural->getNumSpeakers(), nullptr)
    , headTracking (headTrackingWorker != nullptr ? headTrackingWorker->attach (settings.layoutId,
                                                                                settings.sampleRate,
                                                                                settings.responses,
                                                                                dry.getNumSamples())
                                                  : HeadTrackingWorker::Attachment())
    , earlyOutput (headTracking.convolver != nullptr ? 2 : 0,
                   headTracking.convolver != nullptr ? dry.getNumSamples() : 0)
    , incomingOutput (headTracking.engines != nullptr ? 2 : 0,
                      headTracking.engines != nullptr ? dry.getNumSamples() : 0)
{
    // Channels of -1 or beyond the bus are skipped, so isFeed marks only real bus channels.
    for (const auto channel : speakerChannels)
        if (channel >= 0 && channel < (int) isFeed.size())
            isFeed[(size_t) channel] = true;

    gain.prepare (settings.sampleRate);
    crossfade.prepare (settings.sampleRate);
    // Gain and crossfade start at the parameters' state without a ramp.
    reset();
}

MainProcessor::~MainProcessor() = default;

void MainProcessor::reset() noexcept
{
    gain.setCurrentAndTargetGain (GainProcessor::gainForDecibels (parameters.getMasterGainDb()));
    crossfade.jumpTo (parameters.isTarnOn());
    binaural->reset();

    if (headTracking.convolver != nullptr)
        headTracking.convolver->reset();

    // Both engines forget the signal: the incoming one's history is as whole as the running one's.
    if (incoming != nullptr)
    {
        incoming->reset();
        // Counting it as fully warmed makes the next piece start the crossfade at once.
        incomingWarmed = incoming->getResponseLength();
    }
}

void MainProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // A block longer than the chain was built for is rendered in pieces of that size.
    const auto maximum = dry.getNumSamples();

    // With a maximum of 512, a host block of 1200 is rendered as 512, 512 and 176 samples.
    for (int start = 0; start < buffer.getNumSamples(); start += maximum)
        processPiece (buffer, start, juce::jmin (maximum, buffer.getNumSamples() - start));
}

void MainProcessor::processPiece (juce::AudioBuffer<float>& whole, int start, int numSamples) noexcept
{
    // With fewer than two channels there are no ears to write, so the piece is left as it is.
    if (whole.getNumChannels() < 2 || numSamples <= 0)
        return;

    // The view points into the host buffer's memory at the offset, so nothing is copied or
    // allocated.
    juce::AudioBuffer<float> buffer (whole.getArrayOfWritePointers(), whole.getNumChannels(), start, numSamples);
    const auto numChannels = buffer.getNumChannels();
    const auto numSpeakers = binaural->getNumSpeakers();

    for (int channel = 0; channel < numChannels; ++channel)
        if (channel >= (int) isFeed.size() || ! isFeed[(size_t) channel])
            buffer.clear (channel, 0, numSamples);

    // The feeds' channels are the first ones for every layout but those a bus carries out of order, so the gain
    // is applied to every channel that can carry one.
    gain.setTargetGain (GainProcessor::gainForDecibels (parameters.getMasterGainDb()));
    gain.process (buffer, juce::jmin (numChannels, (int) isFeed.size()), numSamples);

    if (speakerActivityManager != nullptr)
    {
        // Every speaker's fade advances, also that of a speaker the host's bus has no channel for.
        const auto activities = speakerActivityManager->getSpeakerActivities (settings.layoutId);

        for (size_t i = 0; i < activities.size(); ++i)
        {
            // Every activity's ramp is taken, so fades keep time even for loudspeakers without a
            // channel.
            const auto ramp = speakerActivityManager->nextGainRamp (activities[i], settings.sampleRate, numSamples);
            const auto channel = i < speakerChannels.size() ? speakerChannels[i] : -1;

            if (channel >= 0 && channel < numChannels)
                buffer.applyGainRamp (channel, 0, numSamples, ramp.startGain, ramp.endGain);
        }
    }

    // The dry pair is copied after gain and fades but before the render overwrites channels 0 and
    // 1.
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto channel = dryChannels[(size_t) ear];

        if (channel >= 0 && channel < numChannels)
            dry.copyFrom (ear, 0, buffer, channel, 0, numSamples);
        else
            dry.clear (ear, 0, numSamples);
    }

    for (int i = 0; i < numSpeakers; ++i)
    {
        const auto channel = speakerChannels[(size_t) i];
        // A null pointer marks a loudspeaker that the bus does not carry.
        feeds[(size_t) i] = channel >= 0 && channel < numChannels ? buffer.getReadPointer (channel) : nullptr;
    }

    auto* const convolver = headTracking.convolver.get();
    bool turned = false;

    // An engine is taken only when none is on its way in. The convolver's set count at that moment
    // shows later whether the head has moved since.
    if (headTracking.engines != nullptr && incoming == nullptr)
        if ((incoming = headTracking.engines->take (incomingBase)) != nullptr)
        {
            incomingWarmed = 0;
            incomingFaded = 0;
            setsWhenTaken = convolver->getNumSetsTaken();
        }

    // The crossfade starts only once the engine has run for a whole response length.
    const bool swapping = incoming != nullptr && incomingWarmed >= incoming->getResponseLength();

    if (convolver != nullptr)
    {
        // The convolver's sets are held during the crossfade so that both renders stay the same
        // sound.
        convolver->holdSets (swapping);
        earlyOutput.clear (0, numSamples);
        turned = convolver->process (feeds.data(),
                                     earlyOutput.getWritePointer (0),
                                     earlyOutput.getWritePointer (1),
                                     numSamples);
    }

    // The incoming engine reads the feeds before the running one writes the ears over channels 0 and 1.
    if (incoming != nullptr)
    {
        // The set-count check applies only during warm-up; once swapping, the held sets keep the
        // count in step.
        if (! swapping && convolver->getNumSetsTaken() != setsWhenTaken)
        {
            // The head moved on while it warmed up: it renders an orientation that has gone.
            headTracking.engines->giveBack();
            incoming = nullptr;
        }
        else
        {
            incoming->process (feeds.data(),
                               incomingOutput.getWritePointer (0),
                               incomingOutput.getWritePointer (1),
                               numSamples);
        }
    }

    binaural->process (feeds.data(), buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    // The early change is added only when the convolver reports the head turned.
    if (turned)
        for (int ear = 0; ear < 2; ++ear)
            buffer.addFrom (ear, 0, earlyOutput, ear, 0, numSamples);

    if (incoming != nullptr)
        renderIncomingEngine (buffer, numSamples, swapping);

    // The on/off crossfade runs last, mixing the finished render with the dry pair.
    crossfade.setOn (parameters.isTarnOn());
    crossfade.process (dry.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), 2, numSamples);
}

void MainProcessor::renderIncomingEngine (juce::AudioBuffer<float>& buffer, int numSamples, bool swapping) noexcept
{
    // During warm-up the engine's output is discarded; only its run time is counted.
    if (! swapping)
    {
        incomingWarmed += numSamples;
        return;
    }

    // The running engine with the convolver's change and the incoming one render the same sound: a linear crossfade
    // from one to the other, then the swap.
    auto* const convolver = headTracking.convolver.get();
    const auto length = convolver->getCrossfadeSamples();

    for (int ear = 0; ear < 2; ++ear)
    {
        auto* out = buffer.getWritePointer (ear);
        const auto* next = incomingOutput.getReadPointer (ear);

        for (int i = 0; i < numSamples; ++i)
        {
            // The gain resumes from incomingFaded across pieces. With a length of 1024 it is
            // 1/1024 at the first sample and reaches 1 at the 1024th; after that it is clamped to
            // 1.
            const auto gain = std::min (1.0f, (float) (incomingFaded + i + 1) / (float) length);
            // This equals (1 - gain) times the running output plus gain times the incoming output.
            out[i] += gain * (next[i] - out[i]);
        }
    }

    incomingFaded += numSamples;

    if (incomingFaded >= length)
    {
        // The exchange swaps the incoming engine with the running one. The convolver is rebased to
        // the incoming engine's base and released, and the slot is cleared for the next engine.
        headTracking.engines->swap (binaural);
        convolver->rebase (incomingBase);
        convolver->holdSets (false);
        incoming = nullptr;
    }
}

} // namespace korvane
