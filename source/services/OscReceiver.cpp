/*
 * Listens for UDP datagrams on a juce::Thread and feeds each one through OscPacket and
 * TrackerMessageDecoder into the OrientationHandoff. start opens a non-blocking socket and a pipe,
 * then starts the thread; run sleeps in poll on both and drains the socket on each wake. stop
 * writes to the pipe to wake the thread, waits for it, and then closes all three handles. start
 * sets up the decoder before the thread starts, and the thread alone uses it afterwards; other
 * threads read the counters, port and time through atomics.
 */
#include "OscReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane
{
namespace
{
constexpr const char* receiverThreadName = "Tarn OSC receiver";

/** How long stop waits for the thread, which leaves its poll as soon as the stop signal is written. */
constexpr int stopTimeoutMs = 2000;

constexpr int highestPort = 65535;

// Resetting to -1 lets stop, start's error paths and the destructor call this repeatedly without
// closing a handle twice.
void closeHandle (int& handle) noexcept
{
    if (handle >= 0)
        ::close (handle);

    handle = -1;
}
} // namespace

OscReceiver::OscReceiver (OrientationHandoff& destinationIn)
    : juce::Thread (receiverThreadName)
    , destination (destinationIn)
{
}

OscReceiver::~OscReceiver()
{
    stop();
}

juce::Result OscReceiver::start (int port, Addresses addresses, TrackerMessageDecoder::Inversion inversion)
{
    // A repeated start first ends the earlier listening, releasing its port and thread before
    // binding again.
    stop();

    if (port < 0 || port > highestPort)
        return juce::Result::fail ("No such port: " + juce::String (port));

    // SOCK_NONBLOCK lets the drain loop in run end on an empty queue instead of blocking where the
    // stop signal cannot reach it.
    socketHandle = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (socketHandle < 0)
        return juce::Result::fail (juce::String ("Cannot open a UDP socket: ") + juce::String (std::strerror (errno)));

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons ((std::uint16_t) port);
    address.sin_addr.s_addr = htonl (addresses == Addresses::all ? INADDR_ANY : INADDR_LOOPBACK);

    if (::bind (socketHandle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        const auto error = errno;
        closeSockets();
        return juce::Result::fail ("Cannot listen on port " + juce::String (port) + ": "
                                   + juce::String (std::strerror (error)));
    }

    // With port 0 the system picks a free port; getsockname reads back the port actually bound so
    // that getPort reports it.
    socklen_t length = sizeof (address);
    ::getsockname (socketHandle, reinterpret_cast<sockaddr*> (&address), &length);

    int wake[2] = { -1, -1 };

    // The pipe is the stop signal: stop writes a byte to wakeWrite, and run's poll watches
    // wakeRead beside the socket.
    if (::pipe2 (wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        const auto error = errno;
        closeSockets();
        return juce::Result::fail (juce::String ("Cannot make the receiver's stop signal: ")
                                   + juce::String (std::strerror (error)));
    }

    wakeRead = wake[0];
    wakeWrite = wake[1];

    decoder.reset();
    decoder.setInversion (inversion);
    boundPort = ntohs (address.sin_port);
    // running is set before the thread starts; a failed start undoes it and closes the handles.
    running = true;

    if (! startThread (juce::Thread::Priority::high))
    {
        running = false;
        boundPort = 0;
        closeSockets();
        return juce::Result::fail ("Cannot start the receiver's thread");
    }

    return juce::Result::ok();
}

void OscReceiver::stop()
{
    // wakeWrite is open only after a start got past making the pipe, so a receiver never started,
    // or already stopped, skips the thread shutdown.
    if (wakeWrite >= 0)
    {
        // The flag is set before the byte is written, so a thread woken by a datagram at that
        // moment still leaves at its loop test.
        signalThreadShouldExit();
        const std::uint8_t byte = 1;
        [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1);
        stopThread (stopTimeoutMs);
    }

    // Closing comes after stopThread, so the handles are not closed under a poll still waiting on
    // them.
    closeSockets();
    running = false;
    boundPort = 0;
}

void OscReceiver::closeSockets() noexcept
{
    closeHandle (socketHandle);
    closeHandle (wakeRead);
    closeHandle (wakeWrite);
}

void OscReceiver::run()
{
    pollfd handles[2] = { { socketHandle, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };

    while (! threadShouldExit())
    {
        // poll waits with no timeout; an interrupted call loops back, and any other error ends the
        // thread.
        if (::poll (handles, 2, -1) < 0 && errno != EINTR)
            break;

        // A byte on the pipe means stop was called; datagrams still queued are left unread.
        if ((handles[1].revents & POLLIN) != 0)
            break;

        // Every datagram waiting is read before sleeping again; MSG_TRUNC returns a datagram's whole length.
        for (;;)
        {
            const auto received = ::recv (socketHandle, buffer.data(), buffer.size(), MSG_TRUNC);

            // On the non-blocking socket recv fails once the queue is empty, and control returns
            // to poll.
            if (received < 0)
                break;

            packets.fetch_add (1, std::memory_order_relaxed);

            // MSG_TRUNC lets received exceed the buffer; with one spare byte, a datagram of
            // exactly 8192 bytes is handled while one of 8193 is counted as too long.
            if ((std::size_t) received > maximumPacketSize)
                tooLong.fetch_add (1, std::memory_order_relaxed);
            else
                handlePacket (buffer.data(), (std::size_t) received);
        }
    }
}

void OscReceiver::handlePacket (const std::uint8_t* data, std::size_t size) noexcept
{
    auto anyApplied = false;

    const auto wellFormed =
        OscPacket::forEachMessage (data,
                                   size,
                                   [&] (const OscMessage& message)
                                   {
                                       switch (decoder.decode (message))
                                       {
                                           case TrackerMessageDecoder::Outcome::applied:
                                               applied.fetch_add (1, std::memory_order_relaxed);
                                               anyApplied = true;
                                               break;
                                           case TrackerMessageDecoder::Outcome::unknownAddress:
                                               unknownAddress.fetch_add (1, std::memory_order_relaxed);
                                               break;
                                           case TrackerMessageDecoder::Outcome::wrongArguments:
                                               wrongArguments.fetch_add (1, std::memory_order_relaxed);
                                               break;
                                           case TrackerMessageDecoder::Outcome::notFinite:
                                               notFinite.fetch_add (1, std::memory_order_relaxed);
                                               break;
                                           case TrackerMessageDecoder::Outcome::outOfRange:
                                               outOfRange.fetch_add (1, std::memory_order_relaxed);
                                               break;
                                       }
                                   });

    if (! wellFormed)
        malformed.fetch_add (1, std::memory_order_relaxed);

    if (anyApplied)
    {
        destination.publish (decoder.getOrientation());
        // The millisecond counter can read 0, which getLastAppliedTime reserves for no message
        // yet, so 1 is stored instead.
        lastAppliedTime = juce::jmax ((std::uint32_t) 1, juce::Time::getMillisecondCounter());
    }
}

OscReceiver::Counters OscReceiver::getCounters() const noexcept
{
    // Each counter is loaded separately, so a snapshot taken while packets arrive may mix counts
    // from slightly different moments.
    Counters counters;
    counters.packets = packets.load (std::memory_order_relaxed);
    counters.applied = applied.load (std::memory_order_relaxed);
    counters.malformed = malformed.load (std::memory_order_relaxed);
    counters.tooLong = tooLong.load (std::memory_order_relaxed);
    counters.unknownAddress = unknownAddress.load (std::memory_order_relaxed);
    counters.wrongArguments = wrongArguments.load (std::memory_order_relaxed);
    counters.notFinite = notFinite.load (std::memory_order_relaxed);
    counters.outOfRange = outOfRange.load (std::memory_order_relaxed);
    return counters;
}

} // namespace korvane
