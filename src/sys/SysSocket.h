#pragma once
#include <cstdint>
#include <vector>

// Datagram sockets for the network transports. Every socket is non-blocking: no call here waits.
// Sockets are small positive handles of this layer (never 0, so 0 can mean "none" above it);
// -1 is a failure. Addresses are held in one plain form for both families, so nothing above this
// layer sees the system's socket structures.
namespace sys {

constexpr int kAddrFamilyInet = 2;
constexpr int kAddrFamilyIpx = 6;

struct SockAddr {
    int family = kAddrFamilyInet;
    uint32_t ipv4 = 0;        // host order: 127.0.0.1 is 0x7F000001
    uint8_t ipxNet[4] = {};
    uint8_t ipxNode[6] = {};
    int port = 0;             // host order; the socket number for IPX
};

// The system's socket library, started once per user (the network session): 1 or 0.
int SocketStartup();
void SocketCleanup();

// A non-blocking UDP socket, or -1.
int SocketOpenUdp();
// A non-blocking IPX datagram socket with broadcasting on, or -1 where the system has no IPX.
int SocketOpenIpx();
void SocketClose(int socket);

int SocketBind(int socket, const SockAddr& addr);          // 1 or 0
int SocketSetBroadcast(int socket, int on);                 // 1 or 0
int SocketGetName(int socket, SockAddr* addr);              // 1 or 0

// 1 when a datagram waits (whatever its size), 0 when none or on error.
int SocketPeek(int socket);
// Bytes waiting to be read, or -1 when the query fails.
int SocketBytesWaiting(int socket);
// Reads one datagram into buffer: its length (cut to size when larger), 0 when none waits or on
// error. A stale error of an earlier send (a peer's port that was closed) is passed over.
int SocketRecvFrom(int socket, void* buffer, int size, SockAddr* from);
// Bytes sent, or -1.
int SocketSendTo(int socket, const void* data, int length, const SockAddr& to);

// The computer's host name (at most size - 1 characters): 1 or 0.
int HostName(char* name, int size);
// The IPv4 addresses (host order) that name resolves to, in the resolver's order.
std::vector<uint32_t> HostAddresses(const char* name);
// The name of the host at ipv4 (host order), at most size - 1 characters: 1 or 0.
int HostNameOfAddress(uint32_t ipv4, char* name, int size);
// The IPv4 addresses (host order) of the computer's network interfaces that are up.
std::vector<uint32_t> InterfaceAddresses();

} // namespace sys
