#pragma once
#include "sys/SysSocket.h"

class GNetMessage;
class GNetTransport;

// One peer that packets go to: the local socket they leave from and the remote address.
class GNetEndpoint {
public:
    // Closes the socket through its transport; nothing when none is held.
    void Close();
    // Sends a finished packet to the remote address; nothing when no socket or transport is set.
    void Send(GNetMessage& message);

    sys::SockAddr localAddr;
    sys::SockAddr remoteAddr;
    int localPort = 0;
    GNetTransport* transport = nullptr;
    int socket = 0;           // 0: none
};
