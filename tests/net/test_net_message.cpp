/*
 * Pins down the exact bytes GNetMessage puts on the wire and how it treats damaged input, then
 * does the same for a GNetPlayerInfo record carried inside a message. A message is built with
 * Begin, the field writes and End, which leaves the total length in the header. Accept then checks
 * a received length against that header, and reads start at byte 4. One object can do both jobs,
 * so most tests read back from the buffer they have just written.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ReportLogTest.h"
#include "net/GNetMessage.h"
#include "net/GNetPlayerInfo.h"

namespace {

// Copies the half-open range from..to, so Bytes(m, 4, 9) gives five bytes. The caller keeps `to`
// within the written length.
std::vector<uint8_t> Bytes(const GNetMessage& m, int from, int to)
{
    return std::vector<uint8_t>(m.Data() + from, m.Data() + to);
}

// Matches the text anywhere in the log, not just as a whole line. The search resumes one character
// after each hit.
int CountLines(const std::string& log, const std::string& line)
{
    int count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}

// Puts raw bytes in the receive buffer, as a transport would, and accepts them.
int Receive(GNetMessage& m, const std::vector<uint8_t>& datagram)
{
    // Nothing here checks the size against the buffer, so a datagram must fit the message's
    // capacity. The largest one passed in this way is 9 + 1027 = 1036 bytes, well under 8192.
    std::memcpy(m.Data(), datagram.data(), datagram.size());
    return m.Accept(static_cast<int>(datagram.size()));
}

} // namespace

TEST(NetMessage, HeaderIdAndSenderMakeNineBytes)
{
    GNetMessage m;
    EXPECT_EQ(m.Capacity(), 8192);
    // A new message already counts its four header bytes: the marker, the protocol and a two-byte
    // length.
    EXPECT_EQ(m.WriteLength(), 4);
    m.Begin();
    m.WriteByte(5);
    m.WriteInt(-2);
    m.End();
    // The length bytes 9, 0 cover the header too: 4 + 1 for the id + 4 for the sender. The sender
    // -2 is 0xFFFFFFFE, sent low byte first.
    EXPECT_EQ(Bytes(m, 0, m.WriteLength()), (std::vector<uint8_t>{0x80, 1, 9, 0, 5, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(NetMessage, FieldEncodingsAndReadBack)
{
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Null and empty text share one encoding, a zero length with no terminator. Other text carries
    // its length without the zero byte, then the zero byte itself, so "abc" takes 2 + 3 + 1 = 6
    // bytes.
    const Case cases[] = {
        {nullptr, {0, 0}},
        {"", {0, 0}},
        {"abc", {3, 0, 'a', 'b', 'c', 0}},
    };
    for (const Case& c : cases) {
        GNetMessage m;
        m.Begin();
        m.WriteString(c.text);
        m.WriteByte(0x5A);   // a field after the string shows exactly how much the read consumed
        m.End();
        std::vector<uint8_t> expected = c.bytes;
        expected.push_back(0x5A);
        EXPECT_EQ(Bytes(m, 4, m.WriteLength()), expected);
        m.Accept(m.WriteLength());
        // Null cannot be told from empty after the trip; both come back as "".
        EXPECT_STREQ(m.ReadString(), c.text ? c.text : "");
        EXPECT_EQ(m.ReadPosition(), 4 + static_cast<int>(c.bytes.size()));
        EXPECT_EQ(m.ReadByte(), 0x5A);
        EXPECT_FALSE(m.IsBad());
    }
}

TEST(NetMessage, ValuesRoundTripLittleEndian)
{
    GNetMessage m;
    m.Begin();
    m.WriteByte(-1);
    m.WriteInt(0x12345678);
    m.WriteInt(-123456789);
    const uint8_t blob[3] = {7, 8, 9};
    m.WriteBlob(blob, 3);
    m.End();
    EXPECT_EQ(Bytes(m, 4, 9), (std::vector<uint8_t>{0xFF, 0x78, 0x56, 0x34, 0x12}));
    ASSERT_EQ(m.Accept(m.WriteLength()), 1);
    EXPECT_EQ(m.ReadByte(), 255);   // a byte written as -1 arrives as 255
    EXPECT_EQ(m.ReadInt(), 0x12345678);
    EXPECT_EQ(m.ReadInt(), -123456789);
    uint8_t out[3] = {};
    // The second argument is the room at the destination, while the result is the length that was
    // sent.
    EXPECT_EQ(m.ReadBlob(out, sizeof out), 3);
    EXPECT_EQ(std::memcmp(out, blob, 3), 0);
    EXPECT_EQ(m.Remaining(), 0);
    EXPECT_FALSE(m.IsBad());
}

TEST(NetMessage, AcceptRefusesDamagedDatagrams)
{
    GNetMessage built;
    built.Begin();
    built.WriteByte(19);
    built.WriteInt(7);
    built.WriteString("abc");
    built.End();
    const std::vector<uint8_t> good = Bytes(built, 0, built.WriteLength());

    GNetMessage m;
    EXPECT_EQ(Receive(m, good), 1);
    EXPECT_EQ(m.ReadPosition(), 4);

    // The buffer still holds the good message, so the zero length alone causes the refusal.
    EXPECT_EQ(m.Accept(0), 0);                     // empty datagram
    std::vector<uint8_t> marker = good;
    marker[0] = 0x81;
    EXPECT_EQ(Receive(m, marker), 0);              // wrong marker, length right
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(Receive(m, longer), 0);              // header length one short of what arrived
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    EXPECT_EQ(Receive(m, shorter), 0);             // header length one more than what arrived
    EXPECT_EQ(Receive(m, {0x80, 1, 8, 0, 19, 0, 0, 0}), 0);   // no room for id and sender

    std::vector<uint8_t> otherProtocol = good;
    otherProtocol[1] = 2;
    EXPECT_EQ(Receive(m, otherProtocol), 1);       // Accept leaves the protocol to CheckProtocol
    EXPECT_EQ(m.CheckProtocol(), 0);
    // The same object accepts a good datagram again, so earlier refusals leave nothing behind.
    EXPECT_EQ(Receive(m, good), 1);
    EXPECT_EQ(m.CheckProtocol(), 1);
}

// Reads never pass the received bytes: each of these payloads marks the message bad, and every
// later read yields an empty value.
TEST(NetMessage, ReadsStayInsideTheReceivedBytes)
{
    // Builds a well-formed header, id and sender, then patches in the real size, low byte first.
    // Accept therefore succeeds, and a failure can come only from reading the payload. A payload
    // of 1026 bytes gives 1035, or 0x0B, 0x04.
    auto withPayload = [](const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> d = {0x80, 1, 0, 0, 1, 0, 0, 0, 0};
        d.insert(d.end(), payload.begin(), payload.end());
        d[2] = static_cast<uint8_t>(d.size());
        d[3] = static_cast<uint8_t>(d.size() >> 8);
        return d;
    };
    std::vector<uint8_t> longString = {0xFF, 0x03};   // 1023 characters: the longest that fits
    longString.insert(longString.end(), 1023, 'x');
    longString.push_back(0);
    std::vector<uint8_t> tooLong = {0x00, 0x04};       // 1024 characters
    tooLong.insert(tooLong.end(), 1024, 'x');
    tooLong.push_back(0);

    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        int (*read)(GNetMessage&);
        bool bad;
    };
    auto readString = [](GNetMessage& m) { return static_cast<int>(std::strlen(m.ReadString())); };
    auto readInt = [](GNetMessage& m) { return m.ReadInt(); };
    auto readBlob = [](GNetMessage& m) {
        // Four bytes of room make the five-byte blob fail on the destination's size, although all
        // its bytes arrived.
        uint8_t dst[4];
        return m.ReadBlob(dst, sizeof dst);
    };
    // The last length is -1 when taken as a signed int, so a check against an upper bound alone
    // would let it through.
    const Case cases[] = {
        {"int of 3 bytes", {1, 2, 3}, readInt, true},
        {"string length past the end", {5, 0, 'a', 'b', 0}, readString, true},
        {"string without its zero byte", {2, 0, 'a', 'b', 'c'}, readString, true},
        {"string of 1023 characters", longString, readString, false},
        {"string over 1023 characters", tooLong, readString, true},
        {"blob larger than its destination", {5, 0, 0, 0, 1, 2, 3, 4, 5}, readBlob, true},
        {"blob past the end", {4, 0, 0, 0, 1, 2}, readBlob, true},
        {"blob length near 2^32", {0xFF, 0xFF, 0xFF, 0xFF, 1}, readBlob, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GNetMessage m;
        ASSERT_EQ(Receive(m, withPayload(c.payload)), 1);
        // These two reads pass the id and sender, leaving the position at byte 9, where the
        // payload starts.
        m.ReadByte();
        m.ReadInt();
        int value = c.read(m);
        EXPECT_EQ(m.IsBad(), c.bad);
        if (c.bad) {
            // A refused string counts as length 0, while a refused blob may also give a negative
            // result.
            EXPECT_LE(value, 0);
            EXPECT_EQ(m.ReadByte(), 0);
            EXPECT_EQ(m.Skip(0), nullptr);   // nothing more comes out of a bad packet
        } else {
            EXPECT_EQ(value, 1023);
        }
    }
}

TEST_F(ReportLogTest, NetMessageGrowsByStepsAndKeepsEveryByte)
{
    GNetMessage m;
    m.Begin();
    m.WriteByte(1);
    m.WriteInt(42);
    // Filled to exactly 8192 bytes: no growth yet.
    std::vector<uint8_t> fill(8192 - 9 - 4, 0);
    // The pattern repeats only after 256 bytes, so data shifted by a few bytes would not compare
    // equal.
    for (size_t i = 0; i < fill.size(); ++i) fill[i] = static_cast<uint8_t>(i * 7);
    // The blob's own length takes four bytes: 9 + 4 + 8179 = 8192.
    m.WriteBlob(fill.data(), static_cast<int>(fill.size()));
    EXPECT_EQ(m.WriteLength(), 8192);
    EXPECT_EQ(m.Capacity(), 8192);
    EXPECT_EQ(CountLines(Log(), "Message too big."), 0);

    m.WriteByte(0xAB);                        // one step
    EXPECT_EQ(m.Capacity(), 8192 + 1024);
    EXPECT_EQ(CountLines(Log(), "Message too big."), 1);
    std::vector<uint8_t> big(2500, 0xCD);     // one field larger than a step: two more
    // The total becomes 10697. One step from 9216 gives 10240, still too small, so a second takes
    // it to 11264. The log gets a line for each step, not for each write.
    m.WriteBlob(big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(m.WriteLength(), 8193 + 4 + 2500);
    EXPECT_EQ(m.Capacity(), 8192 + 3 * 1024);
    EXPECT_EQ(CountLines(Log(), "Message too big."), 3);
    m.End();

    // Reading everything back shows that the bytes written before each growth survived it.
    ASSERT_EQ(m.Accept(m.WriteLength()), 1);
    EXPECT_EQ(m.ReadByte(), 1);
    EXPECT_EQ(m.ReadInt(), 42);
    std::vector<uint8_t> back(fill.size());
    EXPECT_EQ(m.ReadBlob(back.data(), static_cast<int>(back.size())), static_cast<int>(fill.size()));
    EXPECT_EQ(back, fill);
    EXPECT_EQ(m.ReadByte(), 0xAB);
    std::vector<uint8_t> bigBack(big.size());
    EXPECT_EQ(m.ReadBlob(bigBack.data(), static_cast<int>(bigBack.size())), static_cast<int>(big.size()));
    EXPECT_EQ(bigBack, big);
    EXPECT_FALSE(m.IsBad());
}

TEST(NetMessage, PlayerRecordRoundTripsAndRefusesTruncation)
{
    GNetPlayerInfo player;
    player.hostName = "garage";
    player.driverName = "Ines";
    player.truckKey = "t_hauler";
    player.gearsOption = 1;
    player.steering4x4Option = 1;
    player.stage = 4;

    GNetMessage m;
    m.Begin();
    m.WriteByte(28);
    m.WriteInt(3);
    player.Write(m);
    m.End();
    const int full = m.WriteLength();

    GNetPlayerInfo read;
    ASSERT_EQ(m.Accept(full), 1);
    // Passes the id (1 byte) and sender (4 bytes), since Read expects to start at the record
    // itself.
    m.Skip(5);
    EXPECT_EQ(read.Read(m), 1);
    EXPECT_EQ(read.hostName, "garage");
    EXPECT_EQ(read.driverName, "Ines");
    EXPECT_EQ(read.truckKey, "t_hauler");
    EXPECT_EQ(read.gearsOption, 1);
    EXPECT_EQ(read.steering4x4Option, 1);
    EXPECT_EQ(read.stage, 4);

    // Cut one byte short, the record is refused and the old values stay.
    m.Data()[2] = static_cast<uint8_t>(full - 1);
    // The header was patched to match the shorter size, so Accept passes and the refusal has to
    // come from Read.
    ASSERT_EQ(m.Accept(full - 1), 1);
    m.Skip(5);
    // Just the last byte is missing, so the earlier fields can still be read. The old name
    // survives only if Read stores nothing until the whole record has proved good.
    GNetPlayerInfo kept;
    kept.driverName = "old";
    EXPECT_EQ(kept.Read(m), 0);
    EXPECT_EQ(kept.driverName, "old");
    EXPECT_EQ(kept.stage, 0);
}
