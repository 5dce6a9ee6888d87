#pragma once
#include <cstdint>

#include "sys/SysSocket.h"

class GNetMessage;

// The datagram sockets of one address family behind one interface, so the session can open
// sockets, listen on the session port, read and write packets, broadcast on the local network and
// turn addresses into text and back without knowing the family. Every socket is non-blocking and
// polled from the main thread only: no operation waits.
//
// The operations keep their fixed order (the session and the tests' shims override them). The
// base versions do nothing and return 0, except where every family does the same: shutting down,
// listening, the packet forms of reading and writing, and the ports of addresses.
class GNetTransport {
public:
    static constexpr int kSessionPort = 9696;

    GNetTransport();
    virtual ~GNetTransport();
    GNetTransport(const GNetTransport&) = delete;
    GNetTransport& operator=(const GNetTransport&) = delete;

    // Opens the control socket and prepares the broadcast address; nothing when initialised.
    virtual int Init();
    // Closes the control socket (and the listen socket) when initialised.
    virtual int Shutdown();
    virtual int CloseControlSocket();
    // A non-blocking datagram socket on port (0: any free port), or -1.
    virtual int OpenSocket(int port);
    virtual int CloseSocket(int socket);
    // on: opens the listen socket on the session port when none is open; off: closes it.
    virtual int Listen(int on);
    // The listen socket when a datagram waits on it, else -1.
    virtual int CheckIncoming();
    virtual int IsDataWaiting(int socket);
    virtual int ReadMessage(int socket, GNetMessage& message, sys::SockAddr& from);
    // The length of the datagram read, 0 when none waits or on error.
    virtual int Read(int socket, void* buffer, int size, sys::SockAddr& from);
    virtual int WriteMessage(int socket, GNetMessage& message, const sys::SockAddr& to);
    // Bytes sent, 0 on error.
    virtual int Write(int socket, const void* data, int length, const sys::SockAddr& to);
    virtual int BroadcastMessage(int socket, GNetMessage& message);
    virtual int Broadcast(int socket, const void* data, int length);
    // The address as text, in a buffer of the transport that the next call overwrites.
    virtual const char* AddrToString(const sys::SockAddr& addr);
    // 0, or -1 when the text is not an address of the family.
    virtual int StringToAddr(const char* text, sys::SockAddr& addr);
    virtual int GetLocalAddr(int socket, sys::SockAddr& addr);
    // name holds at least kHostNameSize characters.
    virtual int AddrToHostName(const sys::SockAddr& addr, char* name);
    virtual int HostNameToAddr(const char* text, sys::SockAddr& addr);
    // kAddrOtherHost, kAddrOtherPort (same host) or kAddrSame (same host and port).
    virtual int CompareAddr(const sys::SockAddr& a, const sys::SockAddr& b);
    static constexpr int kAddrOtherHost = -1;
    static constexpr int kAddrSame = 0;
    static constexpr int kAddrOtherPort = 1;
    // The same computer, whatever port: CompareAddr is not kAddrOtherHost.
    bool SameHost(const sys::SockAddr& a, const sys::SockAddr& b) { return CompareAddr(a, b) != kAddrOtherHost; }
    // The same socket of the same computer.
    bool SameAddr(const sys::SockAddr& a, const sys::SockAddr& b) { return CompareAddr(a, b) == kAddrSame; }
    virtual int GetAddrPort(const sys::SockAddr& addr);
    virtual int SetAddrPort(sys::SockAddr& addr, int port);
    // 0 for UDP, 1 for IPX.
    virtual int GetKind() = 0;

    static constexpr int kHostNameSize = 64;

    const char* name = "";
    int initialised = 0;
    int controlSocket = 0;
    int listenSocket = -1;
    // Where a server's answers leave from: opened by the session, closed with the listen socket;
    // -1 before the first try, 0 after a try failed.
    int replySocket = -1;
    uint32_t lastQueryTime = 0;   // ms, of the session's last server query on this transport
    // The session port. A test takes a port of its own so it never meets a running game;
    // whole-program runs take it from KESTRUNDO_NET_TEST (see ReadTestEnvironment).
    int sessionPort = kSessionPort;

protected:
    // The control socket on any free port: 1, or 0 after the report line (the one text both
    // families write).
    int OpenControlSocket();

    // The settings of KESTRUNDO_NET_TEST, "port[,broadcast address[,own address]]" (for example
    // "19696,127.255.255.255,127.0.0.2"), so whole-program runs on one machine need no network.
    // Fields that are not given or do not parse keep their values.
    static void ReadTestEnvironment(int* port, uint32_t* broadcast, uint32_t* own);

    // Reads a dotted IPv4 address of 1 to 4 groups of 1 to 3 digits (each at most 255), then
    // optionally ":" and a port (at most 65535). The k groups given are the k low bytes; the
    // higher bytes come from `own`, the port from defaultPort when not given. With requireFull
    // the text must hold all four groups. 0, or -1 for any other text.
    static int ParseDotted(const char* text, uint32_t own, int defaultPort, bool requireFull, sys::SockAddr* out);

    char m_addrText[64] = {};
};
