// The server's race states applied to a running client race: any datagram, read as a state of the
// trucks (P_A_SERVER_POSITION) or of the moving objects (P_A_SERVER_NODE_POSITION) and taken by
// the client of a network race on the demo track as the newest state of its server, then a few
// frames of both computers. Whatever the state said, every truck on the client is then a finite
// point inside the level.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzDatagram.h"
#include "FuzzNetRace.h"
#include "net/GNetCatalogue.h"
#include "net/GNetMessage.h"
#include "race/CNetRace.h"

namespace {

bool Finite(const GVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Inside the box the client holds states to, give or take what the frames' steps add at a truck's
// greatest speed.
bool Inside(const GVector& p, const Box3& box)
{
    const float slack = CNetRace::kMaxStateSpeed * 0.1f;
    return p.x >= box.minimum.x - slack && p.x <= box.maximum.x + slack && p.y >= box.minimum.y - slack &&
           p.y <= box.maximum.y + slack && p.z >= box.minimum.z - slack && p.z <= box.maximum.z + slack;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::RunningNetRace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testsupport::NetRacePair& race = fuzzsupport::RunningNetRace();
    static GNetMessage message;
    if (!fuzzsupport::TakeDatagram(message, data, size)) return 0;
    int id = 0, sender = 0;
    if (!GNetReadHeader(message, &id, &sender)) return 0;
    if (id != P_A_SERVER_POSITION && id != P_A_SERVER_NODE_POSITION) return 0;
    CNetRace& client = *race.client->level->NetRace();
    // Each input is the newest state of the race running: its tick (after the version byte) comes
    // after every one taken, and its race (after the tick) is the client's.
    const int at = message.ReadPosition() + 1;
    const uint32_t tick = static_cast<uint32_t>(std::max(client.NewestTick(), 0) + 1);
    const uint32_t raceNumber = static_cast<uint32_t>(race.client->app->net.raceNumber);
    for (int i = 0; i < 8 && at + i < static_cast<int>(size); ++i)
        message.Data()[at + i] = static_cast<uint8_t>((i < 4 ? tick : raceNumber) >> (8 * (i % 4)));
    client.Take(id, message);
    for (int frame = 0; frame < 3; ++frame) race.Frames();
    for (CControl* c : race.client->app->rigidBodies.Cars()) {
        const CCar& car = *static_cast<CCar*>(c);
        if (!Finite(car.dynamic.position) || !Finite(car.dynamic.velocity) || !Inside(car.dynamic.position, client.LevelBox()))
            __builtin_trap();
    }
    return 0;
}
