/*
 * Runs non-blocking UDP and IPX datagram sockets on Winsock. Callers hold integer handles, which
 * Native turns back into a SOCKET through the shared table g_sockets. Addresses pass through
 * ToNative and FromNative, so IPv4 addresses and ports are in host byte order on the caller's side
 * and in network order on Winsock's. SocketStartup has to succeed before a socket is opened.
 */
#include "sys/SysSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wsipx.h>

#include <cstring>

#include "sys/SysSocketTable.h"

namespace sys {
namespace {

SocketTable g_sockets;

// Folds the table's own "none" value into INVALID_SOCKET, so the callers have a single value to
// test.
SOCKET Native(int socket)
{
    intptr_t native = g_sockets.Get(socket);
    return native == SocketTable::kNone ? INVALID_SOCKET : static_cast<SOCKET>(native);
}

// The system form of an address: a sockaddr_in or a SOCKADDR_IPX inside a storage of either size.
union NativeAddr {
    sockaddr any;
    sockaddr_in in;
    SOCKADDR_IPX ipx;
    sockaddr_storage storage;
};

// A family other than IPX is treated as IPv4. The result is the size of the structure filled in,
// which bind and sendto need beside the pointer. The host-order address 0x7F000001 is stored as
// the bytes 7F 00 00 01, that is 127.0.0.1.
int ToNative(const SockAddr& addr, NativeAddr* out)
{
    // Clears the padding and the fields that the chosen family does not set.
    std::memset(out, 0, sizeof *out);
    if (addr.family == kAddrFamilyIpx) {
        out->ipx.sa_family = AF_IPX;
        std::memcpy(out->ipx.sa_netnum, addr.ipxNet, 4);
        std::memcpy(out->ipx.sa_nodenum, addr.ipxNode, 6);
        out->ipx.sa_socket = htons(static_cast<u_short>(addr.port));
        return sizeof out->ipx;
    }
    out->in.sin_family = AF_INET;
    out->in.sin_port = htons(static_cast<u_short>(addr.port));
    out->in.sin_addr.s_addr = htonl(addr.ipv4);
    return sizeof out->in;
}

int FromNative(const NativeAddr& in, SockAddr* addr)
{
    *addr = SockAddr{};
    if (in.any.sa_family == AF_INET) {
        addr->family = kAddrFamilyInet;
        addr->ipv4 = ntohl(in.in.sin_addr.s_addr);
        addr->port = ntohs(in.in.sin_port);
        return 1;
    }
    if (in.any.sa_family == AF_IPX) {
        addr->family = kAddrFamilyIpx;
        std::memcpy(addr->ipxNet, in.ipx.sa_netnum, 4);
        std::memcpy(addr->ipxNode, in.ipx.sa_nodenum, 6);
        addr->port = ntohs(in.ipx.sa_socket);
        return 1;
    }
    // The caller's address has already been reset to its defaults when the family is unknown.
    return 0;
}

int MakeNonBlocking(SOCKET s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

// After a send to a port nobody listens on, Windows reports WSAECONNRESET on the next receive of
// the same UDP socket. It says nothing about the datagrams waiting, so the read is simply repeated.
bool IsStaleSendError(int error)
{
    return error == WSAECONNRESET || error == WSAENETRESET || error == WSAEINTR;
}

} // namespace

// Winsock counts successful startups, so each one needs its own SocketCleanup.
int SocketStartup()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void SocketCleanup()
{
    WSACleanup();
}

int SocketOpenUdp()
{
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return -1;
    // A blocking socket would stall SocketPeek and SocketRecvFrom whenever nothing is waiting, so
    // one that cannot be switched is closed and refused.
    if (!MakeNonBlocking(s)) {
        closesocket(s);
        return -1;
    }
    return g_sockets.Add(static_cast<intptr_t>(s));
}

int SocketOpenIpx()
{
    SOCKET s = ::socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX);
    if (s == INVALID_SOCKET) return -1;
    BOOL on = TRUE;
    // Broadcast is switched on here for IPX, while a UDP socket gets it through
    // SocketSetBroadcast.
    if (!MakeNonBlocking(s) ||
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
        closesocket(s);
        return -1;
    }
    return g_sockets.Add(static_cast<intptr_t>(s));
}

void SocketClose(int socket)
{
    intptr_t native = g_sockets.Remove(socket);
    if (native != SocketTable::kNone) closesocket(static_cast<SOCKET>(native));
}

int SocketBind(int socket, const SockAddr& addr)
{
    SOCKET s = Native(socket);
    if (s == INVALID_SOCKET) return 0;
    NativeAddr native;
    int length = ToNative(addr, &native);
    return bind(s, &native.any, length) == 0;
}

int SocketSetBroadcast(int socket, int on)
{
    SOCKET s = Native(socket);
    if (s == INVALID_SOCKET) return 0;
    BOOL value = on ? TRUE : FALSE;
    return setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// After a bind to port 0 this tells which port the system chose.
int SocketGetName(int socket, SockAddr* addr)
{
    SOCKET s = Native(socket);
    if (s == INVALID_SOCKET) return 0;
    NativeAddr native;
    std::memset(&native, 0, sizeof native);
    int length = sizeof native;
    if (getsockname(s, &native.any, &length) != 0) return 0;
    return FromNative(native, addr);
}

int SocketPeek(int socket)
{
    SOCKET s = Native(socket);
    if (s == INVALID_SOCKET) return 0;
    char byte;
    // Each failed call uses up one pending send error, and the limit keeps a persistent error from
    // holding the caller here.
    for (int tries = 0; tries < 64; ++tries) {
        // An empty datagram makes recvfrom return 0, which is not an error, so it counts as
        // waiting.
        if (recvfrom(s, &byte, 1, MSG_PEEK, nullptr, nullptr) != SOCKET_ERROR) return 1;
        int error = WSAGetLastError();
        // A datagram larger than the one-byte peek still waits.
        if (error == WSAEMSGSIZE) return 1;
        if (!IsStaleSendError(error)) return 0;
    }
    return 0;
}

int SocketBytesWaiting(int socket)
{
    SOCKET s = Native(socket);
    if (s == INVALID_SOCKET) return -1;
    u_long bytes = 0;
    if (ioctlsocket(s, FIONREAD, &bytes) != 0) return -1;
    return static_cast<int>(bytes);
}

// Returns the bytes received. An empty datagram, no datagram, a bad handle and an error all give
// 0.
int SocketRecvFrom(int socket, void* buffer, int size, SockAddr* from)
{
    SOCKET s = Native(socket);
    if (s == INVALID_SOCKET || size <= 0) return 0;
    for (int tries = 0; tries < 64; ++tries) {
        NativeAddr native;
        std::memset(&native, 0, sizeof native);
        // recvfrom replaces the length with the size of the address it wrote, so each try starts
        // again with the full room.
        int length = sizeof native;
        int n = recvfrom(s, static_cast<char*>(buffer), size, 0, &native.any, &length);
        int error = n == SOCKET_ERROR ? WSAGetLastError() : 0;
        // A datagram larger than the buffer arrives cut, as on POSIX systems; the caller's
        // length check refuses it and the draining goes on.
        if (n == SOCKET_ERROR && error == WSAEMSGSIZE) n = size;
        // A cut datagram leaves here too: 1400 bytes read into a buffer of 1024 return 1024, and
        // Winsock drops the rest.
        if (n != SOCKET_ERROR) {
            if (from && !FromNative(native, from)) *from = SockAddr{};
            return n;
        }
        if (!IsStaleSendError(error)) return 0;
    }
    return 0;
}

int SocketSendTo(int socket, const void* data, int length, const SockAddr& to)
{
    SOCKET s = Native(socket);
    if (s == INVALID_SOCKET || length < 0) return -1;
    NativeAddr native;
    int addrLength = ToNative(to, &native);
    int n = sendto(s, static_cast<const char*>(data), length, 0, &native.any, addrLength);
    // A send that would have to wait also fails on a non-blocking socket and gives -1.
    return n == SOCKET_ERROR ? -1 : n;
}

std::vector<uint32_t> InterfaceAddresses()
{
    std::vector<uint32_t> result;
    // The socket only carries the query and is closed again below.
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return result;
    INTERFACE_INFO list[32];
    DWORD bytes = 0;
    if (WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list, &bytes, nullptr, nullptr) == 0) {
        // The system reports bytes, not entries: with entries of 76 bytes, 228 bytes mean 3
        // interfaces.
        size_t count = bytes / sizeof list[0];
        for (size_t i = 0; i < count && i < 32; ++i) {
            if (!(list[i].iiFlags & IFF_UP) || list[i].iiAddress.Address.sa_family != AF_INET) continue;
            result.push_back(ntohl(list[i].iiAddress.AddressIn.sin_addr.s_addr));
        }
    }
    closesocket(s);
    return result;
}

} // namespace sys
