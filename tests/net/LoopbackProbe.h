#pragma once

#include <cstdint>

#include "sys/SysClock.h"
#include "sys/SysSocket.h"

// The network tests play several computers on one machine, each on a loopback address of its own
// (127.0.0.2, .3, ...). Some systems send from 127.0.0.1 whatever loopback address a socket was
// bound to (Wine does: it binds such a socket to the loopback interface instead), and there
// computers cannot be told apart by their addresses: a test of what a stranger's address may do
// has nothing to test. This asks the system once.
namespace netrig {

inline bool LoopbackSendersDistinct()
{
    static const bool distinct = [] {
        const uint32_t senderIp = 0x7F000005u, receiverIp = 0x7F000002u;
        int sender = sys::SocketOpenUdp(), receiver = sys::SocketOpenUdp();
        sys::SockAddr a, b;
        a.ipv4 = senderIp;
        b.ipv4 = receiverIp;
        bool seen = false;
        if (sender >= 0 && receiver >= 0 && sys::SocketBind(sender, a) && sys::SocketBind(receiver, b) &&
            sys::SocketGetName(receiver, &b)) {
            const char probe[4] = {'k', 'l', 'p', 'b'};
            sys::SocketSendTo(sender, probe, sizeof probe, b);
            // A datagram on loopback is there at once; the limit only ends a wait on a system
            // that dropped it.
            for (int tries = 0; tries < 200; ++tries) {
                char buffer[8];
                sys::SockAddr from;
                if (sys::SocketRecvFrom(receiver, buffer, sizeof buffer, &from) > 0) {
                    seen = from.ipv4 == senderIp;
                    break;
                }
                sys::SleepMs(10);
            }
        }
        if (sender >= 0) sys::SocketClose(sender);
        if (receiver >= 0) sys::SocketClose(receiver);
        return seen;
    }();
    return distinct;
}

} // namespace netrig
