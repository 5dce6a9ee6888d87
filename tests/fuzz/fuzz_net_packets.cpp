// Any datagram a network peer could send, through acceptance and the handler of its id.
#include <cstddef>
#include <cstdint>

#include "FuzzDatagram.h"
#include "net/GNetMessage.h"
#include "net/NetPacketSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GNetMessage message;
    if (size == 0) return 0;
    // The first byte picks the receiver's role; the rest is the datagram as it arrived, at most
    // what a receive buffer holds.
    bool atClient = data[0] & 1;
    ++data;
    --size;
    if (!fuzzsupport::TakeDatagram(message, data, size)) return 0;
    netsamples::Handle(message, atClient);
    if (message.ReadPosition() > message.WriteLength()) __builtin_trap();
    return 0;
}
