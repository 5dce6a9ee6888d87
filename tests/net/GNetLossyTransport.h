#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "core/GMathUtil.h"
#include "net/GNetTransportUDP.h"

// A UDP transport that loses and reorders what it writes, as a busy network would: each datagram
// is dropped with probability dropFraction, else held back with probability holdFraction and sent
// after the next datagram that goes out. Draws come from the game's own generator on the seed, so
// a run with the same seed repeats exactly.
class GNetLossyTransport : public GNetTransportUDP {
public:
    GNetLossyTransport(double drop, double hold, uint32_t seedValue)
        : dropFraction(drop), holdFraction(hold), seed(seedValue)
    {
    }

    int Write(int socket, const void* data, int length, const sys::SockAddr& to) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (NextRandom(&seed) < dropFraction * 32768.0) {
            ++dropped;
            return length;   // lost on the way: the sender cannot tell
        }
        if (NextRandom(&seed) < holdFraction * 32768.0) {
            held.push_back({socket, to, std::vector<uint8_t>(bytes, bytes + length)});
            return length;
        }
        int sent = GNetTransportUDP::Write(socket, data, length, to);
        Flush();
        return sent;
    }

    // Sends every datagram still held back.
    void Flush()
    {
        while (!held.empty()) {
            Held next = held.front();
            held.pop_front();
            GNetTransportUDP::Write(next.socket, next.bytes.data(), static_cast<int>(next.bytes.size()), next.to);
        }
    }

    double dropFraction;
    double holdFraction;
    uint32_t seed;
    int dropped = 0;

private:
    struct Held {
        int socket;
        sys::SockAddr to;
        std::vector<uint8_t> bytes;
    };
    std::deque<Held> held;
};
