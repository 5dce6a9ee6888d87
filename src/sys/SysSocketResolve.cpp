// Host names and their addresses for the datagram sockets: the same resolver calls on both
// systems.
#include "sys/SysSocket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace sys {

int HostName(char* name, int size)
{
    if (size <= 0 || gethostname(name, size) != 0) return 0;
    // A host name that was cut to fit may lack its terminator, so the last byte is set here.
    name[size - 1] = '\0';
    return 1;
}

std::vector<uint32_t> HostAddresses(const char* name)
{
    std::vector<uint32_t> result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (!name || getaddrinfo(name, nullptr, &hints, &list) != 0) return result;
    for (addrinfo* at = list; at; at = at->ai_next) {
        if (at->ai_family != AF_INET || !at->ai_addr) continue;
        uint32_t ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr);
        bool seen = false;
        // Repeats are dropped by searching rather than sorting, which keeps the resolver's order.
        for (uint32_t known : result) seen = seen || known == ipv4;
        if (!seen) result.push_back(ipv4);
    }
    freeaddrinfo(list);
    return result;
}

int HostNameOfAddress(uint32_t ipv4, char* name, int size)
{
    if (size <= 0) return 0;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(ipv4);
    // NI_NAMEREQD makes an address without a name fail instead of returning its digits as text.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, name, static_cast<socklen_t>(size), nullptr,
                    0, NI_NAMEREQD) != 0)
        return 0;
    name[size - 1] = '\0';
    return 1;
}

} // namespace sys
