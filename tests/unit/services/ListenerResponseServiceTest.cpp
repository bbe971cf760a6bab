/*
 * Checks the SHA-256 digests, then drives ListenerResponseService the way its poller does: a
 * request is made, a SOFA or EQ file is loaded, restored or cleared, and the message loop is run
 * while getResponses is asked again until the answer stops being pending. The answer's state tells
 * whether it is the embedded set, a synthesized ready set, or still pending. getStatus reports the
 * messages and problems, and getSelection shows which files stay chosen. Each test makes its own
 * service and its own files in the temporary directory.
 */
#include "services/ListenerResponseService.h"
#include "rendering/Fft.h"
#include "rendering/ImpulseResponseLibrary.h"
#include "services/Sha256.h"

#include "support/MessageLoop.h"
#include "support/SofaFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane
{
namespace
{
using State = ListenerResponseService::Responses::State;
using MessageKind = ListenerResponseService::MessageKind;

constexpr double rate = 48000.0;
constexpr SpeakerLayoutID stereo = 0;
// Upper bound in milliseconds for each polling loop, so a synthesis that never finishes ends in
// failed assertions rather than a hang.
constexpr int synthesisTimeoutMs = 50000;

juce::File temporaryFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

juce::File writeHead (const juce::String& name)
{
    const auto file = temporaryFile (name);
    // EXPECT_TRUE only records a failed write, so the file is returned either way and later steps
    // then fail on loading it.
    EXPECT_TRUE (test::writeSofaFile (
        file.getFullPathName().toStdString(),
        test::SyntheticHead::makeContent (test::SyntheticHead::rings (30.0, 30.0, -30.0), rate, 128)));
    return file;
}

/** Asks for the layout's responses, as the chain's poll does, until the service has an answer that is not
    "pending". */
ListenerResponseService::Responses waitForResponses (ListenerResponseService& service)
{
    ListenerResponseService::Responses responses;
    test::MessageLoop::runUntil (
        [&]
        {
            responses = service.getResponses (stereo, rate);
            // Both conditions are needed: a ready answer can still be replaced while the service
            // is working, for instance after a bypass or a new file.
            return responses.state != State::pending && ! service.getStatus().isWorking;
        },
        synthesisTimeoutMs);
    return responses;
}

TEST (Sha256, GivesTheStandardsDigests)
{
    struct Case
    {
        std::string input;
        const char* digest;
    };

    // Covers the empty input, short and multi-block inputs, and a million bytes that must be read
    // from the stream in many pieces.
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    for (const auto& c : cases)
    {
        // The stream reads the case's bytes in place without copying them, so the case must
        // outlive the stream, which holds inside the loop body.
        juce::MemoryInputStream stream (c.input.data(), c.input.size(), false);
        EXPECT_EQ (Sha256::ofStream (stream), c.digest) << c.input.size() << " bytes";
    }
}

TEST (ListenerResponses, ASofaFileGivesTheLayoutsResponsesAndABadOneChangesNothing)
{
    ListenerResponseService service;
    // Before any file is loaded, a new service answers with the embedded responses at once, with
    // no pending step.
    EXPECT_EQ (service.getResponses (stereo, rate).state, State::embedded);

    const auto head = writeHead ("tarn-service-head.sofa");
    service.loadSofaFile (head);
    const auto made = waitForResponses (service);
    ASSERT_EQ (made.state, State::ready) << service.getStatus().message;
    // A ready set holds one response per impulse response of the layout, each of the rendered
    // length for the rate.
    ASSERT_EQ (made.set->responses.size(), getImpulseResponses (stereo).size());
    EXPECT_EQ (made.set->responses.front()->length, getRenderedResponseLength (rate));
    EXPECT_EQ (service.getSelection().sofa.hash, ListenerSelection::hashFile (head));

    const auto text = temporaryFile ("tarn-service-text.sofa");
    text.replaceWithText ("not a SOFA file\n");

    // A file that is not SOFA and a file that does not exist must both be refused in the same way.
    for (const auto& bad : { text, temporaryFile ("tarn-service-missing.sofa") })
    {
        SCOPED_TRACE (bad.getFileName());
        service.loadSofaFile (bad);
        const auto after = waitForResponses (service);
        const auto status = service.getStatus();
        EXPECT_EQ (status.messageKind, MessageKind::error);
        EXPECT_TRUE (status.message.contains (bad.getFileName())) << status.message;
        EXPECT_FALSE (status.message.containsAnyOf ("\r\n"));
        // Comparing the shared pointers shows that a failed load keeps the earlier set itself, not
        // a rebuilt copy.
        EXPECT_EQ (after.set, made.set) << "the responses made before play on";
        EXPECT_EQ (service.getSelection().sofa.path, head.getFullPathName());
    }

    // Another layout is made from the file loaded already, and "Reference" gives the embedded responses back.
    ListenerResponseService::Responses other;
    // Polled directly because waitForResponses asks only for the stereo layout, and this request
    // is for layout 2.
    test::MessageLoop::runUntil (
        [&]
        {
            other = service.getResponses (2, rate);
            return other.state == State::ready;
        },
        synthesisTimeoutMs);
    ASSERT_EQ (other.state, State::ready);
    EXPECT_EQ (other.set->layoutId, 2);

    // Dropping the SOFA file goes back to the embedded responses, checked through the same poll.
    service.useReference();
    EXPECT_EQ (waitForResponses (service).state, State::embedded);
}

TEST (ListenerResponses, AnEqOnTheReferenceIsFoldedIntoTheEmbeddedResponsesAndCanBeBypassed)
{
    const auto eqFile = temporaryFile ("tarn-service-eq.txt");
    // A preamp line, one peak filter and one line the parser cannot read, which should give a note
    // rather than an error.
    eqFile.replaceWithText ("Preamp: -6 dB\nFilter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\nSomething else\n");

    ListenerResponseService service;
    // This first request makes the service poll the stereo layout, so loading the EQ produces a
    // stereo set.
    service.getResponses (stereo, rate);
    service.loadEqFile (eqFile);
    const auto made = waitForResponses (service);
    ASSERT_EQ (made.state, State::ready) << service.getStatus().message;
    EXPECT_EQ (service.getStatus().messageKind, MessageKind::note) << "one line was not understood";

    // At 1 kHz the peak makes up for the preamp; an octave below, the preamp dominates.
    const auto& embedded = *ResponseCache::get (getImpulseResponses (stereo).front(), rate);
    const auto& corrected = *made.set->responses.front();
    // The FFT is sized to the next power of two above the embedded length, and both responses are
    // zero-padded to it.
    const Fft fft (nextPowerOfTwo (embedded.length));
    const std::vector<double> before (embedded.ears[0].begin(), embedded.ears[0].end());
    const std::vector<double> after (corrected.ears[0].begin(), corrected.ears[0].end());
    const auto spectrumBefore = fft.forwardRealHalf (before.data(), (int) before.size());
    const auto spectrumAfter = fft.forwardRealHalf (after.data(), (int) after.size());
    const auto changeAt = [&] (double frequency)
    {
        // The bin index is the frequency times the FFT size over the rate, rounded. For example,
        // with a size of 8192, 1000 Hz gives 1000 * 8192 / 48000 = 170.67, so bin 171.
        const auto k = (size_t) std::lround (frequency * fft.getSize() / rate);
        // Change in dB is 20 log10 of the ratio of magnitudes after and before, so a doubling of
        // magnitude reads as about +6.
        return 20.0 * std::log10 (std::abs (spectrumAfter[k]) / std::abs (spectrumBefore[k]));
    };
    EXPECT_NEAR (changeAt (1000.0), 0.0, 0.3);
    EXPECT_NEAR (changeAt (100.0), -6.0, 0.3);

    // Bypassing gives back the embedded set and is recorded in the selection. Turning bypass off
    // makes the EQ set again.
    service.setEqBypassed (true);
    EXPECT_EQ (waitForResponses (service).state, State::embedded);
    EXPECT_TRUE (service.getSelection().eqBypassed);
    service.setEqBypassed (false);
    EXPECT_EQ (waitForResponses (service).state, State::ready);
    service.clearEq();
    EXPECT_EQ (waitForResponses (service).state, State::embedded);
    EXPECT_TRUE (service.getSelection().eq.isEmpty());
}

TEST (ListenerResponses, ARestoreFallsBackForAMissingOrChangedFileAndKeepsWhatIsStillThere)
{
    const auto head = writeHead ("tarn-service-restored.sofa");
    const auto eqFile = temporaryFile ("tarn-service-restored-eq.txt");
    eqFile.replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n");

    // The selection pairs each path with the hash of its contents, and a restore compares that
    // hash with the file as it is now.
    ListenerSelection saved;
    saved.sofa = { head.getFullPathName(), ListenerSelection::hashFile (head) };
    saved.eq = { eqFile.getFullPathName(), ListenerSelection::hashFile (eqFile) };

    ListenerResponseService service;
    service.getResponses (stereo, rate);

    // As saved: both files are used.
    service.restore (saved);
    // The selection matches the saved one right after restore, before any synthesis ends, so
    // saving state in between keeps what was restored.
    EXPECT_EQ (service.getSelection(), saved) << "a state saved meanwhile holds the restore";
    ASSERT_EQ (waitForResponses (service).state, State::ready);
    EXPECT_EQ (service.getStatus().messageKind, MessageKind::none);

    // The EQ file changed since: the SOFA file stays, the EQ goes, with a notice.
    eqFile.replaceWithText ("Filter 1: ON PK Fc 2000 Hz Gain 6 dB Q 1\n");
    service.restore (saved);
    ASSERT_EQ (waitForResponses (service).state, State::ready);
    auto status = service.getStatus();
    EXPECT_EQ (status.messageKind, MessageKind::note);
    EXPECT_TRUE (status.eqProblem.contains ("changed")) << status.eqProblem;
    EXPECT_TRUE (status.sofaProblem.isEmpty());
    EXPECT_EQ (service.getSelection().sofa, saved.sofa);
    EXPECT_TRUE (service.getSelection().eq.isEmpty());

    // The SOFA file is gone: "Reference".
    auto gone = saved;
    gone.sofa.path = temporaryFile ("tarn-service-gone.sofa").getFullPathName();
    // The EQ is cleared so that only the SOFA problem is tested here.
    gone.eq = {};
    service.restore (gone);
    EXPECT_EQ (waitForResponses (service).state, State::embedded);
    status = service.getStatus();
    EXPECT_TRUE (status.sofaProblem.contains ("missing")) << status.sofaProblem;
    EXPECT_TRUE (status.message.contains ("Reference")) << status.message;
    EXPECT_TRUE (service.getSelection().sofa.isEmpty());
}

} // namespace
} // namespace korvane
