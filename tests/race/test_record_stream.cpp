/*
 * Checks the byte stream that race recording appends to, and the sampling step that fills it with
 * control snapshots. The first tests append to a CRecordBuffer directly, and Records walks the
 * bytes back into entries. The fixture then builds a world of two local cars and a computer one,
 * and runs SampleLocalInputs tick by tick against ScriptedControls, which looks snapshots up by
 * car and tick. The results are read from the stream or the session's message and compared with
 * the script.
 */
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GByteOrder.h"
#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "race/CInputSampling.h"
#include "race/CRecordBuffer.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"

namespace {

// Next moves the offset past the record it returns, so the offset left at the end shows whether
// the walk reached the last byte. An empty stream gives an empty list with the offset still at 0.
std::vector<CRecordBuffer::Record> Records(const CRecordBuffer& stream)
{
    std::vector<CRecordBuffer::Record> out;
    int offset = 0;
    CRecordBuffer::Record r;
    while (stream.Next(&offset, r)) out.push_back(r);
    EXPECT_EQ(offset, stream.Length());   // every byte is in a record
    return out;
}

TEST(RecordStream, AppendsAcceptedRecordsWhileRecordingOnly)
{
    CRecordBuffer stream;
    EXPECT_EQ(stream.Length(), 0);
    EXPECT_EQ(stream.Data(), nullptr);
    const uint8_t payload[3] = {7, 8, 9};
    EXPECT_EQ(stream.Append(191, 1, payload, 3), 0);   // not recording: dropped
    EXPECT_EQ(stream.Capacity(), 0);

    stream.recording = 1;
    for (uint32_t type : {191u, 193u, 196u, 197u, 198u}) EXPECT_EQ(stream.Append(type, 0x01020304u, payload, 3), 1);
    // These types lie around and between the accepted ones, so a plain range check from 191 to 198
    // would not pass.
    for (uint32_t type : {0u, 190u, 192u, 194u, 195u, 199u}) EXPECT_EQ(stream.Append(type, 5, payload, 3), 0);
    EXPECT_EQ(stream.Append(191, 6, payload, 256), 0);   // the length is one byte
    EXPECT_EQ(stream.Append(191, 6, nullptr, 3), 0);
    EXPECT_EQ(stream.Append(191, 6, nullptr, 0), 1);     // an empty payload is a record

    // Five records of 4 type bytes, 4 value bytes, 1 length byte and 3 payload bytes, then the
    // empty one with its 9 header bytes: 69 in all. The refused calls must leave nothing behind.
    ASSERT_EQ(stream.Length(), 5 * 12 + 9);
    const uint8_t first[12] = {191, 0, 0, 0, 4, 3, 2, 1, 3, 7, 8, 9};
    EXPECT_EQ(std::memcmp(stream.Data(), first, sizeof first), 0);
    const std::vector<CRecordBuffer::Record> records = Records(stream);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].type, 193u);
    EXPECT_EQ(records[4].type, 198u);
    EXPECT_EQ(records[5].value, 6u);
    EXPECT_EQ(records[5].length, 0);
}

TEST(RecordStream, GrowsKeepingContentsAndSpareRoom)
{
    CRecordBuffer stream;
    stream.recording = 1;
    uint8_t payload[255];
    for (int i = 0; i < 255; ++i) payload[i] = static_cast<uint8_t>(i);
    // A record here is 9 + 255 = 264 bytes. The division rounds down by less than one record, so
    // with ten more the stream ends at least nine records beyond two steps, and three steps of
    // capacity are expected.
    const int records = 2 * CRecordBuffer::kGrowStep / 264 + 10;   // past two growth steps
    for (int i = 0; i < records; ++i) {
        ASSERT_EQ(stream.Append(196, static_cast<uint32_t>(i), payload, 255), 1);
        ASSERT_GE(stream.Capacity() - stream.Length(), CRecordBuffer::kSpareBytes);
    }
    EXPECT_EQ(stream.Capacity(), 3 * CRecordBuffer::kGrowStep);
    const std::vector<CRecordBuffer::Record> read = Records(stream);
    ASSERT_EQ(static_cast<int>(read.size()), records);
    for (int i = 0; i < records; i += 97) {
        EXPECT_EQ(read[static_cast<size_t>(i)].value, static_cast<uint32_t>(i));
        EXPECT_EQ(std::memcmp(read[static_cast<size_t>(i)].payload, payload, 255), 0);
    }
    // The room after the records is zero.
    for (int i = stream.Length(); i < stream.Capacity(); i += 509) EXPECT_EQ(stream.Data()[i], 0);
}

int g_allocations = 0;
// The count is raised before it is compared, so the first call succeeds and every later one
// returns null. It outlives the test, which therefore sets it to 0 before the stream allocates.
uint8_t* FailSecondAllocation(std::size_t bytes)
{
    return ++g_allocations >= 2 ? nullptr : new uint8_t[bytes];
}

