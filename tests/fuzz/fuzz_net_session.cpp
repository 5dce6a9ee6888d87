// Datagram sequences at every socket of a joined server and client, on an in-memory network.
#include <cstddef>
#include <cstdint>

#include "net/NetSessionFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;   // what matters is the order and damage of packets, not their number
    if (!netfuzz::Run(data, size).empty()) __builtin_trap();
    return 0;
}
