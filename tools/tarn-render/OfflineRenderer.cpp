#include "OfflineRenderer.h"

#include "FileChannels.h"
#include "PluginLoader.h"
#include "PluginStateBlob.h"
#include "rendering/Edition.h"
#include "rendering/LayoutChannelSets.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/ListenerSelection.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace korvane
{
namespace
{
constexpr const char* layoutParameterName = "Channel Config";
constexpr const char* gainParameterName = "Master Gain";
constexpr const char* onOffParameterName = "Tarn On";
constexpr std::array<const char*, 3> orientationParameterNames{ "Yaw", "Pitch", "Roll" };

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}

/** The texts of every value a stepped parameter can take, in order. */
juce::StringArray getChoiceTexts (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    const auto steps = parameter.getNumSteps();

    for (int i = 0; i < steps; ++i)
        texts.add (parameter.getText (steps > 1 ? (float) i / (float) (steps - 1) : 0.0f, 256));

    return texts;
}

/** Runs the message loop until the parameter's text has not changed for a while: the plug-in selects a layout
    for a new bus on its message thread, and tells the host afterwards.
*/
juce::String waitForSteadyText (const juce::AudioProcessorParameter& parameter)
{
    constexpr int sliceMs = 10, steadyMs = 150, timeoutMs = 2000;
    auto text = parameter.getCurrentValueAsText();
    int steadyFor = 0;

    for (int waited = 0; steadyFor < steadyMs && waited < timeoutMs; waited += sliceMs)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
        const auto now = parameter.getCurrentValueAsText();
        steadyFor = now == text ? steadyFor + sliceMs : 0;
        text = now;
    }

    return text;
}

/** The WAVE channel mask the reader found, 0 when the file has none. */
juce::uint32 getChannelMask (const juce::AudioFormatReader& reader)
{
    return (juce::uint32) reader.metadataValues.getValue ("ChannelMask", "0").getLargeIntValue();
}

/** The input bus a host gives a track of the layout: its speaker arrangement, or mono or stereo. */
juce::AudioChannelSet getBusFor (SpeakerLayoutID layoutId)
{
    return hasSpeakerArrangement (layoutId)
        ? getLayoutChannelSet (layoutId)
        : juce::AudioChannelSet::canonicalChannelSet ((int) getSpeakerLayout (layoutId).speakers.size());
}

juce::String unknownLayoutMessage (const juce::String& name, juce::AudioPluginInstance& plugin)
{
    const auto* layout = findParameter (plugin, layoutParameterName);
    return "unknown layout '" + name
        + "'; valid layouts: " + (layout != nullptr ? getChoiceTexts (*layout).joinIntoString (", ") : juce::String());
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    struct stat statA
    {
    }, statB{};
    return stat (a.getFullPathName().toRawUTF8(), &statA) == 0 && stat (b.getFullPathName().toRawUTF8(), &statB) == 0
        && statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}
} // namespace

OfflineRenderer::OfflineRenderer (RenderOptions optionsIn)
    : options (std::move (optionsIn))
{
}

bool OfflineRenderer::applyParameters (juce::AudioPluginInstance& plugin, juce::String& error)
{
    auto* layout = findParameter (plugin, layoutParameterName);

    if (layout == nullptr)
    {
        error = "the plug-in has no \"" + juce::String (layoutParameterName) + "\" parameter";
        return false;
    }

    // The layout the file's bus named, once the plug-in has chosen it.
    usedLayout = waitForSteadyText (*layout);

    if (wantedLayout.has_value())
    {
        const auto names = getChoiceTexts (*layout);
        const auto index = names.indexOf (*wantedLayout);

        if (index < 0)
        {
            error = unknownLayoutMessage (*wantedLayout, plugin);
            return false;
        }

        layout->setValueNotifyingHost (names.size() > 1 ? (float) index / (float) (names.size() - 1) : 0.0f);
    }

    if (options.gainDb.has_value())
    {
        auto* gain = findParameter (plugin, gainParameterName);

        if (gain == nullptr)
        {
            error = "the plug-in has no \"" + juce::String (gainParameterName) + "\" parameter";
            return false;
        }

        gain->setValueNotifyingHost (gain->getValueForText (juce::String (*options.gainDb)));
    }

    if (options.renderingOff)
    {
        auto* onOff = findParameter (plugin, onOffParameterName);

        if (onOff == nullptr)
        {
            error = "the plug-in has no \"" + juce::String (onOffParameterName) + "\" parameter";
            return false;
        }

        onOff->setValueNotifyingHost (0.0f);
    }

    if (options.turnsHead())
    {
        if (! findOrientationParameters (plugin, error))
            return false;

        if (orientationTrack.has_value())
            setOrientationAt (0.0);
        else
            setOrientation (options.yaw.value_or (0.0), options.pitch.value_or (0.0), options.roll.value_or (0.0));
    }

    // A host hands parameter changes to the plug-in with a block of audio; the plug-in keeps a layout only if
    // it fits the bus (and, offline, takes the head's set during it: nothing has played yet, so the render
    // starts with it).
    juce::AudioBuffer<float> silence (juce::jmax (2, plugin.getTotalNumInputChannels()), plugin.getBlockSize());
    juce::MidiBuffer midi;
    silence.clear();
    plugin.processBlock (silence, midi);

    if (wantedLayout.has_value())
    {
        usedLayout = waitForSteadyText (*layout);

        if (usedLayout != *wantedLayout)
        {
            error = "the layout '" + *wantedLayout + "' has more loudspeakers than the file has channels ("
                + juce::String (fileChannels) + ")";
            return false;
        }
    }

    return true;
}

