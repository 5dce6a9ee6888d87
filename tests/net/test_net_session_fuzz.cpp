#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/GMathUtil.h"
#include "net/NetPacketSamples.h"
#include "net/NetSessionFuzz.h"

namespace {

// A sequence of the fuzz target's records: sound packets of every kind, cut short or with a byte
// changed, at every socket, from strangers and peers, drawn from the game's generator.
std::vector<uint8_t> Sequence(uint32_t seed, int records)
{
    const std::vector<netsamples::Sample> samples = netsamples::All();
    std::vector<uint8_t> out;
    for (int r = 0; r < records; ++r) {
        std::vector<uint8_t> bytes = samples[static_cast<size_t>(NextRandom(&seed)) % samples.size()].bytes;
        int damage = NextRandom(&seed) % 4;
        if (damage == 1 && bytes.size() > 9) bytes.resize(9 + static_cast<size_t>(NextRandom(&seed)) % (bytes.size() - 9));
        if (damage == 2 && bytes.size() > 9)
            bytes[9 + static_cast<size_t>(NextRandom(&seed)) % (bytes.size() - 9)] = static_cast<uint8_t>(NextRandom(&seed));
        if (bytes.size() > 255) bytes.resize(255);
        int op = NextRandom(&seed) & 0xDF;   // no clock jumps: the pair stays joined longer
        if (NextRandom(&seed) % 50 == 0) op |= 32;
        out.push_back(static_cast<uint8_t>(op | (damage == 1 ? 16 : 0)));
        out.push_back(static_cast<uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

} // namespace

TEST(NetSessionFuzz, SeededSequencesKeepEverySessionSound)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::vector<uint8_t> input = Sequence(seed * 7919u, 120);
        EXPECT_EQ(netfuzz::Run(input.data(), input.size()), "") << "seed " << seed;
    }
}

// What the target once found holds: each input it faulted on runs through clean.
TEST(NetSessionFuzz, InputsThatOnceFaultedKeepEverySessionSound)
{
    for (const netfuzz::Found& found : netfuzz::FoundInputs())
        EXPECT_EQ(netfuzz::Run(found.bytes.data(), found.bytes.size()), "") << found.name;
}

TEST(NetSessionFuzz, ThePairJoinsOnTheMemoryNetwork)
{
    netfuzz::Pair pair;
    ASSERT_TRUE(pair.joined);
    EXPECT_EQ(pair.server.players.size(), 2u);
    EXPECT_EQ(pair.client.players.size(), 2u);
    pair.server.ForceState(1);
    pair.Step();
    EXPECT_EQ(pair.client.commonState, 1);
}
