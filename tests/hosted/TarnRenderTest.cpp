/*
 * Runs the tarn-render command-line tool as a child process and checks what it writes: a render
 * matching a settled hosted instance, options reaching the plug-in, the tail after the input,
 * single-line errors with their exit codes, surround layouts chosen from WAVE channel masks or
 * from --layout, fixed and time-varying head orientations, and the listener's SOFA and EQ files.
 * The fixture gives each test an empty temporary folder. Renders are written as WAV files and read
 * back, then compared with harness output, with stored responses through identifyResponse, or with
 * each other through worstDifference.
 */
#include "support/ChannelPlaces.h"
#include "support/DirectSound.h"
#include "support/PluginHarness.h"
#include "support/SofaFiles.h"
#include "support/StoredResponses.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

namespace korvane::test
{
namespace
{
/** Runs tarn-render; returns its exit code and what it wrote to stderr (and, if asked, to stdout). */
std::pair<int, juce::String> runTarnRender (const juce::StringArray& arguments, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    juce::StringArray command{ TARN_RENDER_EXECUTABLE };
    command.addArray (arguments);

    // stderr is read through a shell redirection into a file, so that the two streams are told apart.
    juce::TemporaryFile errors;
    // sh -c runs the quoted string with the arguments that follow as $0 and $@, so the executable
    // and every argument keep any spaces. "2>" sends stderr to the file whose path TARN_ERRORS
    // holds.
    juce::StringArray shell{ "/bin/sh", "-c", "\"$0\" \"$@\" 2>\"$TARN_ERRORS\"" };
    shell.addArray (command);
    // setenv changes this test process's environment, which the shell inherits. The overwrite flag
    // 1 replaces the path left by an earlier call.
    setenv ("TARN_ERRORS", errors.getFile().getFullPathName().toRawUTF8(), 1);

    // Only stdout comes back through the pipe; stderr is in the file.
    if (! process.start (shell, juce::ChildProcess::wantStdOut))
        return { -1, "could not start" };

    // All stdout is read first, then the child gets up to 60 s to exit.
    const auto printed = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    if (output != nullptr)
        *output = printed;

    // The error file is read here, before the TemporaryFile goes out of scope and deletes it.
    return { (int) process.getExitCode(), errors.getFile().loadFileAsString() };
}

class TarnRender : public ::testing::Test
{
protected:
    // createTempFile gives an unused name in the temp directory. SetUp makes it a directory and
    // TearDown removes it with everything written in it, so each test starts empty.
    juce::File folder = juce::File::createTempFile ("tarn-render-test");

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

