/*
 * Checks the loaded plug-in against the host-side behaviours a plug-in validator exercises. These
 * include calls before preparation, repeated creation, every rate and block size, and editor churn
 * while audio runs. They also cover parameter writes from several threads, bus layout requests,
 * and state round trips between and within instances. processNoise is the shared check: feed noise
 * in, and any non-finite or out-of-range output counts as a failure. DecodedState unpacks a saved
 * host state into the plug-in's three XML documents so a test can edit them and re-encode a state
 * the plug-in will accept.
 */
#include "PluginLoader.h"
#include "support/MessageLoop.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane::test
{
namespace
{
/** Fills the block with noise, processes it, and says whether every output sample is finite and within +-2. */
bool processNoise (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::Random& random)
{
    // Noise in [-1, 1) on every channel, so the plug-in gets a full-scale signal to process.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);

    // Output is checked in place; one sample that is NaN, infinite or beyond +-2 fails the whole
    // block.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (channel, i)) || std::abs (block.getSample (channel, i)) > 2.0f)
                return false;

    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadUnprepared()
{
    juce::String error;
    auto instance = PluginLoader::load (PluginLoader::getDefaultBundle(), 48000.0, 512, error);
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; callers assert on the returned pointer themselves.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

TEST (ValidatorBehaviour, SurvivesCallsBeforeAndWithoutPreparation)
{
    auto plugin = loadUnprepared();
    ASSERT_NE (plugin, nullptr);

    // After loading, the test never calls prepareToPlay before this release and the first
    // processBlock.
    plugin->releaseResources(); // released before it was ever prepared
    juce::AudioBuffer<float> block (2, 64);
    juce::Random random (1);
    EXPECT_TRUE (processNoise (*plugin, block, random)) << "process before any preparation";

    plugin->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A block of 0 samples must be accepted; the next call then checks that audio still comes out
    // sound.
    plugin->processBlock (empty, midi); // a zero-sample block
    EXPECT_TRUE (processNoise (*plugin, block, random));
    plugin->releaseResources();
    // Releasing twice in a row must be tolerated too.
    plugin->releaseResources();
}

TEST (ValidatorBehaviour, InstantiatesAndDeletesManyTimes)
{
    juce::Random random (2);

    for (int i = 0; i < 12; ++i)
    {
        // Rates alternate 44100 and 96000 over 12 fresh instances, each destroyed at the end of
        // its iteration.
        PluginHarness harness (i % 2 == 0 ? 44100.0 : 96000.0, 256);
        juce::AudioBuffer<float> block (2, 256);
        EXPECT_TRUE (processNoise (harness.plugin(), block, random));

        // The editor is created on iterations 0, 3, 6 and 9; being declared after the harness, it
        // is deleted before the plug-in.
        if (i % 3 == 0)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (harness.plugin().createEditorIfNeeded());
            EXPECT_NE (editor, nullptr);
        }
    }
}

TEST (ValidatorBehaviour, ProcessesAtEveryRateAndBlockSize)
{
    PluginHarness harness;
    juce::Random random (3);

    for (auto sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (auto blockSize : { 1, 32, 333, 4096 })
        {
            harness.prepare (sampleRate, blockSize);
            juce::AudioBuffer<float> block (2, blockSize);

            // At least 4 blocks and roughly 4096 samples per setting: block size 1 runs 4096
            // blocks, 32 runs 128, 333 runs 12 (3996 samples), 4096 runs 4.
            for (int i = 0; i < juce::jmax (4, 4096 / blockSize); ++i)
                ASSERT_TRUE (processNoise (harness.plugin(), block, random)) << sampleRate << " Hz, " << blockSize;
        }
    }
}

TEST (ValidatorBehaviour, OpensAndClosesTheEditorWhileAudioRuns)
{
    PluginHarness harness (48000.0, 128);
    // Shared with the audio thread: running stops its loop, allSound is only ever cleared, so one
    // bad block anywhere fails the test.
    std::atomic<bool> running{ true };
    std::atomic<bool> allSound{ true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 128);
            juce::Random random (4);

            while (running)
                if (! processNoise (harness.plugin(), block, random))
                    allSound = false;
        });

    for (int i = 0; i < 10; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (harness.plugin().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // The message loop is pumped while the editor is open and again after it is deleted, while
        // the audio thread keeps processing.
        MessageLoop::runFor (20);
        editor.reset();
        MessageLoop::runFor (5);
    }

    // The audio thread is stopped and joined before allSound is read and before the harness goes
    // out of scope.
    running = false;
    audio.join();
    EXPECT_TRUE (allSound.load());
}

TEST (ValidatorBehaviour, TakesRandomParameterValuesFromSeveralThreads)
{
    PluginHarness harness (48000.0, 256);
    std::atomic<bool> running{ true };
    std::atomic<bool> allSound{ true };
    auto& parameters = harness.plugin().getParameters();

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::Random random (5);

            while (running)
            {
                // The audio thread also writes a random parameter before each block, so writes
                // come from four threads at once.
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

                if (! processNoise (harness.plugin(), block, random))
                    allSound = false;
            }
        });

    std::vector<std::thread> automation;

    for (int t = 0; t < 3; ++t)
    {
        automation.emplace_back (
            [&, t]
            {
                juce::Random random (10 + t);

                // Each automation thread, seeded 10, 11 or 12, makes 2000 writes to randomly
                // chosen parameters.
                for (int i = 0; i < 2000; ++i)
                    parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            });
    }

    for (auto& thread : automation)
        thread.join();

    // Automation has finished; the message loop runs while audio keeps going before the audio
    // thread is stopped.
    MessageLoop::runFor (300);
    running = false;
    audio.join();
    EXPECT_TRUE (allSound.load());

    // Whatever order the writes landed in, every normalised value must stay within 0 to 1.
    for (auto* parameter : parameters)
    {
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }
}