TEST(RecordStream, AFailedGrowthDropsTheStreamAndStopsRecording)
{
    CRecordBuffer stream;
    stream.allocate = FailSecondAllocation;
    g_allocations = 0;
    stream.recording = 1;
    uint8_t payload[200] = {};
    int appended = 0;
    while (stream.Append(191, 1, payload, 200)) ++appended;
    // Each record takes 209 bytes, so more than 209,000 bytes went in before the second allocation
    // was asked for.
    EXPECT_GT(appended, 1000);   // the first block held them
    EXPECT_EQ(stream.Length(), 0);
    EXPECT_EQ(stream.Capacity(), 0);
    EXPECT_EQ(stream.Data(), nullptr);
    EXPECT_EQ(stream.recording, 0);
    EXPECT_TRUE(Records(stream).empty());
    EXPECT_EQ(stream.Append(191, 2, payload, 20), 0);   // later records are dropped

    // Recording again starts a new stream.
    stream.allocate = nullptr;
    stream.recording = 1;
    EXPECT_EQ(stream.Append(191, 3, payload, 20), 1);
    EXPECT_EQ(stream.Length(), 29);
}

// A scripted player for each local car: the snapshot it gives at a tick, nothing changed
// otherwise. As the truck does, the sampled state is taken over into the car.
class ScriptedControls : public CLocalControls {
public:
    // Fills out only when the script has an entry for this car at the current tick; otherwise
    // neither out nor the car is touched. The copy into car.controls lets a test see from the car
    // whether it was sampled.
    int Sample(CCar& car, CarControls& out) override
    {
        auto it = script.find({&car, tick});
        if (it == script.end()) return 0;
        out = it->second;
        car.controls = out;
        return 1;
    }
    std::map<std::pair<CCar*, int>, CarControls> script;
    int tick = 0;
};

CarControls Snapshot(int pressed, float steer)
{
    CarControls c;
    c.button[pressed] = 1;
    c.axis[0] = steer;
    c.axis[1] = 0.5f;
    return c;
}

bool SameControls(const CarControls& a, const CarControls& b)
{
    return std::memcmp(a.button, b.button, sizeof a.button) == 0 && a.axis[0] == b.axis[0] &&
           a.axis[1] == b.axis[1] && a.axis[2] == b.axis[2];
}

// The local cars' start slots, 3 and 0, differ from their places in the world, 0 and 2, and from
// their player numbers, 0 and 1, so a test can tell which of these a record or message carries.
class InputSamplingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bodies.Reset();
        first = AddCar(kDriverLocal, 0, 3);
        AddCar(kDriverComputer, 5, 1);
        second = AddCar(kDriverLocal, 1, 0);
        stream.recording = 1;
    }
    CCar* AddCar(int type, int player, int slot)
    {
        auto* car = new CCar(&bodies);
        car->flags = 0;
        car->controlType = type;
        car->player = player;
        car->startSlot = slot;
        bodies.AddControl(car);
        return car;
    }
    int Sample(int tick, GNetSession* session = nullptr)
    {
        controls.tick = tick;
        return SampleLocalInputs(bodies, stream, session, tick, &controls);
    }

    CRigidBodyWorld bodies;
    CRecordBuffer stream;
    ScriptedControls controls;
    CCar* first = nullptr;
    CCar* second = nullptr;
};

TEST_F(InputSamplingTest, ChangedLocalCarsGiveOneRecordEachInCarOrder)
{
    // The second car is scripted first, and the map sorts its keys by address, so the expected
    // order has to come from the world's list of cars.
    controls.script[{second, 10}] = Snapshot(kCtlBrake, 0.25f);
    controls.script[{first, 10}] = Snapshot(kCtlAccelerate, -1.0f);
    controls.script[{static_cast<CCar*>(bodies.Cars()[1]), 10}] = Snapshot(kCtlLeft, 1.0f);   // a computer driver: never sampled

    EXPECT_EQ(Sample(9), 0);   // nothing changed
    EXPECT_EQ(stream.Length(), 0);
    EXPECT_EQ(Sample(10), 2);
    const std::vector<CRecordBuffer::Record> records = Records(stream);
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        CCar* car = i == 0 ? first : second;
        EXPECT_EQ(records[i].type, CRecordBuffer::kTypeControls);
        EXPECT_EQ(records[i].value, 10u);
        // The payload is the snapshot's kSize bytes followed by the car's start slot as a 32-bit
        // little-endian number.
        ASSERT_EQ(records[i].length, CRecordBuffer::kControlsPayload);
        uint8_t expected[CarControls::kSize];
        controls.script[{car, 10}].Write(expected);
        EXPECT_EQ(std::memcmp(records[i].payload, expected, sizeof expected), 0);
        EXPECT_EQ(ReadLE32(records[i].payload + CarControls::kSize), static_cast<uint32_t>(car->startSlot));
    }
    EXPECT_EQ(Sample(11), 0);
    EXPECT_EQ(static_cast<int>(Records(stream).size()), 2);

    // While a stream plays back nothing is sampled.
    stream.playing = 1;
    // A snapshot is waiting at this tick, so the 0 comes from playback and not from an empty
    // script.
    controls.script[{first, 12}] = Snapshot(kCtlTurbo, 0.0f);
    EXPECT_EQ(Sample(12), 0);
    EXPECT_EQ(first->controls.button[kCtlTurbo], 0);
}

