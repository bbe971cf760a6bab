#pragma once

#include "OrientationHandoff.h"
#include "TrackerMessageDecoder.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace korvane
{

/** Receives head trackers' OSC messages on a UDP port, on a thread of its own, and publishes each packet's
    resulting orientation to an OrientationHandoff.

    The socket listens on this machine's loopback address (127.0.0.1) unless every address is allowed. It is a
    plain UDP socket without address reuse, so a second receiver on the same port fails to start rather than
    silently taking the datagrams from the first. The thread sleeps in poll() until a datagram or the stop signal
    arrives, so a datagram is decoded and published as soon as it is read. A datagram is one OSC packet
    (OscPacket): a malformed or oversized one changes nothing; the messages of a well-formed one are decoded in
    order (TrackerMessageDecoder) and the packet's last applied orientation is published once, so a bundle that
    carries yaw, pitch and roll as three messages reaches the reader whole.

    Counters (any thread, relaxed atomics): packets received, messages applied, and what was ignored and why.

    Threading: start, stop and the destructor on one thread at a time (the message thread); the receiving thread
    is the only one that publishes while it runs; getCounters, isRunning, getPort and the last-message time from
    any thread. Nothing on the receiving thread allocates after start.
*/
class OscReceiver final : private juce::Thread
{
public:
    enum class Addresses
    {
        loopbackOnly,
        all
    };

    struct Counters
    {
        std::uint64_t packets = 0;
        std::uint64_t applied = 0;
        std::uint64_t malformed = 0;
        std::uint64_t tooLong = 0;
        std::uint64_t unknownAddress = 0;
        std::uint64_t wrongArguments = 0;
        std::uint64_t notFinite = 0;
        std::uint64_t outOfRange = 0;

        std::uint64_t getIgnored() const noexcept
        {
            return malformed + tooLong + unknownAddress + wrongArguments + notFinite + outOfRange;
        }
    };

    explicit OscReceiver (OrientationHandoff& destination);
    ~OscReceiver() override;

    /** Listens on the port (0: any free port, see getPort) with the decoder's axes inverted as given, after
        stopping any earlier listening. Fails, saying why, when the socket cannot be opened (the port is taken, say).
    */
    juce::Result start (int port, Addresses addresses, TrackerMessageDecoder::Inversion inversion);

    /** Stops listening and joins the thread; the orientation last published stays published. */
    void stop();

    bool isRunning() const noexcept { return running.load(); }

    /** The port listened on, or 0 when not running. */
    int getPort() const noexcept { return boundPort.load(); }

    Counters getCounters() const noexcept;

    /** juce::Time::getMillisecondCounter() when a message was last applied, or 0 when none has been. */
    std::uint32_t getLastAppliedTime() const noexcept { return lastAppliedTime.load(); }

    /** The largest packet read; a longer datagram counts as too long and changes nothing. */
    static constexpr std::size_t maximumPacketSize = 8192;

private:
    void run() override;
    void handlePacket (const std::uint8_t* data, std::size_t size) noexcept;
    void closeSockets() noexcept;

    OrientationHandoff& destination;
    TrackerMessageDecoder decoder;

    int socketHandle = -1;
    int wakeRead = -1, wakeWrite = -1;
    std::atomic<bool> running{ false };
    std::atomic<int> boundPort{ 0 };
    std::atomic<std::uint32_t> lastAppliedTime{ 0 };

    std::atomic<std::uint64_t> packets{ 0 }, applied{ 0 }, malformed{ 0 }, tooLong{ 0 }, unknownAddress{ 0 },
        wrongArguments{ 0 }, notFinite{ 0 }, outOfRange{ 0 };

    // One byte more than the largest packet, so that a longer datagram shows itself.
    std::array<std::uint8_t, maximumPacketSize + 1> buffer{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscReceiver)
};

} // namespace korvane
