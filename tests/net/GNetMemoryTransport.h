#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "net/GNetMessage.h"
#include "net/GNetTransport.h"

// Computers that talk without sockets: every transport on one GNetMemoryNetwork has an address of
// its own, and a datagram written to an address and port lands in the queue of the socket bound
// there, so tests and the fuzz target run sessions with no system network and no waiting.
class GNetMemoryNetwork {
public:
    struct Datagram {
        sys::SockAddr from;
        std::vector<uint8_t> bytes;
    };
    struct Socket {
        uint32_t ipv4 = 0;
        int port = 0;
        bool any = false;     // bound to any address (control and listen sockets): takes broadcasts
        std::deque<Datagram> queue;
    };

    // Opens a socket at ipv4 and port (0: the next free port); its handle, or -1 when taken.
    int Open(uint32_t ipv4, int port, bool any)
    {
        if (port == 0) port = m_nextPort++;
        for (auto& [h, s] : m_sockets)
            if (s.port == port && (s.ipv4 == ipv4 || s.any || any)) return -1;
        int handle = m_nextHandle++;
        m_sockets[handle] = Socket{ipv4, port, any, {}};
        return handle;
    }
    void Close(int handle) { m_sockets.erase(handle); }
    Socket* Find(int handle)
    {
        auto it = m_sockets.find(handle);
        return it == m_sockets.end() ? nullptr : &it->second;
    }
    // Where a datagram to ipv4:port goes (a socket bound there, else one bound to any address).
    Socket* At(uint32_t ipv4, int port)
    {
        Socket* any = nullptr;
        for (auto& [h, s] : m_sockets) {
            if (s.port != port) continue;
            if (s.ipv4 == ipv4 && !s.any) return &s;
            if (s.any) any = &s;
        }
        return any;
    }
    void Deliver(const sys::SockAddr& from, const void* data, int length, const sys::SockAddr& to)
    {
        if (Socket* s = At(to.ipv4, to.port)) Push(*s, from, data, length);
    }
    void Broadcast(const sys::SockAddr& from, const void* data, int length, int port)
    {
        for (auto& [h, s] : m_sockets)
            if (s.any && s.port == port) Push(s, from, data, length);
    }
    // At most this many datagrams wait on one socket; more are lost, as a full socket buffer loses them.
    static constexpr size_t kQueueLimit = 512;

private:
    void Push(Socket& s, const sys::SockAddr& from, const void* data, int length)
    {
        if (s.queue.size() >= kQueueLimit) return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        s.queue.push_back({from, std::vector<uint8_t>(bytes, bytes + length)});
    }

    std::map<int, Socket> m_sockets;
    int m_nextHandle = 1;
    int m_nextPort = 40000;
};

class GNetMemoryTransport : public GNetTransport {
public:
    GNetMemoryTransport(GNetMemoryNetwork& network, uint32_t ownIpv4) : m_net(network), m_own(ownIpv4) {}

    int Init() override
    {
        if (initialised) return 1;
        controlSocket = m_net.Open(m_own, 0, true);
        initialised = controlSocket > 0;
        return initialised;
    }
    int OpenSocket(int port) override
    {
        // The listen socket (on the session port) is bound to any address; the others to our own.
        return m_net.Open(m_own, port, port == sessionPort);
    }
    int CloseSocket(int socket) override
    {
        if (socket > 0) m_net.Close(socket);
        return 1;
    }
    int CheckIncoming() override { return IsDataWaiting(listenSocket) ? listenSocket : -1; }
    int IsDataWaiting(int socket) override
    {
        GNetMemoryNetwork::Socket* s = m_net.Find(socket);
        return s && !s->queue.empty();
    }
    int Read(int socket, void* buffer, int size, sys::SockAddr& from) override
    {
        GNetMemoryNetwork::Socket* s = m_net.Find(socket);
        if (!s || s->queue.empty()) return 0;
        GNetMemoryNetwork::Datagram d = std::move(s->queue.front());
        s->queue.pop_front();
        int length = std::min(size, static_cast<int>(d.bytes.size()));
        if (length > 0) std::memcpy(buffer, d.bytes.data(), static_cast<size_t>(length));
        from = d.from;
        return length;
    }
    int Write(int socket, const void* data, int length, const sys::SockAddr& to) override
    {
        sys::SockAddr from;
        if (!Source(socket, &from)) return 0;
        m_net.Deliver(from, data, length, to);
        return length;
    }
    int Broadcast(int socket, const void* data, int length) override
    {
        sys::SockAddr from;
        if (!Source(socket, &from)) return 0;
        m_net.Broadcast(from, data, length, sessionPort);
        return length;
    }
    const char* AddrToString(const sys::SockAddr& a) override
    {
        std::snprintf(m_addrText, sizeof m_addrText, "%u.%u.%u.%u:%d", a.ipv4 >> 24, (a.ipv4 >> 16) & 255,
                      (a.ipv4 >> 8) & 255, a.ipv4 & 255, a.port);
        return m_addrText;
    }
    int StringToAddr(const char* text, sys::SockAddr& addr) override
    {
        return ParseDotted(text, m_own, sessionPort, false, &addr);
    }
    int HostNameToAddr(const char* text, sys::SockAddr& addr) override { return StringToAddr(text, addr); }
    int GetLocalAddr(int socket, sys::SockAddr& addr) override
    {
        GNetMemoryNetwork::Socket* s = m_net.Find(socket);
        addr = sys::SockAddr{};
        addr.ipv4 = m_own;
        addr.port = s ? s->port : 0;
        return s != nullptr;
    }
    int CompareAddr(const sys::SockAddr& a, const sys::SockAddr& b) override
    {
        if (a.ipv4 != b.ipv4) return -1;
        return a.port == b.port ? 0 : 1;
    }
    int GetKind() override { return 0; }

private:
    bool Source(int socket, sys::SockAddr* from)
    {
        GNetMemoryNetwork::Socket* s = m_net.Find(socket);
        if (!s) return false;
        *from = sys::SockAddr{};
        from->ipv4 = m_own;
        from->port = s->port;
        return true;
    }

    GNetMemoryNetwork& m_net;
    uint32_t m_own;
};