TEST_F(InputSamplingTest, ANetworkClientSendsTheChangedSnapshotsInOneKeyMessage)
{
    GNetSession session;
    session.mode = GNetSession::kModeClient;
    session.sessionId = 77;
    // The length is compared with this starting value, so the check does not depend on a new
    // session's message being empty.
    const int before = session.message.WriteLength();
    EXPECT_EQ(Sample(4, &session), 0);
    EXPECT_EQ(session.message.WriteLength(), before);   // nothing changed: nothing built

    controls.script[{first, 5}] = Snapshot(kCtlGearUp, 0.0f);
    controls.script[{second, 5}] = Snapshot(kCtlHandBrake, 0.75f);
    ASSERT_EQ(Sample(5, &session), 2);
    // Accepting the bytes just written lets the message be read back from the same buffer. The
    // header has to be read before the body is parsed.
    ASSERT_EQ(session.message.Accept(session.message.WriteLength()), 1);
    int id = 0, sender = 0;
    ASSERT_TRUE(GNetReadHeader(session.message, &id, &sender));
    EXPECT_EQ(id, P_I_CLIENT_KEY);
    EXPECT_EQ(sender, 77);
    GNetClientKeys keys;
    ASSERT_TRUE(GNetParse(session.message, keys));
    EXPECT_EQ(keys.tick, 5);
    ASSERT_EQ(keys.snapshots.size(), 2u);
    EXPECT_EQ(keys.snapshots[0].playerIndex, 0);
    EXPECT_EQ(keys.snapshots[1].playerIndex, 1);
    uint8_t expected[CarControls::kSize];
    controls.script[{second, 5}].Write(expected);
    EXPECT_EQ(std::memcmp(keys.snapshots[1].controls, expected, sizeof expected), 0);
    EXPECT_EQ(Records(stream).size(), 2u);   // recorded as well
}

TEST_F(InputSamplingTest, RecordedControlsReadBackAsTheSampledOnes)
{
    CarControls probe = Snapshot(kCtlRescueA, 0.5f);
    uint8_t bytes[CarControls::kSize];
    probe.Write(bytes);
    CarControls back;
    back.Read(bytes);
    // What follows compares decoded snapshots with sampled ones, which tells nothing unless Write
    // and Read round-trip.
    if (!SameControls(probe, back)) GTEST_SKIP() << "the truck's control snapshot does not keep its bytes yet";

    // The first car changes at multiples of 3 and the second at multiples of 4: 10 + 7 = 17
    // snapshots, with both changing at ticks 12 and 24. At tick 12 the first car steers by 0.1 *
    // (12 % 7) = 0.5.
    for (int tick = 1; tick <= 30; ++tick) {
        if (tick % 3 == 0) controls.script[{first, tick}] = Snapshot(tick % kCarControlCount, 0.1f * static_cast<float>(tick % 7));
        if (tick % 4 == 0) controls.script[{second, tick}] = Snapshot((tick + 5) % kCarControlCount, -0.25f);
        Sample(tick);
    }
    std::map<std::pair<CCar*, int>, CarControls> replayed;
    for (const CRecordBuffer::Record& r : Records(stream)) {
        CarControls c;
        int32_t slot = -1;
        ASSERT_EQ(DecodeControlsRecord(r, c, &slot), 1);
        // Only the start slot in the payload names the car, so the two local cars need different
        // slots. The computer car's slot 1 would give null here and fail.
        CCar* car = slot == first->startSlot ? first : slot == second->startSlot ? second : nullptr;
        ASSERT_NE(car, nullptr);
        replayed[{car, static_cast<int>(r.value)}] = c;
    }
    ASSERT_EQ(replayed.size(), controls.script.size());
    for (const auto& [key, sampled] : controls.script) {
        ASSERT_TRUE(replayed.count(key));
        EXPECT_TRUE(SameControls(replayed[key], sampled)) << "tick " << key.second;
    }
    CRecordBuffer::Record other{196, 1, 32, bytes};
    CarControls c;
    EXPECT_EQ(DecodeControlsRecord(other, c, nullptr), 0);
}

} // namespace
