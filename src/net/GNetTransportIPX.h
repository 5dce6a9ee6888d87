#pragma once
#include "net/GNetTransport.h"

// The transport over IPX, where the system offers IPX sockets (Linux has none: opening one fails,
// "CANNOT OPEN IPX SOCKET" is logged and the transport stays uninitialised). The session never
// initialises it; its address texts are "nnnnnnnn:hhhhhhhhhhhh:port" (network and node in
// hexadecimal, the socket number in decimal).
class GNetTransportIPX : public GNetTransport {
public:
    GNetTransportIPX();
    ~GNetTransportIPX() override;

    int Init() override;
    int CloseControlSocket() override;
    int OpenSocket(int port) override;
    int CloseSocket(int socket) override;
    int CheckIncoming() override;
    int IsDataWaiting(int socket) override;
    int Read(int socket, void* buffer, int size, sys::SockAddr& from) override;
    int Write(int socket, const void* data, int length, const sys::SockAddr& to) override;
    int Broadcast(int socket, const void* data, int length) override;
    const char* AddrToString(const sys::SockAddr& addr) override;
    int StringToAddr(const char* text, sys::SockAddr& addr) override;
    int GetLocalAddr(int socket, sys::SockAddr& addr) override;
    int AddrToHostName(const sys::SockAddr& addr, char* name) override;
    // 12 characters: a node on network 0; 21: network and node; 22 to 27: a whole address.
    int HostNameToAddr(const char* text, sys::SockAddr& addr) override;
    int CompareAddr(const sys::SockAddr& a, const sys::SockAddr& b) override;
    int GetKind() override { return 1; }

    sys::SockAddr broadcastAddr;   // network 0, node FF:FF:FF:FF:FF:FF, the session port
};
