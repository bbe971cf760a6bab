/*
 * Runs a measurement in a forked child and carries its numbers back through a pipe. The child
 * writes a 64-bit count followed by the raw doubles, and exits with status 0 only if both writes
 * complete. The parent reads until end of file or the deadline, kills the child on timeout, and
 * reaps it. Any failure on either side gives an empty vector.
 */
#include "FreshProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace korvane::bench
{
namespace
{
bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = write (fd, bytes, size);

        // A short write loops to send the rest; an error or a write of nothing fails the whole
        // transfer.
        if (written <= 0)
            return false;

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}
} // namespace

std::vector<double> measureInFreshProcess (const std::function<std::vector<double>()>& measure, int timeoutSeconds)
{
    int fds[2];

    // Without a pipe no child is started.
    if (pipe (fds) != 0)
        return {};

    const auto child = fork();

    if (child < 0)
    {
        close (fds[0]);
        close (fds[1]);
        return {};
    }

    if (child == 0)
    {
        close (fds[0]);
        int status = 1;

        // An exception from measure leaves status 1; the catch keeps it from unwinding through the
        // parent's copied stack frames.
        try
        {
            const auto values = measure();
            const auto count = (std::uint64_t) values.size();

            if (writeAll (fds[1], &count, sizeof (count))
                && writeAll (fds[1], values.data(), sizeof (double) * values.size()))
                status = 0;
        }
        catch (...)
        {
        }

        close (fds[1]);
        // _exit skips destructors and atexit handlers, which would otherwise act on the state
        // copied from the parent.
        _exit (status);
    }

    // The parent drops its write end, so read sees end of file once the child closes its own.
    close (fds[1]);
    std::vector<char> received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
    bool timedOut = false;

    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0)
        {
            timedOut = true;
            break;
        }

        pollfd descriptor{ fds[0], POLLIN, 0 };

        // A timeout or interrupted poll goes back to recheck the deadline.
        if (poll (&descriptor, 1, (int) left) <= 0)
            continue;

        char buffer[4096];
        const auto got = read (fds[0], buffer, sizeof (buffer));

        // A read of 0 is end of file; a negative one is an error and also ends reading.
        if (got <= 0)
            break;

        received.insert (received.end(), buffer, buffer + got);
    }

    close (fds[0]);

    // The killed child is still reaped by the waitpid below.
    if (timedOut)
        kill (child, SIGKILL);

    int status = 0;
    waitpid (child, &status, 0);

    std::uint64_t count = 0;

    if (timedOut || ! WIFEXITED (status) || WEXITSTATUS (status) != 0 || received.size() < sizeof (count))
        return {};

    std::memcpy (&count, received.data(), sizeof (count));

    // The size must match the count exactly: 3 values need 8 + 24 = 32 bytes.
    if (received.size() != sizeof (count) + count * sizeof (double))
        return {};

    std::vector<double> values ((size_t) count);
    std::memcpy (values.data(), received.data() + sizeof (count), sizeof (double) * (size_t) count);
    return values;
}

} // namespace korvane::bench
