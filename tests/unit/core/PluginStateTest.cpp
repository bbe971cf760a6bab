/*
 * Checks how the processor saves and restores its state: the blob format, and restoring into fresh
 * or existing instances. It also checks the ordering of deferred restores, partial and foreign
 * blobs, damaged input, and blobs exchanged between editions. Blobs come either from
 * getStateInformation (saveState) or are hand-built with makeBlob, outerElement and
 * parametersDocument. The fixture's restore() applies a blob and pumps the message loop, because
 * some parts are applied only on the message thread. Settings snapshots the config property, three
 * parameters and two speakers' activity, so a single comparison covers everything a test changes.
 */
#include "core/PluginProcessor.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ParameterIds.h"
#include "services/SpeakerActivityManager.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace korvane
{
namespace
{
// The exact text the processor writes on a version mismatch; the test expects it followed by one
// more newline from the log call.
constexpr const char* versionMessage = "Plugin versions are diffrent between program and stored setting.\n";

/** Collects what is written to the debug log (stderr on Linux) while it lives. */
class DebugLogCapture
{
public:
    // captured is declared before previous, so the stream exists by the time its buffer is swapped
    // into std::cerr here; the destructor puts the old buffer back before captured is destroyed.
    DebugLogCapture()
        : previous (std::cerr.rdbuf (captured.rdbuf()))
    {
    }
    ~DebugLogCapture() { std::cerr.rdbuf (previous); }

    std::string text() const { return captured.str(); }

private:
    std::stringstream captured;
    std::streambuf* previous;
};

// Returns the blob exactly as a host would receive it from getStateInformation.
juce::MemoryBlock saveState (AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A blob in JUCE's binary XML container around the given outer element text. */
juce::MemoryBlock makeBlob (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    const auto utf8 = xmlText.toStdString();
    // JUCE's MemoryOutputStream writes ints little-endian, so this leading marker and the length
    // match what the format test reads back with littleEndianInt.
    out.writeInt (0x21324356);
    // The length counts the UTF-8 bytes of the text only; the trailing zero byte written below is
    // not included.
    out.writeInt ((int) utf8.size());
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return blob;
}

juce::String document (const juce::XmlElement& element)
{
    juce::MemoryOutputStream stream;
    element.writeTo (stream, {});
    return stream.toString();
}

/** The outer element's text with the given attributes, each value escaped. */
juce::String outerElement (std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    juce::XmlElement element ("PluginState");

    for (const auto& [name, value] : attributes)
        element.setAttribute (name, value);

    // The outer element is written on a single line without an XML declaration, which matches the
    // outer text a saved blob carries.
    return element.toString (juce::XmlElement::TextFormat().singleLine());
}

juce::String parametersDocument (float gainDb, const char* layout, bool tarnOn)
{
    juce::XmlElement parameters ("Parameters");
    const std::pair<const char*, double> values[] = {
        { "Tarn On", tarnOn ? 1.0 : 0.0 },
        { "Master Gain", gainDb },
        { "Channel Config", juce::String (layout) == "Stereo" ? 0.0 : (juce::String (layout) == "LFE" ? 1.0 : 2.0) },
    };

    for (const auto& [id, value] : values)
    {
        auto* param = parameters.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    return document (parameters);
}

class PluginState : public ::testing::Test
{
protected:
    /** Applies a blob the way a host does and waits until the deferred restore ran. */
    void restore (AudioPluginAudioProcessor& target, const juce::MemoryBlock& blob)
    {
        // The parameters take effect inside this call, while the rest is queued for the message
        // thread.
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        bool ran = false;
        // This marker is posted after the queued restore, so once it has run, the restore queued
        // before it has run too, provided the message queue runs callbacks in the order they were
        // posted.
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        ASSERT_TRUE (test::MessageLoop::runUntil ([&ran] { return ran; }));
    }

    struct Settings
    {
        // Kept as a var, so a missing property (void) compares unequal to false.
        juce::var isDark;
        bool tarnOn;
        float gainDb;
        juce::String layout;
        bool l30, r30;

        friend void PrintTo (const Settings& s, std::ostream* os)
        {
            *os << "isDark " << s.isDark.toString() << " tarnOn " << s.tarnOn << " gain " << s.gainDb << " layout "
                << s.layout << " L30 " << s.l30 << " R30 " << s.r30;
        }

        bool operator== (const Settings& other) const
        {
            // Gain is compared with a 1e-4 dB tolerance, because the value passes through a
            // normalised parameter; every other field must match exactly.
            return isDark == other.isDark && tarnOn == other.tarnOn && std::abs (gainDb - other.gainDb) < 1e-4f
                && layout == other.layout && l30 == other.l30 && r30 == other.r30;
        }
    };

    // Speakers 1 and 2 of layout 0 are sampled; after changeEverything solos speaker 2, they read
    // as l30 false and r30 true.
    static Settings settingsOf (AudioPluginAudioProcessor& processor)
    {
        auto& parameters = processor.getApvtsManager();
        auto& activity = processor.getSpeakerActivityManager();
        return { processor.getConfigState().getProperty ("isDark"),
                 parameters.getParameterValueAsBool (ParameterIds::tarnOn),
                 parameters.getParameterValue (ParameterIds::masterGain),
                 parameters.getParameterText (ParameterIds::channelConfig),
                 activity.isSpeakerActive (0, 1),
                 activity.isSpeakerActive (0, 2) };
    }

    // Each change moves one field of Settings away from its default, so a restore that drops any
    // part of the state fails the comparison.
    static void changeEverything (AudioPluginAudioProcessor& processor)
    {
        processor.getConfigState().setProperty ("isDark", true, nullptr);
        auto& parameters = processor.getApvtsManager();
        parameters.setBoolParameterValue (ParameterIds::tarnOn, false);
        parameters.setParameterValue (ParameterIds::masterGain, -6.5f);
        parameters.setChoiceByName (ParameterIds::channelConfig, "LFE2ch");
        processor.getSpeakerActivityManager().soloSpeaker (0, 2);
    }

    AudioPluginAudioProcessor processor;
};

TEST_F (PluginState, BlobIsJuceBinaryXmlAroundPluginState)
{
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const std::uint8_t*> (blob.getData());
    // Eight header bytes plus the trailing zero make 9, so a larger blob holds at least one byte
    // of text.
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Four marker bytes, four length bytes, the text and one zero byte: a 300-byte text gives a
    // 309-byte blob.
    EXPECT_EQ (blob.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[8 + length], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PluginState ")) << text;
    // The nested documents do contain CRLF line breaks, so inside the outer attribute values those
    // breaks must appear only in escaped form.
    EXPECT_FALSE (text.containsChar ('\n')) << "the outer element is written on one line";

    const auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    const char* attributes[] = { "Korvane_Tarn_Lite_Version", "ConfigState", "ProcessorState", "SpeakerActivity" };
    // Exactly four attributes are allowed, and the loop below checks them in the order they are
    // written.
    ASSERT_EQ (element->getNumAttributes(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (element->getAttributeName (i), attributes[i]);

    EXPECT_EQ (element->getStringAttribute ("Korvane_Tarn_Lite_Version"), "3.3.2");

    // Each nested document is a whole XML text in JUCE's default format.
    for (int i = 1; i < 4; ++i)
    {
        const auto nested = element->getStringAttribute (attributes[i]);
        EXPECT_TRUE (nested.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << attributes[i];
        EXPECT_NE (juce::parseXML (nested), nullptr) << attributes[i];
    }

    // These substrings pin the default values: isDark is written as 0 and Master Gain as 0.0.
    EXPECT_TRUE (element->getStringAttribute ("ConfigState").contains ("<ConfigState isDark=\"0\"/>"));
    EXPECT_TRUE (element->getStringAttribute ("ProcessorState").contains ("<PARAM id=\"Master Gain\" value=\"0.0\"/>"));
    EXPECT_TRUE (element->getStringAttribute ("SpeakerActivity").contains ("<SPEAKER-ACTIVITY>"));
}

TEST_F (PluginState, EverySettingReturnsInASecondInstance)
{
    changeEverything (processor);
    const auto expected = settingsOf (processor);

    AudioPluginAudioProcessor second;
    restore (second, saveState (processor));
    // A separate instance proves the blob carries all the state and that nothing is shared through
    // the first processor.
    EXPECT_EQ (settingsOf (second), expected);
    EXPECT_TRUE ((bool) second.getConfigState().getProperty ("isDark"));
}

TEST_F (PluginState, RestoreIsDeferredAndAppliedInOrder)
{
    const auto defaults = saveState (processor);
    changeEverything (processor);
    const auto changed = saveState (processor);

    AudioPluginAudioProcessor second;
    // Only the deferred parts can be checked here, since the parameters are applied at once.
    second.setStateInformation (changed.getData(), (int) changed.getSize());
    EXPECT_FALSE ((bool) second.getConfigState().getProperty ("isDark"))
        << "nothing changes before the message thread runs";

    // The second state is applied after the first, each as a whole.
    second.setStateInformation (defaults.getData(), (int) defaults.getSize());
    // The queue now holds defaults and then changed; the end result equals changed, so both ran
    // whole and in the order they were posted.
    restore (second, changed);
    EXPECT_EQ (settingsOf (second), settingsOf (processor));
}

TEST_F (PluginState, ParametersTakeEffectAtOnceAndAStateSavedBeforeTheRestIsAppliedHoldsItAll)
{
    changeEverything (processor);
    const auto expected = settingsOf (processor);
    const auto changed = saveState (processor);

    AudioPluginAudioProcessor second;
    // No message loop runs between this call and the checks below, so they see the split between
    // the immediate part and the deferred part.
    second.setStateInformation (changed.getData(), (int) changed.getSize());

    // The host reads the parameters at once...
    EXPECT_FALSE (second.getApvtsManager().getParameterValueAsBool (ParameterIds::tarnOn));
    EXPECT_FLOAT_EQ (second.getApvtsManager().getParameterValue (ParameterIds::masterGain), -6.5f);
    EXPECT_EQ (second.getApvtsManager().getParameterText (ParameterIds::channelConfig), "LFE2ch");

    // ...while the views' configuration and the speaker activity wait for the message thread...
    EXPECT_FALSE ((bool) second.getConfigState().getProperty ("isDark"));
    EXPECT_TRUE (second.getSpeakerActivityManager().isSpeakerActive (0, 1));

    // ...and a state saved meanwhile (a host duplicating the track) already holds everything restored.
    const auto savedAtOnce = saveState (second);
    AudioPluginAudioProcessor third;
    restore (third, savedAtOnce);
    EXPECT_EQ (settingsOf (third), expected);

    // Restores that follow one another are saved as they will be applied: in order, each as a whole.
    AudioPluginAudioProcessor fourth, fifth;
    const auto defaults = saveState (fourth);
    const auto defaultSettings = settingsOf (fourth);
    // Two restores are queued without pumping; saving now must reflect the last one, defaults,
    // taken as a whole and not merged with changed.
    fourth.setStateInformation (changed.getData(), (int) changed.getSize());
    fourth.setStateInformation (defaults.getData(), (int) defaults.getSize());
    restore (fifth, saveState (fourth));
    EXPECT_EQ (settingsOf (fifth), defaultSettings);
}

TEST_F (PluginState, RestoreAfterTheProcessorIsGoneDoesNothing)
{
    changeEverything (processor);
    const auto blob = saveState (processor);

    auto doomed = std::make_unique<AudioPluginAudioProcessor>();
    doomed->setStateInformation (blob.getData(), (int) blob.getSize());
    // The processor is destroyed while its restore job is still queued; the test passes if pumping
    // the loop afterwards does not crash.
    doomed.reset();
    test::MessageLoop::runFor (20); // the pending job finds no processor
}

TEST_F (PluginState, BlobWithOnlyParametersLeavesTheRestAlone)
{
    processor.getConfigState().setProperty ("isDark", true, nullptr);
    processor.getSpeakerActivityManager().soloSpeaker (0, 1);

    // The blob carries only ProcessorState, so isDark and the solo on speaker 1 set just above
    // must survive while the parameters change.
    restore (processor, makeBlob (outerElement ({ { "ProcessorState", parametersDocument (-12.0f, "LFE", false) } })));

    const auto settings = settingsOf (processor);
    EXPECT_FALSE (settings.tarnOn);
    EXPECT_FLOAT_EQ (settings.gainDb, -12.0f);
    EXPECT_EQ (settings.layout, "LFE");
    EXPECT_TRUE ((bool) settings.isDark);
    EXPECT_TRUE (settings.l30);
    EXPECT_FALSE (settings.r30);
}

TEST_F (PluginState, ConfigStateWithoutIsDarkRemovesIt)
{
    processor.getConfigState().setProperty ("isDark", true, nullptr);
    // An empty ConfigState element replaces the whole config tree instead of merging into it, so
    // isDark disappears.
    restore (processor, makeBlob (outerElement ({ { "ConfigState", document (juce::XmlElement ("ConfigState")) } })));
    EXPECT_FALSE (processor.getConfigState().hasProperty ("isDark"));
}

TEST_F (PluginState, AnotherVersionIsRestoredWithOneLogLine)
{
    const auto parameters = parametersDocument (3.0f, "Stereo", true);

    {
        DebugLogCapture log;
        restore (
            processor,
            makeBlob (outerElement ({ { "Korvane_Tarn_Lite_Version", "3.1.0" }, { "ProcessorState", parameters } })));
        // A version that differs from the running one still restores the parameters (checked
        // below) and produces exactly one log line.
        EXPECT_EQ (log.text(), std::string (versionMessage) + "\n");
    }

    EXPECT_FLOAT_EQ (processor.getApvtsManager().getParameterValue (ParameterIds::masterGain), 3.0f);

    // Neither an empty version attribute nor the matching version produces any log output.
    for (const auto* version : { "", "3.3.2" })
    {
        DebugLogCapture log;
        restore (
            processor,
            makeBlob (outerElement ({ { "Korvane_Tarn_Lite_Version", version }, { "ProcessorState", parameters } })));
        EXPECT_EQ (log.text(), "") << "version '" << version << "'";
    }
}

TEST_F (PluginState, DamagedOrHostileBlobsChangeNothing)
{
    // Every setting is moved away from its default first, so a bad blob that reset anything to a
    // default would be caught.
    changeEverything (processor);
    const auto before = settingsOf (processor);
    const auto valid = saveState (processor);

    juce::String deep;

    // A hundred thousand unclosed elements make nesting deep enough to trouble a recursive parser.
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    // Each entity level multiplies by ten: a is 10 characters, b is 100 and c is 1000, and c is
    // used as a parameter value.
    const juce::String entities =
        "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<Parameters><PARAM id=\"Master Gain\" value=\"&c;\"/></Parameters>";

    // A fixed seed keeps the 4096 noise bytes the same on every run.
    juce::Random random (5);
    juce::MemoryBlock noise (4096);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    juce::MemoryBlock wrongMagic (valid);
    // Byte 0 is the lowest byte of the little-endian marker, so the marker no longer matches.
    wrongMagic[0] = 0;
    juce::MemoryBlock negativeLength (valid);
    // Byte 7 is the highest byte of the little-endian length that starts at byte 4; setting it to
    // 0x80 makes the signed length negative.
    negativeLength[7] = (char) 0x80;

    // Each blob is damaged in a different way: a missing or wrong header, a bad length, text that
    // is not XML, oversized or entity-laden documents, non-finite values, unknown ids or broken
    // attributes. In the non-finite case, both 0.0 values (gain and channel choice) become nan and
    // Tarn On's 1.0 becomes inf.
    const std::pair<const char*, juce::MemoryBlock> blobs[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "noise", noise },
        { "truncated", truncated },
        { "wrong magic", wrongMagic },
        { "negative length", negativeLength },
        { "zero length", makeBlob ("") },
        { "not XML", makeBlob ("PluginState") },
        { "deeply nested", makeBlob (deep) },
        { "entity expansion", makeBlob (outerElement ({ { "ProcessorState", entities } })) },
        { "nested doctype",
          makeBlob ("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><PluginState ConfigState=\"&e;\"/>") },
        { "deep nested document", makeBlob (outerElement ({ { "ConfigState", deep } })) },
        { "non-finite values",
          makeBlob (outerElement ({ { "ProcessorState",
                                      parametersDocument (0.0f, "Stereo", true)
                                          .replace ("value=\"0.0\"", "value=\"nan\"")
                                          .replace ("value=\"1.0\"", "value=\"inf\"") } })) },
        { "unknown parameters",
          makeBlob (outerElement ({ { "ProcessorState", "<Other><PARAM id=\"Volume\" value=\"3\"/></Other>" } })) },
        { "garbage attributes",
          makeBlob (outerElement ({ { "ConfigState", "<ConfigState" },
                                    { "ProcessorState", "not xml" },
                                    { "SpeakerActivity", "<SPEAKER-ACTIVITY><" } })) },
    };

    for (const auto& [what, blob] : blobs)
    {
        // The blobs are applied one after another to the same processor, so each is checked
        // against the original settings and not against the previous blob.
        restore (processor, blob);
        EXPECT_EQ (settingsOf (processor), before) << what;
    }
}

TEST_F (PluginState, A22Point2StateReturnsWithItsSoloInTheFullEdition)
{
    const auto layout = getSpeakerLayoutByName ("22.2ch");
    const auto onA22Point2Track = [&layout] (AudioPluginAudioProcessor& target)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (getLayoutChannelSet (layout.id));
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        // Both instances run on a 22.2 input bus, and the full edition has to accept that layout.
        ASSERT_TRUE (target.setBusesLayout (buses));
    };

    AudioPluginAudioProcessor full (Edition::full());
    onA22Point2Track (full);
    full.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, "22.2ch");
    full.getApvtsManager().setParameterValue (ParameterIds::masterGain, -3.0f);
    // Soloing one speaker deep in the layout makes the check below confirm that exactly that
    // speaker, and no other, comes back active.
    const auto soloed = layout.speakers[17].id;
    full.getSpeakerActivityManager().soloSpeaker (layout.id, soloed);

    AudioPluginAudioProcessor second (Edition::full());
    onA22Point2Track (second);
    restore (second, saveState (full));
    EXPECT_EQ (second.getApvtsManager().getParameterText (ParameterIds::channelConfig), "22.2ch");
    EXPECT_NEAR (second.getApvtsManager().getParameterValue (ParameterIds::masterGain), -3.0f, 1e-4f);

    for (const auto& speaker : layout.speakers)
        EXPECT_EQ (second.getSpeakerActivityManager().isSpeakerActive (layout.id, speaker.id), speaker.id == soloed)
            << speaker.name;
}

TEST_F (PluginState, EachEditionRestoresTheOthersBlobsAsFarAsItsLayoutsAllow)
{
    // The choice index of "Channel Config" differs between the editions ("LFE" is 1 in the Lite edition, 40 in
    // the full one); the layout a blob chose is what travels.
    const std::tuple<const Edition*, const char*, const Edition*, const char*> cases[] = {
        { &Edition::lite(), "LFE", &Edition::full(), "LFE" },
        { &Edition::lite(), "LFE2ch", &Edition::full(), "LFE2ch" },
        { &Edition::lite(), "Stereo", &Edition::full(), "Stereo" },
        { &Edition::full(), "LFE2ch", &Edition::lite(), "LFE2ch" },
        { &Edition::full(), "LFE", &Edition::lite(), "LFE" },
        { &Edition::full(), "5.1ch", &Edition::lite(), "Stereo" }, // not offered: the default
        { &Edition::full(), "22.2ch", &Edition::lite(), "Stereo" },
    };

    for (const auto& [writer, layout, reader, expected] : cases)
    {
        AudioPluginAudioProcessor source (*writer);
        juce::AudioProcessor::BusesLayout buses;
        // The writer runs on a discrete input as wide as its edition allows before the channel
        // choice is set.
        buses.inputBuses.add (juce::AudioChannelSet::discreteChannels (writer->getMaximumInputChannels()));
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (source.setBusesLayout (buses));
        source.getApvtsManager().setChoiceByName (ParameterIds::channelConfig, layout);
        source.getApvtsManager().setParameterValue (ParameterIds::masterGain, -7.0f);
        // This confirms the writer really holds the layout before saving, so a failure further on
        // points at the reader.
        ASSERT_EQ (source.getApvtsManager().getParameterText (ParameterIds::channelConfig), layout);

        AudioPluginAudioProcessor target (*reader);
        restore (target, saveState (source));
        EXPECT_EQ (target.getApvtsManager().getParameterText (ParameterIds::channelConfig), expected)
            << writer->getName() << " " << layout << " -> " << reader->getName();
        EXPECT_NEAR (target.getApvtsManager().getParameterValue (ParameterIds::masterGain), -7.0f, 1e-4f);
    }
}

} // namespace
} // namespace korvane
