/*
 * Wraps non-blocking IPv4 UDP sockets behind small integer handles. SocketOpenUdp puts a
 * descriptor into the shared table, the other calls look it up there through Native, and
 * SocketClose takes it out again. Addresses cross the interface in host byte order and are
 * converted at the edge by ToNative and FromNative. Failure is reported by return value, and what
 * that value is differs from call to call.
 */
#include "sys/SysSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sys/SysSocketTable.h"

namespace sys {
namespace {

SocketTable g_sockets;

// Callers take a negative result to mean that the handle names no open socket.
int Native(int socket)
{
    return static_cast<int>(g_sockets.Get(socket));
}

sockaddr_in ToNative(const SockAddr& addr)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(addr.port));
    in.sin_addr.s_addr = htonl(addr.ipv4);
    return in;
}

void FromNative(const sockaddr_in& in, SockAddr* addr)
{
    *addr = SockAddr{};
    addr->family = kAddrFamilyInet;
    addr->ipv4 = ntohl(in.sin_addr.s_addr);
    addr->port = ntohs(in.sin_port);
}

} // namespace

int SocketStartup() { return 1; }
void SocketCleanup() {}

int SocketOpenUdp()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return -1;
    // The existing flags are read first so that setting O_NONBLOCK keeps them.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return g_sockets.Add(fd);
}

// Linux has no IPX sockets.
int SocketOpenIpx() { return -1; }

void SocketClose(int socket)
{
    // The entry leaves the table before the descriptor is closed, so a second close of the same
    // handle finds nothing to close.
    intptr_t fd = g_sockets.Remove(socket);
    if (fd != SocketTable::kNone) ::close(static_cast<int>(fd));
}

int SocketBind(int socket, const SockAddr& addr)
{
    int fd = Native(socket);
    if (fd < 0 || addr.family != kAddrFamilyInet) return 0;
    sockaddr_in in = ToNative(addr);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0;
}

int SocketSetBroadcast(int socket, int on)
{
    int fd = Native(socket);
    if (fd < 0) return 0;
    int value = on ? 1 : 0;
    return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

int SocketGetName(int socket, SockAddr* addr)
{
    int fd = Native(socket);
    if (fd < 0) return 0;
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) != 0 || in.sin_family != AF_INET) return 0;
    FromNative(in, addr);
    return 1;
}

int SocketPeek(int socket)
{
    int fd = Native(socket);
    if (fd < 0) return 0;
    char byte;
    for (;;) {
        ssize_t n = recvfrom(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT, nullptr, nullptr);
        // Zero counts as waiting too: an empty datagram is still one to be received.
        if (n >= 0) return 1;
        // A refused earlier send is reported once and the next call sees the queue itself.
        if (errno == ECONNREFUSED || errno == EINTR) continue;
        return 0;
    }
}

int SocketBytesWaiting(int socket)
{
    int fd = Native(socket);
    if (fd < 0) return -1;
    int bytes = 0;
    // For a UDP socket Linux reports the size of the next datagram, not the sum of the queue, and
    // 0 when none waits.
    if (ioctl(fd, FIONREAD, &bytes) != 0) return -1;
    return bytes;
}

int SocketRecvFrom(int socket, void* buffer, int size, SockAddr* from)
{
    int fd = Native(socket);
    if (fd < 0 || size <= 0) return 0;
    for (;;) {
        sockaddr_in in{};
        socklen_t length = sizeof in;
        // A datagram longer than size is cut to fit and its rest is lost.
        ssize_t n = recvfrom(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&in), &length);
        if (n >= 0) {
            if (from) FromNative(in, from);
            return static_cast<int>(n);
        }
        if (errno == ECONNREFUSED || errno == EINTR) continue;
        // An empty queue and an empty datagram both give 0, but from is filled in for the datagram
        // alone.
        return 0;
    }
}

int SocketSendTo(int socket, const void* data, int length, const SockAddr& to)
{
    int fd = Native(socket);
    if (fd < 0 || length < 0 || to.family != kAddrFamilyInet) return -1;
    sockaddr_in in = ToNative(to);
    // MSG_NOSIGNAL makes a failed send return an error rather than raise SIGPIPE.
    ssize_t n = sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&in), sizeof in);
    return n < 0 ? -1 : static_cast<int>(n);
}

std::vector<uint32_t> InterfaceAddresses()
{
    std::vector<uint32_t> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* at = list; at; at = at->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET || !(at->ifa_flags & IFF_UP)) continue;
        result.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr.s_addr));
    }
    freeifaddrs(list);
    return result;
}

} // namespace sys
