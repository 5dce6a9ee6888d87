/*
 * Runs the transport over UDP sockets and settles which IPv4 address this computer gives as its
 * own. Init sets ownAddress to 0, so the control socket is bound to any address. The first
 * successful pass into listening calls FindOwnAddress, and from then on OpenSocket binds to the
 * address found, while GetLocalAddr and HostNameToAddr fill in from it. broadcastSocket remembers
 * which socket was last given permission to broadcast. IPv4 addresses are plain 32-bit numbers
 * with the first group in the top byte.
 */
#include "net/GNetTransportUDP.h"

#include <cstdio>

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

bool IsLoopback(uint32_t ipv4)
{
    return (ipv4 >> 24) == 127;
}

} // namespace

GNetTransportUDP::GNetTransportUDP()
{
    name = "UDP/IP";
    // The base constructor has already taken the port from the same setting, so it is dropped
    // here. The two addresses keep their defaults when not given.
    int unusedPort = 0;
    ReadTestEnvironment(&unusedPort, &broadcastIpv4, &fixedOwnAddress);
}

GNetTransportUDP::~GNetTransportUDP()
{
    if (initialised) Shutdown();
}

int GNetTransportUDP::Init()
{
    if (initialised) return 1;
    // Must precede OpenControlSocket, which binds to ownAddress through OpenSocket. After a
    // Shutdown and a new Init, an address found earlier would otherwise tie the control socket to
    // it.
    ownAddress = 0;
    std::snprintf(ownAddressText, sizeof ownAddressText, "INADDR_ANY");
    if (!OpenControlSocket()) return 0;
    broadcastAddr = sys::SockAddr{};
    broadcastAddr.ipv4 = broadcastIpv4;
    broadcastAddr.port = sessionPort;
    initialised = 1;
    return 1;
}

int GNetTransportUDP::OpenBoundSocket(uint32_t ipv4, int port)
{
    int socket = sys::SocketOpenUdp();
    if (socket < 0) return -1;
    sys::SockAddr addr;
    addr.ipv4 = ipv4;
    addr.port = port;
    if (!sys::SocketBind(socket, addr)) {
        sys::SocketClose(socket);
        return -1;
    }
    return socket;
}

int GNetTransportUDP::OpenSocket(int port)
{
    return OpenBoundSocket(ownAddress, port);
}

int GNetTransportUDP::CloseSocket(int socket)
{
    if (socket <= 0) return 0;
    // The system may give a closed socket's number to the next one opened. If the old number
    // stayed here, Broadcast would take the new socket for one already enabled and skip the
    // permission.
    if (socket == broadcastSocket) broadcastSocket = 0;
    sys::SocketClose(socket);
    return 1;
}

int GNetTransportUDP::Listen(int on)
{
    // The base class handles the rest: it refuses when not initialised, closes when on is 0, and
    // reports success when a listen socket is already open.
    if (!initialised || !on || listenSocket > 0) return GNetTransport::Listen(on);
    FindOwnAddress();
    // Bound to any address: a socket bound to the own address never receives the broadcast
    // queries of browsing computers on some systems. GetLocalAddr still reports the own address.
    listenSocket = OpenBoundSocket(0, sessionPort);
    return listenSocket > 0;
}

int GNetTransportUDP::CheckIncoming()
{
    if (listenSocket > 0 && sys::SocketPeek(listenSocket)) return listenSocket;
    return -1;
}

int GNetTransportUDP::IsDataWaiting(int socket)
{
    return sys::SocketPeek(socket);
}

int GNetTransportUDP::Read(int socket, void* buffer, int size, sys::SockAddr& from)
{
    return sys::SocketRecvFrom(socket, buffer, size, &from);
}

int GNetTransportUDP::Write(int socket, const void* data, int length, const sys::SockAddr& to)
{
    int sent = sys::SocketSendTo(socket, data, length, to);
    return sent < 0 ? 0 : sent;
}