TEST (ValidatorBehaviour, BusLayoutsOfferedInAnyOrder)
{
    PluginHarness harness;
    juce::Random random (6);
    int inputs = 2;

    // (A request with no channels on a bus deactivates it, which VST3 leaves to the host.)
    for (int i = 0; i < 40; ++i)
    {
        const auto requestedInputs = 1 + random.nextInt (6);
        const auto requestedOutputs = 1 + random.nextInt (6);
        // Only 1 or 2 inputs with exactly 2 outputs are expected to be accepted. For example, 3 in
        // and 2 out must be refused and leave the previous input count in place.
        const auto supported = (requestedInputs == 1 || requestedInputs == 2) && requestedOutputs == 2;

        EXPECT_EQ (harness.setLayout (requestedInputs, requestedOutputs), supported)
            << requestedInputs << " in, " << requestedOutputs << " out";

        if (supported)
            inputs = requestedInputs;

        // inputs tracks the last accepted request, so a refused layout must not change the
        // plug-in's channel counts.
        EXPECT_EQ (harness.plugin().getTotalNumInputChannels(), inputs);
        EXPECT_EQ (harness.plugin().getTotalNumOutputChannels(), 2);
    }
}

TEST (ValidatorBehaviour, StateTravelsBetweenInstances)
{
    PluginHarness source, target;
    source.setParameterText ("Master Gain", "-7.5");
    source.setParameterText ("Tarn On", "Off");
    source.setParameterText ("Channel Config", "LFE2ch");
    // Gives the message loop time after the edits before the state is read.
    MessageLoop::runFor (50);

    juce::MemoryBlock state;
    source.plugin().getStateInformation (state);
    target.plugin().setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in restores on its own message thread; the host sees the values once it has.
    auto* gain = target.findParameter ("Master Gain");
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return gain->getCurrentValueAsText() == "-7.5 dB"; }, 3000));
    EXPECT_EQ (target.findParameter ("Tarn On")->getValue(), 0.0f);
    EXPECT_EQ (target.findParameter ("Channel Config")->getCurrentValueAsText(), "LFE2ch");

    juce::MemoryBlock again;
    target.plugin().getStateInformation (again);
    // MemoryBlock equality is byte for byte, so the restored instance must serialise exactly what
    // it was given.
    EXPECT_EQ (again, state) << "the restored instance saves the same state";
}

/** The plug-in's parameters as the host reads them. */
std::vector<float> readParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** A host's saved state (JUCE's VST3 hosting wraps the plug-in's component state, base64, in its own XML)
    taken apart down to the plug-in's blob: its outer element and the three nested documents, parsed.
*/
struct DecodedState
{
    // If the host XML or its IComponent child is missing, component stays empty, outer stays null
    // and documents stays empty.
    explicit DecodedState (const juce::MemoryBlock& hostState)
        : host (juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
            return;

        // The IComponent element's text is the base64 of the plug-in's component state.
        component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
        outer = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());

        // One entry per name, in the order of names, even when an attribute fails to parse; such
        // entries are null, so callers check each one.
        if (outer != nullptr)
            for (const auto* name : names)
                documents.push_back (juce::parseXML (outer->getStringAttribute (name)));
    }

    /** The host's state with the plug-in's blob rebuilt from the (edited) documents. */
    juce::MemoryBlock encode() const
    {
        // Requires outer and every document to be non-null. The copy leaves the decoded documents
        // untouched, so the same object can encode again.
        auto edited = std::make_unique<juce::XmlElement> (*outer);

        for (size_t i = 0; i < documents.size(); ++i)
        {
            juce::MemoryOutputStream text;
            documents[i]->writeTo (text, {});
            edited->setAttribute (names[i], text.toString());
        }

        // The plug-in's blob comes first in the component state; JUCE's wrapper appends its own data.
        const auto oldLength =
            8 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4)) + 1;
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*edited, blob);
        blob.append (juce::addBytesToPointer (component.getData(), oldLength), component.getSize() - oldLength);

        // The host's wrapper is copied and only the IComponent text is replaced, so any other host
        // data stays as saved.
        juce::XmlElement wrapper (*host);
        wrapper.getChildByName ("IComponent")->deleteAllTextElements();
        wrapper.getChildByName ("IComponent")->addTextElement (blob.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (wrapper, result);
        return result;
    }

    // Indexes into documents: 0 is ConfigState, 1 ProcessorState, 2 SpeakerActivity.
    static constexpr const char* names[] = { "ConfigState", "ProcessorState", "SpeakerActivity" };

    std::unique_ptr<juce::XmlElement> host;
    juce::MemoryBlock component;
    std::unique_ptr<juce::XmlElement> outer;
    std::vector<std::unique_ptr<juce::XmlElement>> documents;
};