    /** The listener's files for the full edition: a synthetic head's SOFA file ("head.sofa") and a parametric EQ
        with one peak ("peak.txt"). */
    bool writeListenerFiles (double rate) const
    {
        // True only if both files are written; if the text file fails, && skips the SOFA file.
        return file ("peak.txt").replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n")
            && writeSofaFile (file ("head.sofa").getFullPathName().toStdString(),
                              SyntheticHead::makeContent (SyntheticHead::rings (15.0, 15.0, -30.0), rate, 256));
    }
};

TEST_F (TarnRender, OutputStartsWithTheFullBinauralRender)
{
    constexpr int length = 24000;
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    // A unit impulse on the left input only, 24000 samples long (0.5 s at 48 kHz).
    ASSERT_TRUE (writeWav (file ("impulse.wav"), impulse, 48000.0));

    const auto [exitCode, errors] =
        runTarnRender ({ file ("impulse.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (exitCode, 0) << errors;

    double sampleRate = 0.0;
    const auto rendered = readWav (file ("out.wav"), sampleRate);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    // Without --keep-length, 8192 samples are added: the same 8192 / 48000 s tail that the hosted
    // plug-in reports.
    ASSERT_EQ (rendered.getNumSamples(), length + 8192) << "the input, then the room's decay";
    EXPECT_EQ (sampleRate, 48000.0);

    // What a settled instance renders for the same impulse, from the first sample on.
    PluginHarness harness (48000.0, 512);
    ASSERT_TRUE (harness.settle());
    auto expected = impulse;
    // The expected render comes from a settled hosted instance processing the same impulse in
    // place.
    harness.process (expected);

    // A raw 1.0 at the first sample would mean the input passed through.
    EXPECT_NE (rendered.getSample (0, 0), 1.0f) << "the impulse passed through unrendered";

    // Only the input's own length is compared; the added tail is not.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (rendered.getSample (c, i), expected.getSample (c, i), 1.0e-5f)
                << "channel " << c << " sample " << i;

    EXPECT_GT (rendered.getMagnitude (1, 0, 200), 0.01f) << "the right ear hears the left speaker";
}

TEST_F (TarnRender, OptionsReachThePlugin)
{
    // A mono sine of amplitude 0.25, 4800 samples long.
    juce::AudioBuffer<float> input (1, 4800);

    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));

    ASSERT_TRUE (writeWav (file ("mono.wav"), input, 44100.0));

    // "Tarn On" off and +6 dB: the mono input comes out at twice its level on the left, silence on the right.
    const auto [exitCode, errors] = runTarnRender ({ file ("mono.wav").getFullPathName(),
                                                     file ("off.wav").getFullPathName(),
                                                     "--off",
                                                     "--gain",
                                                     "6.0206",
                                                     "--block",
                                                     "100",
                                                     "--layout",
                                                     "LFE",
                                                     "--keep-length" });
    ASSERT_EQ (exitCode, 0) << errors;

    double sampleRate = 0.0;
    const auto rendered = readWav (file ("off.wav"), sampleRate);
    // --keep-length keeps exactly the input's 4800 samples.
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (sampleRate, 44100.0);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_NEAR (rendered.getSample (0, i), 2.0f * input.getSample (0, i), 1.0e-4f) << i;
        // The right ear must be exactly silent, not merely quiet.
        ASSERT_EQ (rendered.getSample (1, i), 0.0f) << i;
    }
}

TEST_F (TarnRender, RunsOnForTheRoomsDecayUnlessTheLengthIsKept)
{
    // A file that ends loud: the render goes on after its last sample for the tail the plug-in reports.
    juce::AudioBuffer<float> input (2, 2000);
    // Seed 7 makes the noise fixed, uniform in ±0.5 up to the last sample, so the input ends loud.
    juce::Random random (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    ASSERT_TRUE (writeWav (file ("loud-end.wav"), input, 44100.0));
    const auto inputPath = file ("loud-end.wav").getFullPathName();

    // Two renders of the same file, one with the tail and one without, so their common part can be
    // compared.
    ASSERT_EQ (runTarnRender ({ inputPath, file ("tail.wav").getFullPathName() }).first, 0);
    ASSERT_EQ (runTarnRender ({ inputPath, file ("kept.wav").getFullPathName(), "--keep-length" }).first, 0);

    double sampleRate = 0.0;
    const auto withTail = readWav (file ("tail.wav"), sampleRate);
    const auto kept = readWav (file ("kept.wav"), sampleRate);
    // 32768 samples at 192 kHz scaled to 44.1 kHz: 32768 × 44100 / 192000 = 7526.4, rounded to
    // 7526, so the render with the tail has 9526 samples.
    const auto tailLength = (int) std::round (32768.0 * 44100.0 / 192000.0);

    ASSERT_EQ (withTail.getNumSamples(), 2000 + tailLength);
    ASSERT_EQ (kept.getNumSamples(), 2000);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (withTail.getSample (c, i), kept.getSample (c, i)) << "channel " << c << " sample " << i;

        // The RMS of the 1000 samples after the input's end must exceed a tenth of the RMS of
        // input samples 1000 to 1999.
        EXPECT_GT (withTail.getRMSLevel (c, 2000, 1000), 0.1f * withTail.getRMSLevel (c, 1000, 1000))
            << "the decay after the input's end";
        // The peak of the last 500 samples must be below 1% of the peak over the input's 2000
        // samples.
        EXPECT_LT (withTail.getMagnitude (c, 2000 + tailLength - 500, 500), 0.01f * withTail.getMagnitude (c, 0, 2000))
            << "has died away by the end of the tail";
    }
}

TEST_F (TarnRender, HelpMentionsTheTailAndKeepingTheLength)
{
    juce::ChildProcess process;
    // Started directly rather than through runTarnRender, with --help as the only argument.
    ASSERT_TRUE (process.start (juce::StringArray{ TARN_RENDER_EXECUTABLE, "--help" }));
    const auto output = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("tail")) << output;