bool OfflineRenderer::findOrientationParameters (juce::AudioPluginInstance& plugin, juce::String& error)
{
    for (size_t i = 0; i < orientationParameterNames.size(); ++i)
    {
        orientationParameters[i] = findParameter (plugin, orientationParameterNames[i]);

        if (orientationParameters[i] == nullptr)
        {
            commandLineError = true;
            error = plugin.getName() + " cannot turn the head (no \"" + orientationParameterNames[i]
                + "\" parameter): --yaw, --pitch, --roll and --orientation need Tarn Processor, the full edition";
            return false;
        }
    }

    return true;
}

void OfflineRenderer::setOrientation (double yawDegrees, double pitchDegrees, double rollDegrees)
{
    const double degrees[] = { yawDegrees, pitchDegrees, rollDegrees };

    for (size_t i = 0; i < orientationParameters.size(); ++i)
    {
        auto* parameter = orientationParameters[i];
        const auto value = parameter->getValueForText (juce::String (degrees[i], 6));

        if (value != parameter->getValue())
            parameter->setValueNotifyingHost (value);
    }
}

void OfflineRenderer::setOrientationAt (double seconds)
{
    const auto angles = orientationTrack->getOrientation (seconds).toYawPitchRoll();
    setOrientation (angles.yaw,
                    angles.pitch,
                    juce::jlimit (-RenderOptions::rollLimitDegrees, RenderOptions::rollLimitDegrees, angles.roll));
}

bool OfflineRenderer::readOrientation (juce::String& error)
{
    if (! options.orientationFile.has_value())
        return true;

    const auto& file = *options.orientationFile;
    const auto where = "the orientation file " + file.getFullPathName();

    if (! file.existsAsFile())
    {
        error = "cannot open " + where + ": no such file";
        return false;
    }

    OrientationTrack track;
    const auto parsed = OrientationTrack::parse (file.loadFileAsString(), track);

    if (parsed.failed())
    {
        error = where + ", " + parsed.getErrorMessage();
        return false;
    }

    // The plug-in's "Roll" turns a right ear down by at most a right angle.
    for (const auto& row : track.getRows())
        if (std::abs (row.orientation.toYawPitchRoll().roll) > RenderOptions::rollLimitDegrees + 1.0e-9)
        {
            error = where + ", the row at " + juce::String (row.time) + " s: a roll beyond -90 to 90 degrees, which "
                + "the plug-in's \"Roll\" cannot take";
            return false;
        }

    orientationTrack = std::move (track);
    return true;
}

bool OfflineRenderer::run (juce::String& error)
{
    if (! checkPaths (error) || ! readOrientation (error))
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = openInput (formats, error);

    if (reader == nullptr)
        return false;

    const FileChannels channels (getChannelMask (*reader), (int) reader->numChannels);
    auto plugin = openPlugin (*reader, channels, error);

    if (plugin == nullptr)
        return false;

    juce::TemporaryFile temporary (options.output);
    auto writer = openOutput (temporary, reader->sampleRate);

    if (writer == nullptr)
    {
        error = "cannot write " + options.output.getFullPathName();
        return false;
    }

    const auto rendered = renderBlocks (*reader, *plugin, *writer, error);
    plugin->releaseResources();
    writer.reset();
    plugin.reset();

    if (! rendered)
        return false;

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + options.output.getFullPathName();
        return false;
    }

    return true;
}

bool OfflineRenderer::checkPaths (juce::String& error) const
{
    if (! options.input.existsAsFile())
    {
        error = "cannot open " + options.input.getFullPathName() + ": no such file";
        return false;
    }

    if (isSameFile (options.input, options.output))
    {
        error = "refusing to overwrite the input file " + options.input.getFullPathName();
        return false;
    }

    if (options.output.isDirectory() || ! options.output.getParentDirectory().isDirectory())
    {
        error = "cannot write " + options.output.getFullPathName() + ": not a file in an existing folder";
        return false;
    }

    return true;
}