int GNetTransportUDP::Broadcast(int socket, const void* data, int length)
{
    // Permission is requested only when the socket differs from the last one enabled. If the
    // request fails, broadcastSocket is unchanged, so the next call asks again.
    if (socket != broadcastSocket) {
        if (!sys::SocketSetBroadcast(socket, 1)) return -1;
        broadcastSocket = socket;
    }
    return Write(socket, data, length, broadcastAddr);
}

const char* GNetTransportUDP::AddrToString(const sys::SockAddr& addr)
{
    std::snprintf(m_addrText, sizeof m_addrText, "%d.%d.%d.%d:%d", static_cast<int>(addr.ipv4 >> 24),
                  static_cast<int>(addr.ipv4 >> 16 & 0xFF), static_cast<int>(addr.ipv4 >> 8 & 0xFF),
                  static_cast<int>(addr.ipv4 & 0xFF), addr.port);
    return m_addrText;
}

int GNetTransportUDP::StringToAddr(const char* text, sys::SockAddr& addr)
{
    // All four groups are required, so the own address passed as 0 adds nothing. A text without a
    // port gives port 0.
    return ParseDotted(text, 0, 0, true, &addr);
}

int GNetTransportUDP::GetLocalAddr(int socket, sys::SockAddr& addr)
{
    if (!sys::SocketGetName(socket, &addr)) return -1;
    // A socket bound to any address, such as the listen socket, has no address of its own to
    // report. The port is left as it is. Before FindOwnAddress has run, ownAddress is 0 and the
    // result is 0.0.0.0.
    if (addr.ipv4 == 0 || addr.ipv4 == kLoopback) addr.ipv4 = ownAddress;
    return 0;
}

int GNetTransportUDP::AddrToHostName(const sys::SockAddr& addr, char* name)
{
    // When the lookup gives no name, the dotted address with its port stands in for it.
    if (!sys::HostNameOfAddress(addr.ipv4, name, kHostNameSize))
        std::snprintf(name, kHostNameSize, "%s", AddrToString(addr));
    return 0;
}

int GNetTransportUDP::HostNameToAddr(const char* text, sys::SockAddr& addr)
{
    if (!text || !*text) return -1;
    if (*text >= '0' && *text <= '9') return ParseDotted(text, ownAddress, sessionPort, false, &addr);
    std::vector<uint32_t> found = sys::HostAddresses(text);
    if (found.empty()) return -1;
    addr = sys::SockAddr{};
    // Only the first address found is used, even when the name has several.
    addr.ipv4 = found[0];
    addr.port = sessionPort;
    return 0;
}

int GNetTransportUDP::CompareAddr(const sys::SockAddr& a, const sys::SockAddr& b)
{
    if (a.family != b.family || a.ipv4 != b.ipv4) return kAddrOtherHost;
    return a.port != b.port ? kAddrOtherPort : kAddrSame;
}

void GNetTransportUDP::FindOwnAddress()
{
    if (ownAddress) return;
    if (fixedOwnAddress) {
        ownAddress = fixedOwnAddress;
    } else {
        char host[256];
        std::vector<uint32_t> hostAddresses;
        // If the host name cannot be read, the list stays empty and the interfaces decide.
        if (sys::HostName(host, sizeof host)) hostAddresses = sys::HostAddresses(host);
        ownAddress = ChooseOwnAddress(hostAddresses, sys::InterfaceAddresses());
    }
    std::snprintf(ownAddressText, sizeof ownAddressText, "%d.%d.%d.%d", static_cast<int>(ownAddress >> 24),
                  static_cast<int>(ownAddress >> 16 & 0xFF), static_cast<int>(ownAddress >> 8 & 0xFF),
                  static_cast<int>(ownAddress & 0xFF));
}

uint32_t GNetTransportUDP::ChooseOwnAddress(const std::vector<uint32_t>& hostAddresses,
                                            const std::vector<uint32_t>& interfaceAddresses)
{
    for (const auto* list : {&hostAddresses, &interfaceAddresses})
        for (uint32_t ipv4 : *list)
            if (ipv4 && !IsLoopback(ipv4)) return ipv4;
    // The result is never 0, so FindOwnAddress, which takes 0 to mean "not found yet", does not
    // search again on the next call.
    return kLoopback;
}
