#pragma once
#include <vector>

#include "net/GNetTransport.h"

// The transport of every game: UDP over IPv4.
//
// The control socket (opened by Init) and the listen socket are bound to any address, since on
// some systems only such sockets receive broadcasts; sockets opened after the own address is known
// are bound to it, so the peers of a server see the address it advertises.
class GNetTransportUDP : public GNetTransport {
public:
    GNetTransportUDP();
    ~GNetTransportUDP() override;

    int Init() override;
    int OpenSocket(int port) override;
    int CloseSocket(int socket) override;
    int Listen(int on) override;
    int CheckIncoming() override;
    int IsDataWaiting(int socket) override;
    int Read(int socket, void* buffer, int size, sys::SockAddr& from) override;
    int Write(int socket, const void* data, int length, const sys::SockAddr& to) override;
    int Broadcast(int socket, const void* data, int length) override;
    // "%d.%d.%d.%d:%d", the most significant address byte first.
    const char* AddrToString(const sys::SockAddr& addr) override;
    int StringToAddr(const char* text, sys::SockAddr& addr) override;
    // The socket's address; 0.0.0.0 and 127.0.0.1 become the own address.
    int GetLocalAddr(int socket, sys::SockAddr& addr) override;
    int AddrToHostName(const sys::SockAddr& addr, char* name) override;
    // A text starting with a digit is a possibly partial dotted address (see ParseDotted: the
    // missing high bytes come from the own address); any other text is a host name, on the
    // session port.
    int HostNameToAddr(const char* text, sys::SockAddr& addr) override;
    int CompareAddr(const sys::SockAddr& a, const sys::SockAddr& b) override;
    int GetKind() override { return 0; }

    // Finds the own address once (while it is 0): the fixed one when set, otherwise by
    // ChooseOwnAddress from the host name's addresses and the interfaces.
    void FindOwnAddress();
    // The first host address that is not loopback; else the first interface address that is not
    // loopback; else 127.0.0.1. (A host name often resolves to a loopback address alone, and a
    // server that advertised it could never be reached.) Addresses in host order.
    static uint32_t ChooseOwnAddress(const std::vector<uint32_t>& hostAddresses,
                                     const std::vector<uint32_t>& interfaceAddresses);

    char ownAddressText[256] = "INADDR_ANY";
    int broadcastSocket = 0;
    uint32_t ownAddress = 0;            // host order; 0 until found
    sys::SockAddr broadcastAddr;
    // Settable for tests and runs of several computers on one machine (KESTRUNDO_NET_TEST):
    // the address Init broadcasts to (host order; 255.255.255.255 unless set), and an own
    // address that FindOwnAddress takes instead of looking (0: look).
    uint32_t broadcastIpv4 = 0xFFFFFFFFu;
    uint32_t fixedOwnAddress = 0;

private:
    int OpenBoundSocket(uint32_t ipv4, int port);
};