// What pluginval's state restoration test and hosts that copy an instance do: restore, then read and save at
// once, without giving the plug-in's message thread any time.
TEST (ValidatorBehaviour, ARestoredStateIsReadAndSavedAtOnce)
{
    PluginHarness harness;
    auto& plugin = harness.plugin();

    // A state with every setting away from its default, the editor's skin and a soloed speaker included.
    juce::MemoryBlock defaults;
    plugin.getStateInformation (defaults);
    DecodedState edited (defaults);
    ASSERT_NE (edited.outer, nullptr);
    ASSERT_EQ (edited.documents.size(), 3u);
    // Edits reach all three documents: ConfigState, the second speaker of SPEAKER-LAYOUT in
    // SpeakerActivity, and every parameter in ProcessorState.
    edited.documents[0]->setAttribute ("isDark", 1);
    edited.documents[2]->getChildByName ("SPEAKER-LAYOUT")->getChildElement (1)->setAttribute ("ACTIVE", 0);

    for (auto* param : edited.documents[1]->getChildIterator())
    {
        const auto id = param->getStringAttribute ("id");
        // Tarn On becomes 0, Master Gain -13.5 and every other parameter 2.0.
        param->setAttribute ("value", id == "Tarn On" ? 0.0 : (id == "Master Gain" ? -13.5 : 2.0));
    }

    const auto stored = edited.encode();

    for (int round = 0; round < 20; ++round)
    {
        // Change every parameter, then restore and read at once.
        for (auto* parameter : plugin.getParameters())
            parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);

        plugin.setStateInformation (stored.getData(), (int) stored.getSize());
        const auto values = readParameters (plugin);
        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);

        // Indices 0, 1 and 2 are taken to be Tarn On, Master Gain and Channel Config in the
        // plug-in's parameter order.
        EXPECT_FLOAT_EQ (values[0], 0.0f) << "Tarn On, round " << round;
        EXPECT_EQ (plugin.getParameters()[1]->getText (values[1], 100), "-13.5 dB") << "round " << round;
        EXPECT_FLOAT_EQ (values[2], 1.0f) << "Channel Config (LFE2ch), round " << round;

        DecodedState reread (saved);
        ASSERT_EQ (reread.documents.size(), 3u);

        for (size_t i = 0; i < 3; ++i)
            ASSERT_NE (reread.documents[i], nullptr) << DecodedState::names[i];

        // ConfigState and SpeakerActivity must come back equivalent; passing false to
        // isEquivalentTo means attribute order also counts.
        for (const size_t i : { size_t (0), size_t (2) })
            EXPECT_TRUE (reread.documents[i]->isEquivalentTo (edited.documents[i].get(), false))
                << DecodedState::names[i] << " saved at once, round " << round << ":\n"
                << reread.documents[i]->toString().toStdString();

        // ProcessorState is compared per parameter id within 1e-4, since values pass back through
        // the plug-in before being saved.
        for (auto* param : edited.documents[1]->getChildIterator())
        {
            const auto id = param->getStringAttribute ("id");
            const auto* savedParam = reread.documents[1]->getChildByAttribute ("id", id);
            ASSERT_NE (savedParam, nullptr) << id;
            EXPECT_NEAR (savedParam->getDoubleAttribute ("value"), param->getDoubleAttribute ("value"), 1.0e-4)
                << id << " saved at once, round " << round;
        }

        // And back to the defaults, the same way.
        plugin.setStateInformation (defaults.getData(), (int) defaults.getSize());
        // Read straight after restoring the defaults, with no message-loop time in between.
        EXPECT_EQ (readParameters (plugin)[1], 0.8f) << "0 dB, round " << round;
        juce::MemoryBlock savedDefaults;
        plugin.getStateInformation (savedDefaults);
        DecodedState rereadDefaults (savedDefaults), original (defaults);
        ASSERT_EQ (rereadDefaults.documents.size(), 3u);

        for (const size_t i : { size_t (0), size_t (2) })
            EXPECT_TRUE (rereadDefaults.documents[i]->isEquivalentTo (original.documents[i].get(), false))
                << DecodedState::names[i] << " round " << round;
    }
}

TEST (ValidatorBehaviour, ReportsTheRoomsTailAfterPreparing)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        PluginHarness harness (sampleRate, 512);
        // At 48000 Hz this is round(32768 * 48000 / 192000) = 8192 samples, 0.1707 s, allowing 1.5
        // samples of error.
        const auto expected = std::round (32768.0 * sampleRate / 192000.0) / sampleRate;
        EXPECT_NEAR (harness.plugin().getTailLengthSeconds(), expected, 1.5 / sampleRate) << sampleRate;
    }
}

} // namespace
} // namespace korvane::test
