/*
 * Forwards closing and sending to the transport, and zeroes the socket number so that a repeated
 * Close does nothing.
 */
#include "net/GNetEndpoint.h"

#include "net/GNetTransport.h"

void GNetEndpoint::Close()
{
    if (socket && transport) {
        transport->CloseSocket(socket);
        socket = 0;
    }
}

void GNetEndpoint::Send(GNetMessage& message)
{
    if (socket && transport) transport->WriteMessage(socket, message, remoteAddr);
}