std::unique_ptr<juce::AudioFormatReader> OfflineRenderer::openInput (juce::AudioFormatManager& formats,
                                                                     juce::String& error) const
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr)
    {
        error = "cannot read " + options.input.getFullPathName() + ": not a WAV, AIFF, FLAC or Ogg Vorbis file";
        return nullptr;
    }

    if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
    {
        error = "cannot read " + options.input.getFullPathName() + ": it holds no audio channels";
        return nullptr;
    }

    return reader;
}

std::unique_ptr<juce::AudioPluginInstance>
    OfflineRenderer::openPlugin (juce::AudioFormatReader& reader, const FileChannels& channels, juce::String& error)
{
    const auto numInputs = (int) reader.numChannels;
    const auto sampleRate = reader.sampleRate;

    // The Lite edition renders mono and stereo files, the full edition everything wider, any turned head and the
    // listener's files.
    const auto usesLite = numInputs <= 2 && ! options.needsFullEdition();
    const auto bundle = options.bundle.value_or (
        PluginLoader::getDefaultBundle (usesLite ? PluginLoader::Edition::lite : PluginLoader::Edition::full));
    auto plugin = PluginLoader::load (bundle, sampleRate, options.blockSize, error);

    if (plugin == nullptr)
        return nullptr;

    fileChannels = numInputs;
    fileChannelsDescription = channels.hasMask() ? "(" + reader.getChannelLayout().getDescription() + ")"
                                                 : juce::String ("(no channel mask)");

    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    wantedLayout = options.layout;
    busChannels.clear();

    if (numInputs <= 2 || numInputs > Edition::full().getMaximumInputChannels())
    {
        // Mono and stereo files as they are (and a file too wide for any bus, which the plug-in refuses).
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));

        for (int channel = 0; channel < numInputs; ++channel)
            busChannels.push_back (channel);
    }
    else
    {
        // A wider file is played on a track of the layout it names (or the one asked for), each channel fed to
        // the bus channel of its loudspeaker.
        const auto layoutId =
            options.layout.has_value() ? getSpeakerLayoutByName (*options.layout).id : channels.getNamedLayout();

        if (options.layout.has_value() && layoutId < 0)
        {
            error = unknownLayoutMessage (*options.layout, *plugin);
            return nullptr;
        }

        if (layoutId < 0)
        {
            error = "the file's " + juce::String (numInputs) + " channels " + fileChannelsDescription
                + " match no layout of the plug-in; name one with --layout";
            return nullptr;
        }

        const auto& speakers = getSpeakerLayout (layoutId).speakers;

        if ((int) speakers.size() > numInputs)
        {
            error = "the layout '" + getSpeakerLayout (layoutId).name
                + "' has more loudspeakers than the file has channels (" + juce::String (numInputs) + ")";
            return nullptr;
        }

        const auto bus = getBusFor (layoutId);
        const auto feeds = getSpeakerChannels (layoutId, bus);
        layout.inputBuses.add (bus);
        wantedLayout = getSpeakerLayout (layoutId).name;

        for (const auto loudspeaker : channels.getLoudspeakers (layoutId))
            busChannels.push_back (loudspeaker >= 0 ? feeds[(size_t) loudspeaker] : -1);
    }

    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in does not accept " + juce::String (numInputs) + " input channel"
            + (numInputs == 1 ? "" : "s") + " (" + plugin->getName() + " takes "
            + (numInputs > 24 ? "up to 24" : "mono or stereo files") + ")";
        return nullptr;
    }

    // A host applies the bus when it prepares the plug-in; the plug-in then picks the layout the bus names.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, options.blockSize);

    if (! applyParameters (*plugin, error) || ! applyListenerFiles (*plugin, sampleRate, error))
        return nullptr;

    usedPlugin = bundle.getFileNameWithoutExtension();
    return plugin;
}

