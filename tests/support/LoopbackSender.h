#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace korvane::test
{

/** Sends UDP datagrams to a port of the loopback address, as a head tracker on the same computer does. */
class LoopbackSender
{
public:
    LoopbackSender()
        : handle (::socket (AF_INET, SOCK_DGRAM, 0))
    {
    }

    ~LoopbackSender() { ::close (handle); }

    LoopbackSender (const LoopbackSender&) = delete;
    LoopbackSender& operator= (const LoopbackSender&) = delete;

    bool send (int port, const std::vector<std::uint8_t>& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons ((std::uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return ::sendto (handle,
                         bytes.data(),
                         bytes.size(),
                         0,
                         reinterpret_cast<const sockaddr*> (&address),
                         sizeof (address))
            == (ssize_t) bytes.size();
    }

private:
    int handle;
};

} // namespace korvane::test
