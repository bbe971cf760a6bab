/*
 * Drives the OSC head tracker over real loopback UDP. The ListeningTracker fixture enables a
 * tracker on a kernel-chosen port and sends datagrams through a LoopbackSender; because datagrams
 * are received on another thread, the fixture polls read() until the published sequence number
 * changes, or polls the packet counters when a packet is expected to be rejected. The tests cover
 * the default loopback-only binding, checked against the kernel's socket table, per-kind error
 * counters, recentring, port conflicts, lock-free reading under load, latency, settings
 * persistence and the tracker's lifetime inside the processor. Every wait is bounded to one
 * second, so a lost datagram fails the test instead of hanging it.
 */
#include "services/HeadTracker.h"
#include "core/PluginProcessor.h"
#include "support/AudioThreadGuard.h"
#include "support/LoopbackSender.h"
#include "support/OscWriter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

namespace korvane
{
namespace
{
using test::OscWriter;
using Clock = std::chrono::steady_clock;

using test::LoopbackSender;

/** A tracker listening on a free loopback port. */
struct ListeningTracker
{
    // Port 0 lets the kernel pick a free port, so tests can run side by side; the port actually
    // bound is read back from the status, and tests must send to that value, not to the setting.
    ListeningTracker()
    {
        HeadTracker::Settings settings;
        settings.enabled = true;
        settings.port = 0; // any free port
        EXPECT_TRUE (tracker.setSettings (settings)) << tracker.getStatus().error;
        port = tracker.getStatus().port;
    }

    /** Sends the packet and waits until the reader sees a new orientation; false after a second without one. */
    bool sendAndWait (const OscWriter::Bytes& packet)
    {
        // The baseline is taken before sending, so a publication that lands between the send and
        // the first poll is still seen as new.
        HeadTracker::Reading before;
        tracker.read (before);
        sender.send (port, packet);
        return waitForNewerThan (before.sequence);
    }

    // Yields instead of sleeping, so the wait ends close to the moment of publication, which the
    // latency test relies on; on success the new reading stays in reading for yaw().
    bool waitForNewerThan (std::uint64_t sequence)
    {
        const auto deadline = Clock::now() + std::chrono::seconds (1);

        while (Clock::now() < deadline)
        {
            if (tracker.read (reading) && reading.sequence != sequence)
                return true;

            std::this_thread::yield();
        }

        return false;
    }

