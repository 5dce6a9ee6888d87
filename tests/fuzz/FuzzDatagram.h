#pragma once
// A fuzz input taken as a datagram that arrived: at most what a receive buffer holds, through the
// message's own acceptance.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/GNetMessage.h"

namespace fuzzsupport {

inline bool TakeDatagram(GNetMessage& message, const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(message.Capacity())) size = static_cast<size_t>(message.Capacity());
    std::memcpy(message.Data(), data, size);
    return message.Accept(static_cast<int>(size));
}

} // namespace fuzzsupport