bool OfflineRenderer::applyListenerFiles (juce::AudioPluginInstance& plugin, double sampleRate, juce::String& error)
{
    if (! options.sofa.has_value() && ! options.eq.has_value())
        return true;

    for (const auto* file : { &options.sofa, &options.eq })
        if (file->has_value() && ! (*file)->existsAsFile())
        {
            error = "cannot open " + (*file)->getFullPathName() + ": no such file";
            return false;
        }

    // The files reach the plug-in as a project's state does: the state it gives, with the listener's files in it.
    auto xml = PluginStateBlob::read (plugin);

    if (xml == nullptr || ! xml->hasAttribute (ListenerSelection::elementName))
    {
        error = plugin.getName() + " takes no SOFA or headphone EQ file (Tarn Processor does)";
        return false;
    }

    ListenerSelection selection;

    if (options.sofa.has_value())
        selection.sofa.path = options.sofa->getFullPathName();

    if (options.eq.has_value())
        selection.eq.path = options.eq->getFullPathName();

    xml->setAttribute (ListenerSelection::elementName, selection.toXml()->toString());

    if (! PluginStateBlob::write (plugin, *xml))
    {
        error = "the plug-in's state cannot be changed";
        return false;
    }

    // A host prepares again (the plug-in then asks for the responses of the layout and rate it plays) and the
    // responses are made on the plug-in's own thread.
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, options.blockSize);

    const auto readStatus = [&plugin]
    {
        const auto outer = PluginStateBlob::read (plugin);
        return outer != nullptr ? juce::parseXML (outer->getStringAttribute (ListenerSelection::elementName)) : nullptr;
    };

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) listenerTimeoutMs;
    std::unique_ptr<juce::XmlElement> listener;

    for (;;)
    {
        listener = readStatus();
        const auto* status =
            listener != nullptr ? listener->getChildByName (ListenerSelection::statusElementName) : nullptr;

        if (status == nullptr)
        {
            error = "the plug-in does not say how its SOFA and EQ files are doing";
            return false;
        }

        if (status->getIntAttribute (ListenerSelection::workingAttribute) == 0)
            break;

        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) > 0)
        {
            error = "the plug-in took too long to make the responses";
            return false;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    const auto* status = listener->getChildByName (ListenerSelection::statusElementName);

    for (const auto* attribute : { ListenerSelection::sofaProblemAttribute, ListenerSelection::eqProblemAttribute })
        if (const auto problem = status->getStringAttribute (attribute); problem.isNotEmpty())
        {
            error = problem;
            return false;
        }

    if (status->getStringAttribute (ListenerSelection::messageKindAttribute) == "error")
    {
        error = status->getStringAttribute (ListenerSelection::messageAttribute);
        return false;
    }

    listenerNote = status->getStringAttribute (ListenerSelection::messageAttribute);
    return true;
}

std::unique_ptr<juce::AudioFormatWriter> OfflineRenderer::openOutput (const juce::TemporaryFile& temporary,
                                                                      double sampleRate)
{
    auto stream = temporary.getFile().createOutputStream();

    if (stream == nullptr)
        return nullptr;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns the stream now

    return writer;
}

bool OfflineRenderer::renderBlocks (juce::AudioFormatReader& reader,
                                    juce::AudioPluginInstance& plugin,
                                    juce::AudioFormatWriter& writer,
                                    juce::String& error)
{
    const auto numInputs = (int) reader.numChannels;
    const auto sampleRate = reader.sampleRate;
    const auto blockSize = options.blockSize;
    const auto numChannels = juce::jmax (plugin.getTotalNumInputChannels(), 2);
    juce::AudioBuffer<float> buffer (numChannels, blockSize), fileBlock (numInputs, blockSize);
    juce::MidiBuffer midi;

    // The plug-in is ready when prepared: the file starts with the full render, from the same state in every run.
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, blockSize);

    // The room's decay after the last input sample, as the plug-in reports it for this rate.
    const auto inputLength = reader.lengthInSamples;
    const auto tailLength =
        options.keepLength ? 0 : (juce::int64) std::ceil (plugin.getTailLengthSeconds() * sampleRate);
    const auto length = inputLength + tailLength;

    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, length - position);
        const auto numToRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, inputLength - position);
        buffer.clear();
        fileBlock.clear();

        if (numToRead > 0 && ! reader.read (fileBlock.getArrayOfWritePointers(), numInputs, position, numToRead))
        {
            error = "read error in " + options.input.getFullPathName();
            return false;
        }

        // Each of the file's channels goes to the bus channel of its loudspeaker.
        for (int channel = 0; channel < numInputs; ++channel)
            if (const auto busChannel = busChannels[(size_t) channel]; busChannel >= 0)
                buffer.copyFrom (busChannel, 0, fileBlock, channel, 0, numSamples);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);

        // A moving head is set before each piece, as a host sets automation between blocks.
        const auto piece = orientationTrack.has_value() ? orientationPieceSamples : numSamples;

        for (int start = 0; start < numSamples; start += piece)
        {
            if (orientationTrack.has_value())
                setOrientationAt ((double) (position + start) / sampleRate);

            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(),
                                           numChannels,
                                           start,
                                           juce::jmin (piece, numSamples - start));
            midi.clear();
            plugin.processBlock (part, midi);
        }

        if (! writer.writeFromAudioSampleBuffer (block, 0, numSamples))
        {
            error = "write error in " + options.output.getFullPathName();
            return false;
        }

        if (onProgress)
            onProgress ((double) (position + numSamples) / (double) length);
    }

    return true;
}

} // namespace korvane