    // Each option must appear verbatim, including its value placeholder.
    for (const auto* option : { "--keep-length", "--yaw DEG", "--pitch DEG", "--roll DEG", "--orientation FILE" })
        EXPECT_TRUE (output.contains (option)) << option << " in " << output;
}

TEST_F (TarnRender, BadInputEndsWithOneClearLine)
{
    ASSERT_TRUE (writeWav (file ("stereo.wav"), juce::AudioBuffer<float> (2, 100), 48000.0));
    ASSERT_TRUE (writeWav (file ("three.wav"), juce::AudioBuffer<float> (3, 100), 48000.0));
    // 3, 25 and 10 channels are refused in different ways; the 5.1 file carries a channel mask and
    // the others do not.
    ASSERT_TRUE (writeWav (file ("wide.wav"), juce::AudioBuffer<float> (25, 100), 48000.0));
    ASSERT_TRUE (writeWav (file ("ten.wav"), juce::AudioBuffer<float> (10, 100), 48000.0));
    ASSERT_TRUE (writeWav (file ("five-one.wav"),
                           juce::AudioBuffer<float> (6, 100),
                           48000.0,
                           juce::AudioChannelSet::create5point1()));
    file ("text.wav").replaceWithText ("not audio");

    const auto stereo = file ("stereo.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    // Each pair is the arguments and a phrase that the single error line must contain.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { file ("missing.wav").getFullPathName(), out }, "no such file" },
        { { file ("text.wav").getFullPathName(), out }, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { file ("three.wav").getFullPathName(), out, "--plugin", PluginLoader::getDefaultBundle().getFullPathName() },
          "does not accept 3 input channels" },
        { { file ("wide.wav").getFullPathName(), out }, "does not accept 25 input channels" },
        { { file ("ten.wav").getFullPathName(), out }, "10 channels (no channel mask) match no layout" },
        { { file ("five-one.wav").getFullPathName(), out, "--layout", "7.1ch" }, "more loudspeakers than the file" },
        { { stereo, out, "--layout", "5.1ch" }, "valid layouts: Stereo, LFE, LFE2ch" },
        { { stereo, out, "--gain", "12.5" }, "from -48 to +12" },
        { { stereo, out, "--gain", "loud" }, "from -48 to +12" },
        { { stereo, out, "--block", "0" }, "--block" },
        { { stereo, stereo }, "refusing to overwrite the input file" },
        { { stereo }, "expected an INPUT and an OUTPUT" },
        { { stereo, out, "--frobnicate" }, "unknown option" },
    };

    // The size is taken before the cases and checked after all of them, including the case that
    // names stereo.wav as the output too.
    const auto inputSize = file ("stereo.wav").getSize();

    for (const auto& [arguments, message] : cases)
    {
        const auto [exitCode, errors] = runTarnRender (arguments);
        EXPECT_NE (exitCode, 0) << arguments.joinIntoString (" ");
        EXPECT_TRUE (errors.contains (message)) << errors;
        // After the trailing newline is trimmed, no newline may remain, so the message is one
        // line.
        EXPECT_EQ (errors.trim().indexOfChar ('\n'), -1) << "one line: " << errors;
        // No failing case may leave an output file behind.
        EXPECT_FALSE (file ("out.wav").exists());
    }

    EXPECT_EQ (file ("stereo.wav").getSize(), inputSize) << "the input is never touched";
}

TEST_F (TarnRender, SurroundFilesPickTheirLayoutAndEachChannelRendersItsLoudspeaker)
{
    using X = juce::AudioChannelSet;

    // WAVE channel masks as a DAW writes them: 5.1 with back surrounds; 7.1.4 with back and side surrounds and
    // four top speakers. At 192 kHz, the stored rate, each channel's render is exactly one stored response.
    const std::tuple<const char*, X, const char*> cases[] = {
        { "5.1.wav",
          X::channelSetWithChannels ({ X::left, X::right, X::centre, X::LFE, X::leftSurround, X::rightSurround }),
          "5.1ch" },
        { "7.1.4.wav",
          X::channelSetWithChannels ({ X::left,
                                       X::right,
                                       X::centre,
                                       X::LFE,
                                       X::leftSurround,
                                       X::rightSurround,
                                       X::leftSurroundSide,
                                       X::rightSurroundSide,
                                       X::topFrontLeft,
                                       X::topFrontRight,
                                       X::topRearLeft,
                                       X::topRearRight }),
          "7.1.4ch (Tp 30\xc2\xb0)" },
    };

    // WAVE's back surrounds of a 7.1 file are the rear ones; of a 5.1 file, the only ones.
    const auto placeOfWaveChannel = [] (X::ChannelType type, bool sevenOne)
    {
        // The 7.1 reading applies when there are more than six channels; then the surround bits
        // stand for the rear places.
        if (sevenOne && type == X::leftSurround)
            return placesOfTypes().at (X::leftSurroundRear);

        if (sevenOne && type == X::rightSurround)
            return placesOfTypes().at (X::rightSurroundRear);

        return placesOfTypes().at (type);
    };

    // One stored response's length plus 1000 samples, taken from the first stored entry, so each
    // channel's response ends before the next channel's impulse begins.
    const auto spacing = storedResponses().begin()->second.getNumSamples() + 1000;

    for (const auto& [name, channels, expectedLayout] : cases)
    {
        juce::AudioBuffer<float> impulses (channels.size(), spacing * channels.size());
        impulses.clear();

        // Channel c has its impulse at c × spacing, so a 12-channel file is 12 × spacing samples
        // long.
        for (int channel = 0; channel < channels.size(); ++channel)
            impulses.setSample (channel, channel * spacing, 1.0f);

        ASSERT_TRUE (writeWav (file (name), impulses, 192000.0, channels));
        juce::String printed;
        const auto [exitCode, errors] =
            runTarnRender ({ file (name).getFullPathName(), file ("out.wav").getFullPathName(), "--keep-length" },
                           &printed);
        ASSERT_EQ (exitCode, 0) << errors;
        // The tool prints the chosen layout's name in quotes, followed by " by Tarn Processor" and
        // a newline.
        EXPECT_TRUE (printed.contains ("\"" + juce::String::fromUTF8 (expectedLayout) + "\" by Tarn Processor\n"))
            << printed;

        double rate = 0.0;
        const auto rendered = readWav (file ("out.wav"), rate);
        ASSERT_EQ (rendered.getNumSamples(), impulses.getNumSamples());

        for (int channel = 0; channel < channels.size(); ++channel)
        {
            double error = 1.0;
            // identifyResponse names the stored response that the render matches at that position
            // and writes how far off it is into error.
            const auto key = identifyResponse (rendered, channel * spacing, error);
            const auto type = channels.getTypeOfChannel (channel);
            // The 7.1.4 file has 12 channels and takes the 7.1 reading; the 5.1 file has 6 and
            // does not.
            const auto place = placeOfWaveChannel (type, channels.size() > 6);
            const auto& actual = placesOfResponses().at (key);
            EXPECT_LT (error, 1.0e-4) << name << ": " << X::getChannelTypeName (type) << " renders " << key;
            // The matched response must be on the expected ring, and its azimuth must fall within
            // the expected place.
            EXPECT_EQ (actual.ring, place.ring) << name << ": " << X::getChannelTypeName (type) << " renders " << key;
            EXPECT_TRUE (place.contains (actual.minAzimuth))
                << name << ": " << X::getChannelTypeName (type) << " renders " << key;
        }
    }
}

TEST_F (TarnRender, AFileWithoutAMaskTakesTheNamedLayoutInItsOrder)
{
    // Ten channels, no mask: "5.1.4ch (Tp 30 deg)" takes them in its own order; its fifth loudspeaker is Ls 110.
    juce::AudioBuffer<float> impulse (10, 40000);
    impulse.clear();
    // Only the fifth channel, index 4, carries an impulse, so the whole output is that
    // loudspeaker's response.
    impulse.setSample (4, 0, 1.0f);
    ASSERT_TRUE (writeWav (file ("ten.wav"), impulse, 192000.0));

    juce::String printed;
    const auto [exitCode, errors] = runTarnRender ({ file ("ten.wav").getFullPathName(),
                                                     file ("out.wav").getFullPathName(),
                                                     "--layout",
                                                     juce::String::fromUTF8 ("5.1.4ch (Tp 30\xc2\xb0)") },
                                                   &printed);
    ASSERT_EQ (exitCode, 0) << errors;
    EXPECT_TRUE (printed.contains ("by Tarn Processor\n")) << printed;

    double rate = 0.0, error = 1.0;
    // The render at sample 0 must be the Ls110 stored response.
    EXPECT_EQ (identifyResponse (readWav (file ("out.wav"), rate), 0, error), "Ls110");
    EXPECT_LT (error, 1.0e-4);
}

TEST_F (TarnRender, EachChannelGoesWhereItsMaskSays)
{
    using X = juce::AudioChannelSet;

    // The same eight-channel set is used twice, once with "Octagonal" named and once with no
    // layout.
    const auto octagonal = X::channelSetWithChannels ({ X::left,
                                                        X::right,
                                                        X::centre,
                                                        X::leftSurround,
                                                        X::rightSurround,
                                                        X::centreSurround,
                                                        X::leftSurroundSide,
                                                        X::rightSurroundSide });

    // Masks that name no layout, with the layout named on the command line, and masks that are a layout's own
    // arrangement: each channel reaches the loudspeaker its bit names, or the nearest one left.
    const std::tuple<const char*, X, const char*, std::vector<const char*>> cases[] = {
        { "7.1.2 with a top front pair (0x563f)",
          X::channelSetWithChannels ({ X::left,
                                       X::right,
                                       X::centre,
                                       X::LFE,
                                       X::leftSurround,
                                       X::rightSurround,
                                       X::leftSurroundSide,
                                       X::rightSurroundSide,
                                       X::topFrontLeft,
                                       X::topFrontRight }),
          "7.1.2ch (Tp 45\xc2\xb0)",
          { "L30", "R30", "C", "LFE", "BL150", "BR150", "Ls110", "Rs110", "Ltm90", "Rtm90" } },
        { "8.0 (0x737)", octagonal, "Octagonal", { "L45", "R45", "C", "BL135", "BR135", "BC180", "SL90", "SR90" } },
        { "8.0, no layout named", octagonal, "", { "L45", "R45", "C", "BL135", "BR135", "BC180", "SL90", "SR90" } },
        { "the cube, no layout named",
          X::channelSetWithChannels ({ X::left,
                                       X::right,
                                       X::leftSurround,
                                       X::rightSurround,
                                       X::topFrontLeft,
                                       X::topFrontRight,
                                       X::topRearLeft,
                                       X::topRearRight }),
          "",
          { "BtFL", "BtFR", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR" } },
        { "5.1 with side surrounds (0x60f), no layout named",
          X::channelSetWithChannels (
              { X::left, X::right, X::centre, X::LFE, X::leftSurroundSide, X::rightSurroundSide }),
          "",
          { "L30", "R30", "C", "LFE", "Ls110", "Rs110" } },
    };

    // The same spacing as above keeps the channels' responses apart.
    const auto spacing = storedResponses().begin()->second.getNumSamples() + 1000;

    for (const auto& [description, channels, layout, expected] : cases)
    {
        juce::AudioBuffer<float> impulses (channels.size(), spacing * channels.size());
        impulses.clear();

        for (int channel = 0; channel < channels.size(); ++channel)
            impulses.setSample (channel, channel * spacing, 1.0f);

        ASSERT_TRUE (writeWav (file ("in.wav"), impulses, 192000.0, channels));
        juce::StringArray arguments{ file ("in.wav").getFullPathName(),
                                     file ("out.wav").getFullPathName(),
                                     "--keep-length" };

        // A case whose layout text is empty adds no --layout option, so the tool goes by the mask
        // alone.
        if (*layout != 0)
            arguments.addArray ({ "--layout", juce::String::fromUTF8 (layout) });

        const auto [exitCode, errors] = runTarnRender (arguments);
        ASSERT_EQ (exitCode, 0) << description << ": " << errors;

        double rate = 0.0;
        const auto rendered = readWav (file ("out.wav"), rate);

        for (int channel = 0; channel < channels.size(); ++channel)
        {
            double error = 1.0;
            const auto key = identifyResponse (rendered, channel * spacing, error);
            // expected lists the stored response key for each channel, in the file's channel
            // order.
            EXPECT_EQ (key, juce::String (expected[(size_t) channel])) << description << ", channel " << channel;
            EXPECT_LT (error, 1.0e-4) << description << ", channel " << channel;
        }
    }
}

/** The full edition's bundle, for renders of stereo files with the head straight ahead. */
juce::String fullBundle()
{
    return PluginLoader::getDefaultBundle (PluginLoader::Edition::full).getFullPathName();
}

/** The largest difference between two renders over [start, start + length), as a fraction of the first's peak. */
float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int length)
{
    // peak starts slightly above zero, so a silent first render gives 0 rather than a division by
    // zero. Only channels 0 and 1 are compared.
    float peak = 1.0e-30f, worst = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = start; i < start + length; ++i)
        {
            peak = juce::jmax (peak, std::abs (a.getSample (c, i)));
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        }

    // A relative figure: a worst difference of 0.01 against a peak of 0.5 gives 0.02.
    return worst / peak;
}

// A fixed head orientation renders what the hosted full edition renders with its parameters at that orientation,
// from the first sample on (the render waits for the head's set before it starts).
TEST_F (TarnRender, AFixedHeadOrientationRendersAsThePluginTurnedSo)
{
    constexpr double rate = 48000.0;
    constexpr int length = 24000;
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    ASSERT_TRUE (writeWav (file ("impulse.wav"), impulse, rate));
    const auto input = file ("impulse.wav").getFullPathName();

    juce::String printed;
    // No --plugin is given; the printed line below shows that the full edition was chosen to turn
    // the head.
    const auto [exitCode, errors] = runTarnRender ({ input,
                                                     file ("turned.wav").getFullPathName(),
                                                     "--yaw",
                                                     "30",
                                                     "--pitch",
                                                     "-10",
                                                     "--roll",
                                                     "5",
                                                     "--keep-length" },
                                                   &printed);
    ASSERT_EQ (exitCode, 0) << errors;
    EXPECT_TRUE (printed.contains ("by Tarn Processor\n")) << "the full edition turns the head: " << printed;
    // A reference straight ahead, naming the full bundle and giving no orientation.
    ASSERT_EQ (
        runTarnRender ({ input, file ("ahead.wav").getFullPathName(), "--plugin", fullBundle(), "--keep-length" })
            .first,
        0);

    double sampleRate = 0.0;
    const auto turned = readWav (file ("turned.wav"), sampleRate);
    const auto ahead = readWav (file ("ahead.wav"), sampleRate);
    ASSERT_EQ (turned.getNumSamples(), length);
    // The turn must change the render by more than 5% of its peak.
    EXPECT_GT (worstDifference (ahead, turned, 0, length), 0.05f) << "the turned head changes the render";

    // The hosted plug-in, turned once it renders straight ahead: settled when its render has changed.
    PluginHarness harness (rate, 512, PluginLoader::Edition::full);
    std::vector<float> straight, steady;
    ASSERT_TRUE (harness.settle (&straight));
    harness.setParameterText ("Yaw", "30");
    harness.setParameterText ("Pitch", "-10");
    harness.setParameterText ("Roll", "5");
    // The straight-ahead render is passed as the reference, so settling waits for the render to
    // change after the turn.
    ASSERT_TRUE (harness.settle (&steady, &straight));

    // Rendered as an offline host renders (tarn-render too): each block waits for its head's whole set. In real time
    // the reflections follow the direct sound by the worker's time, which a loaded machine can stretch beyond the
    // settling's probes, so that they would arrive in the middle of the render.
    harness.plugin().setNonRealtime (true);
    // Prepared again after switching to non-realtime, so the render below runs in that mode.
    harness.prepare (rate, 512);
    // At least two channels; the impulse goes into channel 0 only, and any other inputs stay
    // silent.
    juce::AudioBuffer<float> expected (juce::jmax (2, harness.plugin().getTotalNumInputChannels()), length);
    expected.clear();
    expected.copyFrom (0, 0, impulse, 0, 0, length);
    harness.process (expected);

    // The tool's fixed orientation must match the turned plug-in within 1e-5 of the peak over the
    // whole length.
    EXPECT_LT (worstDifference (expected, turned, 0, length), 1.0e-5f);
}

// A moving head: the render follows the file over time (straight ahead for an impulse at 0.1 s, turned 30
// degrees for one at 0.6 s, as in renders at those fixed orientations) and is the same in every run.
TEST_F (TarnRender, AnOrientationFileTurnsTheHeadOverTime)
{
    constexpr double rate = 48000.0;
    // first is 0.1 s and second is 0.6 s at 48 kHz. Each 8192-sample response window ends at 12992
    // (about 0.27 s) or 36992 (about 0.77 s), before the jump at 0.3 s and before the sweep that
    // begins at 0.8 s.
    constexpr int length = 48000, first = 4800, second = 28800, response = 8192;
    juce::AudioBuffer<float> impulses (2, length);
    impulses.clear();
    // The first impulse is on the left input and the second on the right.
    impulses.setSample (0, first, 1.0f);
    impulses.setSample (1, second, 1.0f);
    ASSERT_TRUE (writeWav (file ("impulses.wav"), impulses, rate));
    const auto input = file ("impulses.wav").getFullPathName();

    // A jump from straight ahead to 30 degrees between 0.3 and 0.3001 s, then, after the second impulse's
    // response, a sweep to the other side.
    file ("head.csv")
        .replaceWithText ("time, yaw, pitch, roll\n"
                          "# straight, then turned\n"
                          "0, 0, 0, 0\n"
                          "0.3, 0, 0, 0\n"
                          "0.3001, 30, 0, 0\n"
                          "0.8, 30, 0, 0\n"
                          "1.0, -60, 10, -20\n");
    const auto orientation = file ("head.csv").getFullPathName();

    // The same orientation file is rendered twice so the two outputs can be compared bit for bit.
    for (const auto* output : { "moving.wav", "moving-again.wav" })
    {
        const auto [exitCode, errors] =
            runTarnRender ({ input, file (output).getFullPathName(), "--orientation", orientation, "--keep-length" });
        ASSERT_EQ (exitCode, 0) << errors;
    }

    ASSERT_EQ (
        runTarnRender ({ input, file ("ahead.wav").getFullPathName(), "--plugin", fullBundle(), "--keep-length" })
            .first,
        0);
    // A fixed yaw of 30 gives the reference for the second impulse.
    ASSERT_EQ (runTarnRender ({ input, file ("turned.wav").getFullPathName(), "--yaw", "30", "--keep-length" }).first,
               0);

    double sampleRate = 0.0;
    const auto moving = readWav (file ("moving.wav"), sampleRate);
    const auto again = readWav (file ("moving-again.wav"), sampleRate);
    const auto ahead = readWav (file ("ahead.wav"), sampleRate);
    const auto turned = readWav (file ("turned.wav"), sampleRate);
    ASSERT_EQ (moving.getNumSamples(), length);
    ASSERT_EQ (again.getNumSamples(), length);

    // Exactly zero: the two runs must be bit-identical.
    EXPECT_EQ (worstDifference (moving, again, 0, length), 0.0f) << "the same file in every run";
    EXPECT_LT (worstDifference (ahead, moving, first, response), 1.0e-6f) << "straight ahead at 0.1 s";
    EXPECT_LT (worstDifference (turned, moving, second, response), 1.0e-6f) << "turned by 30 degrees at 0.6 s";
    // At 0.6 s the render must differ from straight ahead by more than 5%, so the turn cannot go
    // unnoticed.
    EXPECT_GT (worstDifference (ahead, moving, second, response), 0.05f) << "not straight ahead at 0.6 s";
}

TEST_F (TarnRender, BadHeadOrientationsEndWithOneClearLineAndTheirStatus)
{
    ASSERT_TRUE (writeWav (file ("stereo.wav"), juce::AudioBuffer<float> (2, 100), 48000.0));
    file ("backwards.csv").replaceWithText ("0, 0, 0, 0\n1, 10, 0, 0\n0.5, 20, 0, 0\n");
    file ("words.csv").replaceWithText ("time, yaw, pitch, roll\n0, left, 0, 0\n");
    file ("upside-down.csv").replaceWithText ("0, 0, 0, 0\n1, 0, 0, 120\n");

    const auto stereo = file ("stereo.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();
    const auto lite = PluginLoader::getDefaultBundle (PluginLoader::Edition::lite).getFullPathName();

    // Each tuple is the arguments, the exact exit status, and the phrase: 2 for bad or conflicting
    // options, 1 for an orientation file that cannot be used.
    const std::tuple<juce::StringArray, int, const char*> cases[] = {
        { { stereo, out, "--yaw", "181" }, 2, "--yaw must be a number of degrees from -180 to 180" },
        { { stereo, out, "--pitch", "-90.5" }, 2, "--pitch must be a number of degrees from -90 to 90" },
        { { stereo, out, "--roll", "tilted" }, 2, "--roll must be a number of degrees from -90 to 90" },
        { { stereo, out, "--yaw" }, 2, "--yaw needs a value" },
        { { stereo, out, "--yaw", "10", "--orientation", file ("backwards.csv").getFullPathName() },
          2,
          "without --yaw" },
        { { stereo, out, "--yaw", "10", "--plugin", lite }, 2, "need Tarn Processor, the full edition" },
        { { stereo, out, "--orientation", file ("backwards.csv").getFullPathName() },
          1,
          "line 3: times must increase" },
        { { stereo, out, "--orientation", file ("words.csv").getFullPathName() }, 1, "line 2: expected four numbers" },
        { { stereo, out, "--orientation", file ("upside-down.csv").getFullPathName() }, 1, "\"Roll\" cannot take" },
        { { stereo, out, "--orientation", file ("missing.csv").getFullPathName() }, 1, "no such file" },
    };

    for (const auto& [arguments, status, message] : cases)
    {
        const auto [exitCode, errors] = runTarnRender (arguments);
        // Unlike the other error tests, the exit status must be exactly the one given.
        EXPECT_EQ (exitCode, status) << arguments.joinIntoString (" ") << ": " << errors;
        EXPECT_TRUE (errors.contains (message)) << errors;
        EXPECT_EQ (errors.trim().indexOfChar ('\n'), -1) << "one line: " << errors;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}

TEST_F (TarnRender, ASofaFileAndAHeadphoneEqReachTheFullEditionThroughItsState)
{
    constexpr double rate = 48000.0;
    constexpr int length = 4800;
    constexpr double itdToleranceSeconds = 15.0e-6;
    constexpr double eqToleranceDb = 0.3;

    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    ASSERT_TRUE (writeWav (file ("impulse.wav"), impulse, rate));
    // The SOFA file is written for 48 kHz, the rate of the impulse file.
    ASSERT_TRUE (writeListenerFiles (rate));

    // Runs the tool on the impulse with these options, checks for success and the full edition,
    // and returns the first length samples of each of up to two channels.
    const auto render = [this] (const char* name, const juce::StringArray& options)
    {
        juce::StringArray arguments{ file ("impulse.wav").getFullPathName(), file (name).getFullPathName() };
        arguments.addArray (options);
        juce::String printed;
        const auto [exitCode, errors] = runTarnRender (arguments, &printed);
        EXPECT_EQ (exitCode, 0) << errors;
        EXPECT_TRUE (printed.contains ("by Tarn Processor\n")) << printed;
        double sampleRate = 0.0;
        const auto rendered = readWav (file (name), sampleRate);
        std::array<std::vector<float>, 2> ears;

        // A render with fewer than two channels leaves an ear empty, so the size assertion below
        // fails.
        for (int ear = 0; ear < 2 && ear < rendered.getNumChannels(); ++ear)
            ears[(size_t) ear].assign (rendered.getReadPointer (ear), rendered.getReadPointer (ear) + length);

        return ears;
    };

    // The SOFA file's head: the left loudspeaker's direct sound reaches the right ear that much later.
    const auto withHead = render ("head.wav", { "--sofa", file ("head.sofa").getFullPathName() });
    ASSERT_EQ (withHead[1].size(), (size_t) length);
    EXPECT_NEAR (std::abs (directSoundItd (withHead, rate)),
                 std::abs (SyntheticHead::itdSeconds (30.0, 0.0)),
                 itdToleranceSeconds);

    // The EQ on the embedded responses: the render changes by the filter's own magnitude.
    const auto plain =
        render ("plain.wav",
                { "--plugin", PluginLoader::getDefaultBundle (PluginLoader::Edition::full).getFullPathName() });
    const auto equalised = render ("eq.wav", { "--eq", file ("peak.txt").getFullPathName() });
    // Order 13 is an 8192-point transform; the 4800 samples are zero-padded, and the vector is
    // doubled for the in-place transform.
    juce::dsp::FFT fft (13);
    const auto spectrum = [&fft] (const std::vector<float>& samples)
    {
        std::vector<float> data ((size_t) fft.getSize() * 2, 0.0f);
        std::copy_n (samples.begin(), std::min (samples.size(), (size_t) fft.getSize()), data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data());
        return data;
    };

    for (size_t ear = 0; ear < 2; ++ear)
    {
        const auto before = spectrum (plain[ear]), after = spectrum (equalised[ear]);

        for (const auto frequency : { 250.0, 1000.0, 4000.0 })
        {
            // The bin is round (f × 8192 / 48000): 43 for 250 Hz, 171 for 1000 Hz and 683 for 4000
            // Hz. The expected value is computed at the exact frequency rather than at the bin's,
            // within 0.3 dB.
            const auto k = (size_t) std::lround (frequency * fft.getSize() / rate);
            // From peak.txt: a = 10^(6/40) from its 6 dB gain, w0 from its 1000 Hz centre, and
            // alpha = sin (w0) / 2 because its Q is 1.
            const auto a = std::pow (10.0, 6.0 / 40.0), w0 = juce::MathConstants<double>::twoPi * 1000.0 / rate;
            const auto alpha = std::sin (w0) / 2.0;
            const std::complex<double> z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
            // The peaking biquad's magnitude in dB, numerator over denominator at z = e^(-jω). The
            // equalised spectrum over the plain one at bin k must match it.
            const auto expectedDb = 20.0
                * std::log10 (std::abs (((1.0 + alpha * a) - 2.0 * std::cos (w0) * z + (1.0 - alpha * a) * z * z)
                                        / ((1.0 + alpha / a) - 2.0 * std::cos (w0) * z + (1.0 - alpha / a) * z * z)));
            EXPECT_NEAR (20.0 * std::log10 (after[k] / before[k]), expectedDb, eqToleranceDb)
                << "ear " << ear << " at " << frequency << " Hz";
        }
    }
}

// The listener's files and a turned head together: both reach the full edition, which renders the head turned
// with them (the render differs from the one straight ahead with the same files).
TEST_F (TarnRender, TheListenersFilesAndATurnedHeadRenderTogether)
{
    constexpr double rate = 48000.0;
    constexpr int length = 9600;
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    ASSERT_TRUE (writeWav (file ("impulse.wav"), impulse, rate));
    ASSERT_TRUE (writeListenerFiles (rate));
    // Options shared by both renders; --keep-length makes both exactly 9600 samples.
    const juce::StringArray listenerFiles{ "--sofa",
                                           file ("head.sofa").getFullPathName(),
                                           "--eq",
                                           file ("peak.txt").getFullPathName(),
                                           "--keep-length" };

    // The turned render adds yaw 30 and roll 5; the ahead render adds nothing.
    for (const auto& [name, turn] : { std::pair{ "turned.wav", juce::StringArray{ "--yaw", "30", "--roll", "5" } },
                                      std::pair{ "ahead.wav", juce::StringArray() } })
    {
        juce::StringArray arguments{ file ("impulse.wav").getFullPathName(), file (name).getFullPathName() };
        arguments.addArray (listenerFiles);
        arguments.addArray (turn);
        juce::String printed;
        const auto [exitCode, errors] = runTarnRender (arguments, &printed);
        ASSERT_EQ (exitCode, 0) << arguments.joinIntoString (" ") << ": " << errors;
        EXPECT_TRUE (printed.contains ("by Tarn Processor\n")) << printed;
    }

    double sampleRate = 0.0;
    const auto turned = readWav (file ("turned.wav"), sampleRate);
    const auto ahead = readWav (file ("ahead.wav"), sampleRate);
    ASSERT_EQ (turned.getNumSamples(), length);
    ASSERT_EQ (ahead.getNumSamples(), length);
    // With the same listener files, the turn must change the render by more than 5% of its peak.
    EXPECT_GT (worstDifference (ahead, turned, 0, length), 0.05f) << "the turned head changes the render";
}

TEST_F (TarnRender, ASofaOrEqFileItCannotUseEndsWithOneLine)
{
    ASSERT_TRUE (writeWav (file ("stereo.wav"), juce::AudioBuffer<float> (2, 100), 48000.0));
    // text.sofa holds EQ text rather than SOFA data, and garbage.txt holds nothing an EQ parser
    // can use.
    file ("text.sofa").replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n");
    file ("garbage.txt").replaceWithText ("nothing an equaliser would say\n");
    const auto stereo = file ("stereo.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    // The last case pairs a SOFA option with the lite edition, which refuses SOFA and EQ files
    // alike.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { stereo, out, "--sofa", file ("text.sofa").getFullPathName() }, "SOFA" },
        { { stereo, out, "--sofa", file ("missing.sofa").getFullPathName() }, "no such file" },
        { { stereo, out, "--eq", file ("garbage.txt").getFullPathName() }, "cannot be used" },
        { { stereo, out, "--eq" }, "--eq needs a value" },
        { { stereo,
            out,
            "--sofa",
            file ("text.sofa").getFullPathName(),
            "--plugin",
            PluginLoader::getDefaultBundle (PluginLoader::Edition::lite).getFullPathName() },
          "takes no SOFA or headphone EQ file" },
    };

    for (const auto& [arguments, message] : cases)
    {
        const auto [exitCode, errors] = runTarnRender (arguments);
        // Any nonzero exit code is accepted here, unlike the head orientation errors.
        EXPECT_NE (exitCode, 0) << arguments.joinIntoString (" ");
        EXPECT_TRUE (errors.contains (message)) << errors;
        EXPECT_EQ (errors.trim().indexOfChar ('\n'), -1) << "one line: " << errors;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}

} // namespace
} // namespace korvane::test
