/*
 * Supplies what both address families share: the sockets' lifecycle, the packet forms of reading
 * and writing, and text parsing for addresses and test settings. A family's Init opens the control
 * socket through OpenControlSocket and then sets initialised, the flag that Listen and Shutdown
 * test first. Shutdown runs CloseControlSocket, which stops listening before it closes the control
 * socket, and clears the flag last. The socket calls made here are virtual, so they land in the
 * family's own OpenSocket, CloseSocket, Read, Write and Broadcast.
 */
#include "net/GNetTransport.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/GLog.h"
#include "net/GNetMessage.h"

GNetTransport::GNetTransport()
{
    // Only the port has a field in this class, so the two addresses go to throwaway locals.
    // sessionPort already holds kSessionPort and keeps it when the setting gives no usable port.
    uint32_t unusedBroadcast = 0, unusedOwn = 0;
    ReadTestEnvironment(&sessionPort, &unusedBroadcast, &unusedOwn);
}

// Closes no socket: by now the derived part is gone and a virtual call would reach the empty
// CloseSocket above. Each family therefore shuts down in its own destructor.
GNetTransport::~GNetTransport() = default;

int GNetTransport::Init() { return 0; }
int GNetTransport::OpenSocket(int) { return 0; }
int GNetTransport::CloseSocket(int) { return 0; }
int GNetTransport::CheckIncoming() { return 0; }
int GNetTransport::IsDataWaiting(int) { return 0; }
int GNetTransport::Read(int, void*, int, sys::SockAddr&) { return 0; }
int GNetTransport::Write(int, const void*, int, const sys::SockAddr&) { return 0; }
int GNetTransport::Broadcast(int, const void*, int) { return 0; }
const char* GNetTransport::AddrToString(const sys::SockAddr&) { return m_addrText; }
int GNetTransport::StringToAddr(const char*, sys::SockAddr&) { return 0; }
int GNetTransport::GetLocalAddr(int, sys::SockAddr&) { return 0; }
int GNetTransport::AddrToHostName(const sys::SockAddr&, char*) { return 0; }
int GNetTransport::HostNameToAddr(const char*, sys::SockAddr&) { return 0; }
int GNetTransport::CompareAddr(const sys::SockAddr&, const sys::SockAddr&) { return kAddrSame; }

int GNetTransport::OpenControlSocket()
{
    controlSocket = OpenSocket(0);
    if (controlSocket > 0) return 1;
    // A failed open returns -1, stored as 0 so that the field again holds its "none" value.
    controlSocket = 0;
    LogRaport("UNABLE TO OPEN IPX CONTROL SOCKET");
    return 0;
}

// Shutting down and listening are the same for every family.
int GNetTransport::Shutdown()
{
    if (!initialised) return 0;
    // Must come before the flag is cleared: Listen(0) returns at once when initialised is 0, which
    // would leave the listen and reply sockets open.
    int result = CloseControlSocket();
    initialised = 0;
    return result;
}

int GNetTransport::CloseControlSocket()
{
    Listen(0);
    CloseSocket(controlSocket);
    controlSocket = 0;
    return 1;
}

int GNetTransport::Listen(int on)
{
    if (!initialised) return 0;
    if (!on) {
        CloseSocket(listenSocket);
        listenSocket = -1;
        if (replySocket > 0) CloseSocket(replySocket);
        replySocket = -1;
        return 1;
    }
    // An open listen socket is kept, so a repeated call succeeds without binding again. After a
    // failed open the value stays at or below 0, and the next call tries once more.
    if (listenSocket <= 0) listenSocket = OpenSocket(sessionPort);
    return listenSocket > 0;
}

// The packet forms are the same for every family: they hand the packet's bytes to the
// family's own Read, Write and Broadcast.
int GNetTransport::ReadMessage(int socket, GNetMessage& message, sys::SockAddr& from)
{
    // Reading offers the message's whole capacity, while the two sending forms pass only
    // WriteLength bytes.
    return Read(socket, message.Data(), message.Capacity(), from);
}

int GNetTransport::WriteMessage(int socket, GNetMessage& message, const sys::SockAddr& to)
{
    return Write(socket, message.Data(), message.WriteLength(), to);
}

int GNetTransport::BroadcastMessage(int socket, GNetMessage& message)
{
    return Broadcast(socket, message.Data(), message.WriteLength());
}

// Both families keep the port (the IPX socket number) in the same field.
int GNetTransport::GetAddrPort(const sys::SockAddr& addr)
{
    return addr.port;
}

int GNetTransport::SetAddrPort(sys::SockAddr& addr, int port)
{
    addr.port = port;
    return 0;
}

namespace {

// Digits only, at most maxDigits of them, value at most maxValue; advances *at past them.
bool ReadNumber(const char** at, int maxDigits, int maxValue, int* value)
{
    int digits = 0;
    int v = 0;
    while (**at >= '0' && **at <= '9') {
        // Counting before multiplying keeps v from overflowing: with the limits used here it never
        // exceeds 99999. Leading zeros count too, so "0001" is refused as an address group.
        if (++digits > maxDigits) return false;
        v = v * 10 + (**at - '0');
        ++*at;
    }
    if (digits == 0 || v > maxValue) return false;
    *value = v;
    return true;
}

} // namespace

int GNetTransport::ParseDotted(const char* text, uint32_t own, int defaultPort, bool requireFull, sys::SockAddr* out)
{
    if (!text) return -1;
    const char* at = text;
    uint32_t low = 0;
    int groups = 0;
    for (;;) {
        int group;
        // The count is tested first, so "1.2.3.4.5" fails at its fifth group. A trailing dot, as
        // in "10.", fails because ReadNumber finds no digit.
        if (groups == 4 || !ReadNumber(&at, 3, 255, &group)) return -1;
        low = low << 8 | static_cast<uint32_t>(group);
        ++groups;
        if (*at != '.') break;
        ++at;
    }
    if (requireFull && groups != 4) return -1;
    int port = defaultPort;
    if (*at == ':') {
        ++at;
        if (!ReadNumber(&at, 5, 65535, &port)) return -1;
    }
    // Leftover characters refuse the whole text. Until this point *out is untouched, so a failed
    // parse leaves the caller's address as it was.
    if (*at != '\0') return -1;
    uint32_t highMask = groups == 4 ? 0 : ~0u << (8 * groups);
    *out = sys::SockAddr{};
    out->family = sys::kAddrFamilyInet;
    out->ipv4 = (own & highMask) | low;
    out->port = port;
    return 0;
}

void GNetTransport::ReadTestEnvironment(int* port, uint32_t* broadcast, uint32_t* own)
{
    const char* value = std::getenv("KESTRUNDO_NET_TEST");
    if (!value || !*value) return;
    std::string fields[3];
    int field = 0;
    for (const char* at = value; *at && field < 3; ++at) {
        if (*at == ',') ++field;
        else if (field < 3) fields[field] += *at;
    }
    sys::SockAddr addr;
    if (!fields[0].empty() && ParseDotted(("0.0.0.0:" + fields[0]).c_str(), 0, 0, true, &addr) == 0 && addr.port > 0)
        *port = addr.port;
    if (ParseDotted(fields[1].c_str(), 0, 0, true, &addr) == 0) *broadcast = addr.ipv4;
    if (ParseDotted(fields[2].c_str(), 0, 0, true, &addr) == 0) *own = addr.ipv4;
}
