/*
 * Runs the transport over the system's IPX sockets, logging as it goes, and converts addresses to
 * and from a text of fixed columns. Init opens the control socket through the base class and
 * prepares broadcastAddr, the target that Broadcast hands to Write. HostNameToAddr completes a
 * shortened text and passes it to StringToAddr, which reads the hexadecimal parts itself and
 * leaves the decimal port to the base class's ParseDotted. AddrToString and AddrToHostName share
 * the one text buffer m_addrText.
 */
#include "net/GNetTransportIPX.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/GLog.h"

namespace {

// Positions in the address text "nnnnnnnn:hhhhhhhhhhhh:port".
constexpr int kNodeStart = 9;
// Eight network digits and a colon put the node at 9; twelve node digits and another colon put the
// port at 22.
constexpr int kPortStart = 22;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 2 * count characters without looking for the end of the text, so the caller must have
// checked the length. On a bad digit the bytes before it are already written to out.
bool ReadHexBytes(const char* text, uint8_t* out, int count)
{
    for (int i = 0; i < count; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

} // namespace

GNetTransportIPX::GNetTransportIPX()
{
    name = "IPX";
}

GNetTransportIPX::~GNetTransportIPX()
{
    // Called here, while the object is still of this class, so that Shutdown reaches this class's
    // CloseControlSocket and CloseSocket.
    if (initialised) Shutdown();
}

int GNetTransportIPX::Init()
{
    if (initialised) return 1;
    // On failure initialised stays 0, so a later Init tries again.
    if (!OpenControlSocket()) return 0;
    broadcastAddr = sys::SockAddr{};
    broadcastAddr.family = sys::kAddrFamilyIpx;
    // A node of all ones is the IPX broadcast address. The port below is copied from sessionPort,
    // so changing that after Init does not change where broadcasts go.
    std::memset(broadcastAddr.ipxNode, 0xFF, sizeof broadcastAddr.ipxNode);
    broadcastAddr.port = sessionPort;
    initialised = 1;
    return 1;
}

int GNetTransportIPX::CloseControlSocket()
{
    LogRaport("IPX SHUTDOWN");
    return GNetTransport::CloseControlSocket();
}

int GNetTransportIPX::OpenSocket(int port)
{
    LogRaport("IPX OPEN SOCKET");
    int socket = sys::SocketOpenIpx();
    if (socket >= 0) {
        sys::SockAddr addr;
        addr.family = sys::kAddrFamilyIpx;
        addr.port = port;
        if (sys::SocketBind(socket, addr)) {
            LogRaport("IPX SOCKET OPPENED, SOCKET %d   PORT %d", socket, port);
            return socket;
        }
        // The socket was opened but could not be bound; it is closed so that it does not leak, and
        // the failure is then reported below like a failed open.
        sys::SocketClose(socket);
    }
    LogRaport("CANNOT OPEN IPX SOCKET");
    return -1;
}

int GNetTransportIPX::CloseSocket(int socket)
{
    if (socket <= 0) return 0;
    LogRaport("IPX CLOSE SOCKET %d", socket);
    sys::SocketClose(socket);
    return 1;
}

int GNetTransportIPX::CheckIncoming()
{
    if (listenSocket <= 0) return -1;
    int bytes = sys::SocketBytesWaiting(listenSocket);
    if (bytes < 0) LogRaport("IPX IOCTL SOCKET FAILED");
    // An error is logged above but looks to the caller like an empty queue: both give -1.
    return bytes > 0 ? listenSocket : -1;
}

int GNetTransportIPX::IsDataWaiting(int socket)
{
    LogRaport("IPX PEEK");
    int bytes = sys::SocketBytesWaiting(socket);
    if (bytes < 0) LogRaport("IPX IOCTL SOCKET FAILED");
    return bytes > 0 ? 1 : 0;
}

int GNetTransportIPX::Read(int socket, void* buffer, int size, sys::SockAddr& from)
{
    LogRaport("IPX READ FROM SOCKET %d", socket);
    int n = sys::SocketRecvFrom(socket, buffer, size, &from);
    if (n <= 0) LogRaport("IPX READ FAILED");
    return n;
}

int GNetTransportIPX::Write(int socket, const void* data, int length, const sys::SockAddr& to)
{
    LogRaport("IPX WRITE TO SOCKET %d", socket);
    int sent = sys::SocketSendTo(socket, data, length, to);
    if (sent < 0) {
        LogRaport("UDP WRITE FAILED");
        return 0;
    }
    return sent;
}

int GNetTransportIPX::Broadcast(int socket, const void* data, int length)
{
    LogRaport("IPX BROADCAST FROM SOCKET %d", socket);
    return Write(socket, data, length, broadcastAddr);
}

const char* GNetTransportIPX::AddrToString(const sys::SockAddr& addr)
{
    const uint8_t* n = addr.ipxNet;
    const uint8_t* h = addr.ipxNode;
    // Two digits for each byte keep the columns where StringToAddr expects them. The mask holds
    // the port to 16 bits, at most five digits, so the longest text is 8 + 1 + 12 + 1 + 5 = 27
    // characters and fits the buffer.
    std::snprintf(m_addrText, sizeof m_addrText, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x:%u", n[0], n[1], n[2],
                  n[3], h[0], h[1], h[2], h[3], h[4], h[5], static_cast<unsigned>(addr.port) & 0xFFFFu);
    LogRaport("IPX ADDRES: %s", m_addrText);
    return m_addrText;
}

int GNetTransportIPX::StringToAddr(const char* text, sys::SockAddr& addr)
{
    // Every field is read at its fixed position, so a text too short to hold them is refused
    // before anything is read past its end.
    if (!text || std::strlen(text) <= static_cast<size_t>(kPortStart)) return -1;
    if (text[kNodeStart - 1] != ':' || text[kPortStart - 1] != ':') return -1;
    // Parsing fills a local, so addr changes only once the network, the node and the port have all
    // been accepted.
    sys::SockAddr parsed;
    parsed.family = sys::kAddrFamilyIpx;
    if (!ReadHexBytes(text, parsed.ipxNet, 4) || !ReadHexBytes(text + kNodeStart, parsed.ipxNode, 6)) return -1;
    sys::SockAddr port;
    // The port text goes behind a dummy address so that ParseDotted applies its rules: one to five
    // decimal digits, at most 65535, nothing after them. Only the port of the result is used.
    if (ParseDotted((std::string("0.0.0.0:") + (text + kPortStart)).c_str(), 0, 0, true, &port) != 0) return -1;
    parsed.port = port.port;
    addr = parsed;
    return 0;
}

int GNetTransportIPX::GetLocalAddr(int socket, sys::SockAddr& addr)
{
    return sys::SocketGetName(socket, &addr) ? 0 : -1;
}

int GNetTransportIPX::AddrToHostName(const sys::SockAddr& addr, char* name)
{
    // No name is looked up; the address text serves as the name. The call also overwrites
    // m_addrText, so a pointer from an earlier AddrToString now shows this address.
    std::snprintf(name, kHostNameSize, "%s", AddrToString(addr));
    LogRaport("IPX NAME : %s", name);
    return 0;
}

int GNetTransportIPX::HostNameToAddr(const char* text, sys::SockAddr& addr)
{
    if (!text) return -1;
    LogRaport("IPX NAME : %s", text);
    size_t length = std::strlen(text);
    char full[64];
    // The length alone tells the form. With session port 9696, "0123456789ab" becomes
    // "00000000:0123456789ab:9696"; 21 characters are 8 + 1 + 12 and lack just the port. Longer
    // texts pass unchanged, and StringToAddr still checks colons and digits.
    if (length == 12)
        std::snprintf(full, sizeof full, "00000000:%s:%u", text, static_cast<unsigned>(sessionPort));
    else if (length == 21)
        std::snprintf(full, sizeof full, "%s:%u", text, static_cast<unsigned>(sessionPort));
    else if (length >= 22 && length <= 27)
        std::snprintf(full, sizeof full, "%s", text);
    else
        return -1;
    return StringToAddr(full, addr);
}

int GNetTransportIPX::CompareAddr(const sys::SockAddr& a, const sys::SockAddr& b)
{
    // Network and node together identify the computer, so the port matters only once both are
    // equal.
    if (a.family != b.family || std::memcmp(a.ipxNet, b.ipxNet, 4) != 0 || std::memcmp(a.ipxNode, b.ipxNode, 6) != 0)
        return kAddrOtherHost;
    return a.port != b.port ? kAddrOtherPort : kAddrSame;
}
