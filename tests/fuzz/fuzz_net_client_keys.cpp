// A client's key packets of any bytes, as the server of a network race on the demo track hears
// them from the joined computer (P_I_CLIENT_KEY, its payload the input), then a few frames of both
// computers. Whatever the controls said, every state the server then builds is one its own reader,
// and so every client's, takes whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzNetRace.h"
#include "net/GNetCatalogue.h"
#include "net/GNetMessage.h"
#include "net/GNetRaceState.h"
#include "race/CNetRace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::RunningNetRace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testsupport::NetRacePair& race = fuzzsupport::RunningNetRace();
    if (size > 4096) size = 4096;
    // The keys' tick (the payload's first four bytes) comes after every one the server heard, so
    // that the server merges them rather than taking them for a late repeat.
    static uint32_t tick = 1u << 20;
    std::vector<uint8_t> payload(data, data + size);
    ++tick;
    for (size_t i = 0; i < 4 && i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(tick >> (8 * i));
    testsupport::NetRacePair::SendRaw(*race.client, P_I_CLIENT_KEY, payload.data(), payload.size());
    for (int frame = 0; frame < 2; ++frame) {
        race.Frames();
        static GNetMessage built;
        race.server->level->NetRace()->BuildState(static_cast<int>(race.server->level->currentTick), built);
        GNetRaceState read;
        if (!testsupport::NetRacePair::Parsed(built, read)) __builtin_trap();
    }
    return 0;
}