    /** Waits until the receiver has counted that many packets. */
    bool waitForPackets (std::uint64_t count)
    {
        const auto deadline = Clock::now() + std::chrono::seconds (1);

        while (tracker.getCounters().packets < count)
        {
            if (Clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    // Yaw in degrees of the last reading stored by waitForNewerThan or by a test.
    double yaw() const { return reading.orientation.toYawPitchRoll().yaw; }

    HeadTracker tracker;
    LoopbackSender sender;
    HeadTracker::Reading reading;
    int port = 0;
};

/** The local address a UDP socket on that port is bound to, from the kernel's table ("0100007F" is 127.0.0.1). */
std::string boundAddressOfPort (int port)
{
    std::ifstream table ("/proc/net/udp");
    std::string line;
    char wanted[8];
    // The port as a colon and four uppercase hex digits, for example 9000 gives ":2328"; the
    // 8-byte buffer holds that and its terminator.
    std::snprintf (wanted, sizeof (wanted), ":%04X", port);

    while (std::getline (table, line))
    {
        // "  sl: 0100007F:2328 00000000:0000 ...": the second colon separates the local address and port.
        const auto first = line.find (':');
        // Lines without two colons are skipped by the check below.
        const auto second = first == std::string::npos ? first : line.find (':', first + 1);

        // Needs eight characters before the second colon, or substr would start before the line.
        if (second == std::string::npos || second < 8)
            continue;

        // 13 characters: eight address digits, the colon and four port digits.
        const auto field = line.substr (second - 8, 13);

        // The first socket with a matching local port wins.
        if (field.substr (8) == wanted)
            return field.substr (0, 8);
    }

    return {};
}

TEST (HeadTracker, IsOffByDefaultAndListensOnTheLoopbackUnlessAllowedOtherwise)
{
    HeadTracker tracker;
    EXPECT_FALSE (tracker.getSettings().enabled);
    EXPECT_FALSE (tracker.getSettings().allowAllAddresses);
    EXPECT_EQ (tracker.getSettings().port, HeadTracker::defaultPort);
    EXPECT_FALSE (tracker.getStatus().listening);

    HeadTracker::Reading reading;
    ASSERT_TRUE (tracker.read (reading));
    // Reading works even while not listening, and gives the identity orientation.
    EXPECT_NEAR (reading.orientation.angleTo ({}), 0.0, 1.0e-9);

    auto settings = tracker.getSettings();
    settings.enabled = true;
    settings.port = 0;
    ASSERT_TRUE (tracker.setSettings (settings));
    const auto port = tracker.getStatus().port;
    EXPECT_TRUE (tracker.getStatus().listening);
    EXPECT_GT (port, 0);
    EXPECT_EQ (boundAddressOfPort (port), "0100007F");

    settings.allowAllAddresses = true;
    ASSERT_TRUE (tracker.setSettings (settings));
    EXPECT_EQ (boundAddressOfPort (tracker.getStatus().port), "00000000");

    settings.enabled = false;
    ASSERT_TRUE (tracker.setSettings (settings));
    EXPECT_FALSE (tracker.getStatus().listening);
    // Disabling closes the socket and reports port 0.
    EXPECT_EQ (tracker.getStatus().port, 0);
}

TEST (HeadTracker, DatagramsReachTheReaderAndBadOnesAreCountedByKind)
{
    ListeningTracker t;
    ASSERT_TRUE (t.sendAndWait (OscWriter::message ("/ypr", { 30.0f, 0.0f, 0.0f })));
    EXPECT_NEAR (t.yaw(), 30.0, 1.0e-4);

    // A bundle of single angles arrives as one orientation: the reader never sees yaw without pitch.
    ASSERT_TRUE (t.sendAndWait (OscWriter::bundle ({ OscWriter::message ("/yaw", { -20.0f }),
                                                     OscWriter::message ("/pitch", { 10.0f }),
                                                     OscWriter::message ("/roll", { 5.0f }) })));
    // Saved to prove below that none of the bad packets publishes an orientation.
    const auto sequenceAfterBundle = t.reading.sequence;
    EXPECT_LT (t.reading.orientation.angleTo (HeadOrientation::fromYawPitchRoll (-20, 10, 5)), 1.0e-3);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // One packet per rejection kind except malformed, which gets two: a message cut short after
    // its first float, and a bundle whose second element is eight zero bytes; the long packet is 4
    // bytes over OscReceiver::maximumPacketSize.
    const OscWriter::Bytes bad[] = {
        OscWriter().string ("/ypr").string (",fff").float32 (1).bytes, // malformed
        OscWriter::Bytes (OscReceiver::maximumPacketSize + 4, 0), // too long
        OscWriter::message ("/not/a/tracker", { 1.0f }), // unknown address
        OscWriter::message ("/ypr", { 1.0f, 2.0f }), // wrong arguments
        OscWriter::message ("/ypr", { nan, 0.0f, 0.0f }), // not finite
        OscWriter::message ("/ypr", { 0.0f, 120.0f, 0.0f }), // out of range
        OscWriter::bundle ({ OscWriter::message ("/yaw", { 1.0f }), OscWriter::Bytes (8, 0) }), // malformed
    };

    const auto before = t.tracker.getCounters();

    for (const auto& packet : bad)
        ASSERT_TRUE (t.sender.send (t.port, packet));

    // Sending is asynchronous to the receiver, so the counters are read only after all seven
    // packets have been counted.
    ASSERT_TRUE (t.waitForPackets (before.packets + std::size (bad)));
    const auto after = t.tracker.getCounters();
    EXPECT_EQ (after.malformed - before.malformed, 2u);
    EXPECT_EQ (after.tooLong - before.tooLong, 1u);
    EXPECT_EQ (after.unknownAddress - before.unknownAddress, 1u);
    EXPECT_EQ (after.wrongArguments - before.wrongArguments, 1u);
    EXPECT_EQ (after.notFinite - before.notFinite, 1u);
    EXPECT_EQ (after.outOfRange - before.outOfRange, 1u);
    EXPECT_EQ (after.applied, before.applied);
    // Every bad packet adds one to the ignored total, whatever its kind.
    EXPECT_EQ (after.getIgnored() - before.getIgnored(), std::size (bad));

    ASSERT_TRUE (t.tracker.read (t.reading));
    EXPECT_EQ (t.reading.sequence, sequenceAfterBundle) << "nothing bad was published";
    EXPECT_LT (t.reading.orientation.angleTo (HeadOrientation::fromYawPitchRoll (-20, 10, 5)), 1.0e-3);

    // Four applied: the single /ypr plus the bundle's three messages, so applied counts messages
    // while packets counts datagrams (2 + 7 = 9).
    EXPECT_EQ (after.applied, 4u);
    EXPECT_EQ (after.packets, 2u + std::size (bad));
    EXPECT_NE (t.tracker.getLastMessageTime(), 0u);
}

TEST (HeadTracker, RecentringMakesThePresentOrientationStraightAheadAndTheParametersTurnOnTop)
{
    ListeningTracker t;
    ASSERT_TRUE (t.sendAndWait (OscWriter::message ("/ypr", { 30.0f, 0.0f, 0.0f })));

    const auto fromParameters = HeadOrientation::fromYawPitchRoll (10.0, 0.0, 0.0);
    HeadTracker::Reading reading;
    // Tracker yaw 30 plus parameter yaw 10 gives 40; the parameters turn on top of the tracker.
    EXPECT_NEAR (t.tracker.getHeadOrientation (fromParameters, reading).toYawPitchRoll().yaw, 40.0, 1.0e-4);

    const auto sequence = reading.sequence;
    t.tracker.recentre();
    // Recentring makes the tracker's 30 the new straight ahead, leaving only the parameters' 10.
    EXPECT_NEAR (t.tracker.getHeadOrientation (fromParameters, reading).toYawPitchRoll().yaw, 10.0, 1.0e-4);
    EXPECT_NE (reading.sequence, sequence) << "recentring is a new orientation for the reader";

    ASSERT_TRUE (t.sendAndWait (OscWriter::message ("/ypr", { 50.0f, 0.0f, 0.0f })));
    // Measured from the recentred reference: 50 - 30 = 20.
    EXPECT_NEAR (t.yaw(), 20.0, 1.0e-4);

    // Recentred with the head tilted: the tilt is the new level, and turning is measured from there.
    ASSERT_TRUE (t.sendAndWait (OscWriter::message ("/ypr", { 0.0f, 20.0f, 0.0f })));
    t.tracker.recentre();
    ASSERT_TRUE (t.sendAndWait (OscWriter::message ("/ypr", { 0.0f, 35.0f, 0.0f })));
    // Pitch 20 became level, so 35 reads as 15.
    EXPECT_NEAR (t.reading.orientation.toYawPitchRoll().pitch, 15.0, 1.0e-4);

    // Switched off: no tracker, no reference.
    auto settings = t.tracker.getSettings();
    settings.enabled = false;
    t.tracker.setSettings (settings);
    ASSERT_TRUE (t.tracker.read (reading));
    // Disabling drops both the last orientation and the recentring reference, giving the identity
    // again.
    EXPECT_NEAR (reading.orientation.angleTo ({}), 0.0, 1.0e-9);
}

TEST (HeadTracker, ATakenPortFailsAndSaysWhyAndAnotherPortWorks)
{
    ListeningTracker first;

    HeadTracker second;
    HeadTracker::Settings settings;
    settings.enabled = true;
    settings.port = first.port;
    // The first fixture still holds the port, so binding fails and the status carries an error
    // naming the port.
    EXPECT_FALSE (second.setSettings (settings));
    EXPECT_FALSE (second.getStatus().listening);
    EXPECT_TRUE (second.getStatus().error.contains (juce::String (first.port))) << second.getStatus().error;

    // The same settings again try again; a free port listens.
    EXPECT_FALSE (second.setSettings (settings));
    settings.port = 0;
    EXPECT_TRUE (second.setSettings (settings));
    EXPECT_TRUE (second.getStatus().error.isEmpty());

    // Moving the first to another port keeps its orientation and listens there.
    ASSERT_TRUE (first.sendAndWait (OscWriter::message ("/ypr", { -60.0f, 0.0f, 0.0f })));
    auto moved = first.tracker.getSettings();
    moved.port = 0;
    moved.inversion.yaw = true;
    // inversion.yaw flips the sign of incoming yaw, so -60 will arrive as 60.
    ASSERT_TRUE (first.tracker.setSettings (moved));
    first.port = first.tracker.getStatus().port;
    ASSERT_TRUE (first.tracker.read (first.reading));
    // The stored orientation survives the move; inversion applies only to datagrams received
    // afterwards.
    EXPECT_NEAR (first.yaw(), -60.0, 1.0e-4);
    ASSERT_TRUE (first.sendAndWait (OscWriter::message ("/ypr", { -60.0f, 0.0f, 0.0f })));
    EXPECT_NEAR (first.yaw(), 60.0, 1.0e-4) << "the new inversion applies";
}

TEST (HeadTracker, ReadingNeverAllocatesOrWaitsWhileDatagramsArrive)
{
    ListeningTracker t;
    std::atomic<bool> sending{ true };

    // Sends about every 200 microseconds, sweeping yaw through -180 to 179 so successive
    // orientations differ.
    std::thread sender (
        [&]
        {
            for (int i = 0; sending; ++i)
            {
                t.sender.send (t.port, OscWriter::message ("/ypr", { (float) (i % 360 - 180), 0.0f, 0.0f }));
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    // Waits until data has arrived, so the reads below meet a receiver that is publishing.
    ASSERT_TRUE (t.waitForPackets (10));

    int allocations = 0, blockingCalls = 0, locks = 0;
    std::set<std::uint64_t> sequences;
    const auto parameters = HeadOrientation::fromYawPitchRoll (5.0, 0.0, 0.0);

    for (int block = 0; block < 2000; ++block)
    {
        HeadTracker::Reading reading;
        // The guard counts allocations, blocking calls and lock acquisitions between its
        // construction and stop().
        test::AudioThreadGuard guard;
        const auto head = t.tracker.getHeadOrientation (parameters, reading);
        guard.stop();
        allocations += guard.getAllocations();
        blockingCalls += guard.getBlockingCalls();
        locks += guard.getLockAcquisitions();
        EXPECT_TRUE (std::isfinite (head.getW()));
        sequences.insert (reading.sequence);

        // Sleeping 1 ms every 100 blocks lets datagrams land between reads, so more than five
        // distinct sequences are seen.
        if (block % 100 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The flag must be cleared before join, or the sender loop never ends.
    sending = false;
    sender.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (blockingCalls, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_GT (sequences.size(), 5u) << "the readings followed the datagrams";
}

// From a datagram leaving the sender on the loopback to the reading thread seeing its orientation. Printed, not
// judged: the machine is shared; each datagram must only arrive (within a second).
TEST (HeadTracker, LoopbackLatencyFromDatagramToReader)
{
    ListeningTracker t;
    constexpr int datagrams = 200;
    std::vector<double> micros;

    for (int i = 0; i < datagrams; ++i)
    {
        HeadTracker::Reading before;
        // Baseline before sending, as in sendAndWait, but timed from the send itself.
        t.tracker.read (before);
        const auto sent = Clock::now();
        ASSERT_TRUE (t.sender.send (t.port, OscWriter::message ("/ypr", { (float) (i % 90), 0.0f, 0.0f })));
        ASSERT_TRUE (t.waitForNewerThan (before.sequence)) << "datagram " << i;
        micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - sent).count());
        // i % 90 keeps yaw in 0 to 89 degrees, inside the accepted range.
        EXPECT_NEAR (t.yaw(), (double) (i % 90), 1.0e-3);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::sort (micros.begin(), micros.end());
    // Nearest-rank index p × 199, rounded: the median takes index 100 (99.5 rounds up), p90 index
    // 179, p99 index 197.
    const auto at = [&] (double p) { return micros[(size_t) std::lround (p * (datagrams - 1))]; };
    std::printf ("OSC datagram to reader, %d datagrams: median %.0f us, p90 %.0f us, p99 %.0f us, max %.0f us\n",
                 datagrams,
                 at (0.5),
                 at (0.9),
                 at (0.99),
                 micros.back());
}

TEST (HeadTracker, SettingsSurviveAValueTreeAndItsXmlAndDamagedOnesReadAsDefaults)
{
    HeadTracker::Settings settings;
    settings.enabled = true;
    settings.port = 7000;
    settings.allowAllAddresses = true;
    settings.inversion.pitch = true;

    juce::ValueTree tree ("ConfigState");
    HeadTracker::writeSettings (settings, tree);
    // Settings compare with == across all fields, so every written field must read back.
    EXPECT_TRUE (HeadTracker::readSettings (tree) == settings);

    // Through XML the properties come back as strings, so reading must convert them.
    const auto fromXml = juce::ValueTree::fromXml (*tree.createXml());
    EXPECT_TRUE (HeadTracker::readSettings (fromXml) == settings);

    // A tree with none of the properties reads as the default settings.
    EXPECT_TRUE (HeadTracker::readSettings (juce::ValueTree ("ConfigState")) == HeadTracker::Settings());

    // "yes" is not a boolean, 70000 is beyond the 65535 UDP port range and 2 is not a flag; each
    // damaged value reads as its default.
    juce::ValueTree damaged ("ConfigState");
    damaged.setProperty ("oscEnabled", "yes", nullptr);
    damaged.setProperty ("oscPort", "70000", nullptr);
    damaged.setProperty ("oscInvertYaw", 2, nullptr);
    EXPECT_TRUE (HeadTracker::readSettings (damaged) == HeadTracker::Settings());
    damaged.setProperty ("oscPort", "-1", nullptr);
    // -1 is also out of range and falls back to the default port.
    EXPECT_EQ (HeadTracker::readSettings (damaged).port, HeadTracker::defaultPort);
}

TEST (HeadTracker, OnlyTheFullEditionHasOneAndItStopsWithTheProcessor)
{
    AudioPluginAudioProcessor lite;
    // A default-constructed processor is the lite edition and has no tracker.
    EXPECT_EQ (lite.getHeadTracker(), nullptr);

    auto full = std::make_unique<AudioPluginAudioProcessor> (Edition::full());
    ASSERT_NE (full->getHeadTracker(), nullptr);
    // The full edition owns a tracker, but it stays off until enabled.
    EXPECT_FALSE (full->getHeadTracker()->getStatus().listening);

    HeadTracker::Settings settings;
    settings.enabled = true;
    settings.port = 0;
    ASSERT_TRUE (full->getHeadTracker()->setSettings (settings));
    const auto port = full->getHeadTracker()->getStatus().port;
    EXPECT_FALSE (boundAddressOfPort (port).empty());

    full.reset();
    // Destroying the processor closes the socket, so the port leaves the kernel's table.
    EXPECT_TRUE (boundAddressOfPort (port).empty()) << "the socket is closed with the processor";
}

} // namespace
} // namespace korvane
