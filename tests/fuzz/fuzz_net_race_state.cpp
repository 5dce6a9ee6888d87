// The server's race states as a client reads them: any datagram, accepted, then read as the state
// of the trucks (P_A_SERVER_POSITION) or of the moving objects (P_A_SERVER_NODE_POSITION). A
// packet read as sound is built again from what was read and must come out as the same bytes (the
// protocol byte aside, which no reader checks), so nothing the reader accepts is lost or changed
// on the way.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzDatagram.h"
#include "net/GNetCatalogue.h"
#include "net/GNetMessage.h"
#include "net/GNetRaceState.h"

namespace {

template <class Payload>
void ReadAndRebuild(GNetMessage& message, int sender)
{
    Payload payload;
    if (!GNetParse(message, payload)) return;
    static GNetMessage again;
    GNetBuild(again, sender, payload);
    // The protocol byte is not the reader's to check: the rest must be the same.
    constexpr size_t kAfterProtocol = 2;
    if (again.WriteLength() != message.WriteLength() ||
        std::memcmp(again.Data() + kAfterProtocol, message.Data() + kAfterProtocol,
                    static_cast<size_t>(again.WriteLength()) - kAfterProtocol) != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GNetMessage message;
    if (!fuzzsupport::TakeDatagram(message, data, size)) return 0;
    int id = 0, sender = 0;
    if (!GNetReadHeader(message, &id, &sender)) return 0;
    if (id == P_A_SERVER_POSITION) ReadAndRebuild<GNetRaceState>(message, sender);
    else if (id == P_A_SERVER_NODE_POSITION) ReadAndRebuild<GNetBodyStates>(message, sender);
    if (message.ReadPosition() > message.WriteLength()) __builtin_trap();
    return 0;
}
