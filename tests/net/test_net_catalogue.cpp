/*
 * Checks that what the net message builders write is what the parsers read, and that damaged
 * packets are refused. Payloads are built into a message, copied out as plain bytes, and received
 * into a message before being parsed, so the tests see the same bytes a peer would. One group
 * round-trips payloads and pins byte layouts; another feeds cut, hand-made and randomly altered
 * packets to the sample handler. Damaged packets get a header length that fits their size, because
 * Accept would otherwise turn them away before the parser ran. Several tests pick samples by
 * position, so they depend on the order of the sample list.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GMathUtil.h"
#include "net/GNetCatalogue.h"
#include "net/GNetMessage.h"
#include "net/NetPacketSamples.h"

namespace {

// Puts a datagram in a receive buffer as a transport would and accepts it.
bool Receive(GNetMessage& m, const std::vector<uint8_t>& datagram)
{
    // The bytes must be in the buffer before Accept runs, since Accept is told only their count. A
    // result of 1 stands for a whole packet taken.
    std::memcpy(m.Data(), datagram.data(), datagram.size());
    return m.Accept(static_cast<int>(datagram.size())) == 1;
}

// The first n bytes of a packet with its header length made to match, so Accept takes it.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t n)
{
    // n may not exceed the size of the input. Passing the full size is useful too: it changes no
    // payload byte and only refits the header length after bytes were added or erased.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    // The length sits little-endian in bytes 2 and 3: for n = 300 (0x012C) byte 2 becomes 0x2C and
    // byte 3 becomes 0x01. The two guards keep cuts shorter than the header from writing past
    // their own end.
    if (n > 2) cut[2] = static_cast<uint8_t>(n);
    if (n > 3) cut[3] = static_cast<uint8_t>(n >> 8);
    return cut;
}

// Builds `in`, receives it in another buffer and parses it; the parse must use every byte.
template <class Payload>
Payload RoundTrip(const Payload& in, int expectedId)
{
    // Sender and receiver are separate messages, so nothing left over in the sending buffer can
    // make a faulty parse look right. The checks are EXPECT because gtest's ASSERT macros need a
    // function returning void.
    GNetMessage tx;
    GNetBuild(tx, 5, in);
    GNetMessage rx;
    Payload out;
    EXPECT_TRUE(Receive(rx, netsamples::Take(tx)));
    int id = -1, sender = 0;
    EXPECT_TRUE(GNetReadHeader(rx, &id, &sender));
    EXPECT_EQ(id, expectedId);
    EXPECT_EQ(sender, 5);
    EXPECT_TRUE(GNetParse(rx, out));
    // Bytes left over would mean that builder and parser disagree on the layout even though the
    // parse itself succeeded.
    EXPECT_EQ(rx.Remaining(), 0);
    return out;
}

// `owners` is false for a connect request, whose players travel with an index but no owner id, so
// there is nothing to compare. The other callers pass true.
void ExpectSamePlayers(const std::vector<GNetPlayerInfo>& a, const std::vector<GNetPlayerInfo>& b, bool owners)
{
    // The sizes must agree before the loop indexes both lists. A failure here leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        if (owners) {
            EXPECT_EQ(a[i].ownerSessionId, b[i].ownerSessionId);
        }
        EXPECT_EQ(a[i].index, b[i].index);
        EXPECT_EQ(a[i].hostName, b[i].hostName);
        EXPECT_EQ(a[i].driverName, b[i].driverName);
        EXPECT_EQ(a[i].truckKey, b[i].truckKey);
        EXPECT_EQ(a[i].gearsOption, b[i].gearsOption);
        EXPECT_EQ(a[i].steering4x4Option, b[i].steering4x4Option);
        EXPECT_EQ(a[i].stage, b[i].stage);
    }
}

// Compares the settings that the server's answer and its update packet have in common. Player
// counts are left to the callers, as the two packets hold them outside the setup.
void ExpectSameSetup(const GNetRaceSetup& a, const GNetRaceSetup& b)
{
    EXPECT_EQ(a.serverName, b.serverName);
    EXPECT_EQ(a.levelKey, b.levelKey);
    EXPECT_EQ(a.variantKey, b.variantKey);
    EXPECT_EQ(a.gameMode, b.gameMode);
    EXPECT_EQ(a.laps, b.laps);
    EXPECT_EQ(a.reverse, b.reverse);
    EXPECT_EQ(a.wrecks, b.wrecks);
    EXPECT_EQ(a.stage, b.stage);
}

// A packet of one id with a hand-made payload, for damage the builders never make.
struct RawPacket {
    // Writes the header with sender 9. The test then appends payload fields to m directly, in wire
    // order.
    explicit RawPacket(int id) { GNetBeginPacket(m, id, 9); }
    std::vector<uint8_t> Done()
    {
        // End has to come before the copy is taken, as it finishes the packet begun in the
        // constructor. Call Done once, after the last field.
        m.End();
        return netsamples::Take(m);
    }
    // Appends the part of a player that follows its index: three strings and three bytes. Callers
    // write the index first, and before it the owner id in packets that carry one.
    void Record(const char* host = "h")
    {
        m.WriteString(host);
        m.WriteString("d");
        m.WriteString("t");
        m.WriteByte(0);
        m.WriteByte(0);
        m.WriteByte(1);
    }
    GNetMessage m;
};

} // namespace

TEST(NetCatalogue, MessageNames)
{
    EXPECT_STREQ(GNetMessageName(P_Q_CONNECT), "P_Q_CONNECT");
    // Plain numbers are used here on purpose of pinning: ids 3 and 18 go over the wire, so moving
    // an entry of the enum or of the name table shows up.
    EXPECT_STREQ(GNetMessageName(3), "P_A_ALREADY_ACCEPT");
    EXPECT_STREQ(GNetMessageName(18), "P_I_MAXNOPING_EXCEED");
    EXPECT_STREQ(GNetMessageName(P_I_PLAYER_ADDED), "P_I_PLAYER_ADDED");
    // The two nearest ids outside the range, one below zero and one equal to the count, must give
    // null rather than read beside the table.
    EXPECT_EQ(GNetMessageName(-1), nullptr);
    EXPECT_EQ(GNetMessageName(kNetMessageCount), nullptr);
}

// Sends the payload types through RoundTrip with values picked to strain their fields: numbers too
// big for 16 bits, negatives, empty strings, and optional fields both set and unset.
TEST(NetCatalogue, EveryPayloadRoundTrips)
{
    {
        GNetConnect in = netsamples::Connect();
        GNetConnect out = RoundTrip(in, P_Q_CONNECT);
        EXPECT_EQ(out.gameId, in.gameId);
        EXPECT_EQ(out.hostName, in.hostName);
        ExpectSamePlayers(out.players, in.players, false);
    }
    for (int id : {P_Q_SERVER_INFO, P_A_REJECT, P_I_SERVER_EXIT}) {
        GNetText out = RoundTrip(GNetText{id, "Server full"}, id);
        EXPECT_EQ(out.id, id);
        EXPECT_EQ(out.text, "Server full");
    }
    {
        GNetAccept in = netsamples::Accept();
        GNetAccept out = RoundTrip(in, P_A_ACCEPT);
        EXPECT_EQ(out.port, 7001);
        ExpectSamePlayers(out.players, in.players, true);
    }
    {
        GNetServerAnswer in = netsamples::ServerInfo();
        GNetServerAnswer out = RoundTrip(in, P_A_SERVER_INFO);
        EXPECT_EQ(out.addressText, in.addressText);
        EXPECT_EQ(out.hostName, in.hostName);
        EXPECT_EQ(out.driverName, in.driverName);
        ExpectSameSetup(out.setup, in.setup);
        // 200 does not fit a signed byte, and the stage of -1 travels as byte 255, so these two
        // catch a reader that gets the sign of either field wrong.
        EXPECT_EQ(out.setup.wrecks, 200);
        EXPECT_EQ(out.setup.stage, -1);
        EXPECT_EQ(out.playerCount, 3);
        EXPECT_EQ(out.maxPlayers, 8);
    }
    {
        GNetServerData in = netsamples::ServerData();
        GNetServerData out = RoundTrip(in, P_I_UPDATE_SERVER_DATA);
        ExpectSameSetup(out.setup, in.setup);
        EXPECT_EQ(out.playerCount, 8);
    }
    {
        GNetNewPlayers in = netsamples::NewPlayers();
        GNetNewPlayers out = RoundTrip(in, P_I_NEW_PLAYERS_CONNECTED);
        EXPECT_EQ(out.sessionId, 12);
        EXPECT_EQ(out.text, "New player connected to server");
        ExpectSamePlayers(out.players, in.players, true);   // owners come from the new client's id
        EXPECT_FALSE(out.stateSequence);
        // A number above the signed 32-bit range must come back unchanged, although it is carried
        // in an int field.
        in.stateSequence = 0xFFFFFFF0u;
        out = RoundTrip(in, P_I_NEW_PLAYERS_CONNECTED);
        EXPECT_EQ(out.text, "New player connected to server");
        ExpectSamePlayers(out.players, in.players, true);
        EXPECT_EQ(out.stateSequence, 0xFFFFFFF0u);
        // A computer without players: the number follows the count.
        out = RoundTrip(GNetNewPlayers{12, {}, "not sent", 3}, P_I_NEW_PLAYERS_CONNECTED);
        EXPECT_TRUE(out.players.empty());
        // With no players the text is not written at all, so it comes back empty although the
        // sender had set one.
        EXPECT_EQ(out.text, "");
        EXPECT_EQ(out.stateSequence, 3u);
    }
    {
        GNetChat out = RoundTrip(GNetChat{{{"Ines", "hello"}, {"", "x"}}}, P_I_CHAT_MSG);
        ASSERT_EQ(out.lines.size(), 2u);
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's argument list.
        EXPECT_EQ(out.lines[0], (std::pair<std::string, std::string>{"Ines", "hello"}));
        EXPECT_EQ(out.lines[1], (std::pair<std::string, std::string>{"", "x"}));
    }
    {
        GNetClientKeys in = netsamples::ClientKeys();
        GNetClientKeys out = RoundTrip(in, P_I_CLIENT_KEY);
        EXPECT_EQ(out.tick, 4711);
        ASSERT_EQ(out.snapshots.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(out.snapshots[i].playerIndex, in.snapshots[i].playerIndex);
            EXPECT_EQ(std::memcmp(out.snapshots[i].controls, in.snapshots[i].controls, kNetControlsSize), 0);
        }
    }
    {
        // 70000 needs more than 16 bits, so a race number stored in a short would come back as
        // 4464.
        GNetCommonState out = RoundTrip(GNetCommonState{4, 70000}, P_I_PROPAGATE_STATE);
        EXPECT_EQ(out.state, 4);
        EXPECT_EQ(out.race, 70000);
        EXPECT_TRUE(out.entrants.empty());
        EXPECT_FALSE(out.players) << "a state that lists no players came back with a list";
        GNetCommonState started = netsamples::StartedState();
        out = RoundTrip(started, P_I_PROPAGATE_STATE);
        EXPECT_EQ(out.state, 1);
        ExpectSamePlayers(out.entrants, started.entrants, true);
        // The list is optional, so it has to be present before the next line dereferences it. An
        // absent list and an empty one are different answers.
        ASSERT_TRUE(out.players);
        ExpectSamePlayers(*out.players, *started.players, true);
        EXPECT_EQ(out.sequence, started.sequence);
        // A server in the menus lists its players, and no entrants yet; a state of a build that
        // numbered none comes back unnumbered.
        GNetCommonState idle{0, 0};
        idle.players = started.players;
        out = RoundTrip(idle, P_I_PROPAGATE_STATE);
        EXPECT_TRUE(out.entrants.empty());
        ASSERT_TRUE(out.players);
        ExpectSamePlayers(*out.players, *started.players, true);
        EXPECT_FALSE(out.sequence);
        // The number only follows what an unnumbered state holds: a reader that knows no number
        // reads the same fields from the same places and skips it.
        GNetMessage plain, numbered;
        GNetBuild(plain, 5, idle);
        idle.sequence = 7;
        GNetBuild(numbered, 5, idle);
        std::vector<uint8_t> a = netsamples::Take(plain), b = netsamples::Take(numbered);
        // The number adds exactly four bytes. The comparison below starts at byte 4 because the
        // header before it holds the packet length, which differs by those four.
        ASSERT_EQ(b.size(), a.size() + 4);
        EXPECT_TRUE(std::equal(a.begin() + 4, a.end(), b.begin() + 4)) << "the fields before the number moved";
    }
    for (int id : {P_Q_CLIENT_GET_POS, P_I_INITIALIZATION_ERROR}) {
        GNetValue out = RoundTrip(GNetValue{id, -70000}, id);
        EXPECT_EQ(out.id, id);
        EXPECT_EQ(out.value, -70000);
    }
    for (int id : {P_I_CLIENT_EXIT, P_I_SERVER_DISCONNECTED}) {
        GNetDeparture out = RoundTrip(GNetDeparture{id, 12, "Bruno left", std::nullopt}, id);
        EXPECT_EQ(out.id, id);
        EXPECT_EQ(out.sessionId, 12);
        EXPECT_EQ(out.text, "Bruno left");
        EXPECT_FALSE(out.stateSequence);
        out = RoundTrip(GNetDeparture{id, 12, "Bruno left", 0xFFFFFFF0u}, id);
        EXPECT_EQ(out.text, "Bruno left");
        EXPECT_EQ(out.stateSequence, 0xFFFFFFF0u);
    }
    {
        GNetPostMessage out = RoundTrip(GNetPostMessage{3279, -4, 100000}, P_I_POST_MESSAGE);
        EXPECT_EQ(out.messageId, 3279);
        EXPECT_EQ(out.arg1, -4);
        EXPECT_EQ(out.arg2, 100000);
    }
    {
        GNetPlayerRemoved out = RoundTrip(GNetPlayerRemoved{12, 3, std::nullopt}, P_I_PLAYER_REMOVED);
        EXPECT_EQ(out.ownerSessionId, 12);
        EXPECT_EQ(out.index, 3);
        EXPECT_FALSE(out.stateSequence);
        out = RoundTrip(GNetPlayerRemoved{12, 3, 41}, P_I_PLAYER_REMOVED);
        EXPECT_EQ(out.index, 3);
        EXPECT_EQ(out.stateSequence, 41u);
    }
    {
        GNetPlayerAdded in{netsamples::Player(12, 1, "Eda", "t_hauler", 5), std::nullopt};
        GNetPlayerAdded out = RoundTrip(in, P_I_PLAYER_ADDED);
        ExpectSamePlayers({out.player}, {in.player}, true);
        EXPECT_FALSE(out.stateSequence);
        // Zero is a real state number. It must come back as a set value of 0, not as an unset one.
        in.stateSequence = 0;
        out = RoundTrip(in, P_I_PLAYER_ADDED);
        ExpectSamePlayers({out.player}, {in.player}, true);
        EXPECT_EQ(out.stateSequence, 0u);
    }
}

// A server's word that changes the list of players ends with the number of its last state, and
// holds before it what the word without one holds, byte for byte: a reader that knows no number
// reads the same fields from the same places and skips it.
TEST(NetCatalogue, AWordsStateNumberFollowsTheWholeEarlierForm)
{
    // Builds the word twice, without and with its number, and compares the bytes. `word` is a
    // by-value copy, so setting the field leaves the caller's payload alone, and `field` is a
    // pointer to the optional member to fill. The word must arrive with that member unset, or the
    // two packets would have the same size.
    const auto numbered = [](auto word, auto field, uint32_t number) {
        GNetMessage plain, withNumber;
        GNetBuild(plain, 5, word);
        word.*field = number;
        GNetBuild(withNumber, 5, word);
        std::vector<uint8_t> a = netsamples::Take(plain), b = netsamples::Take(withNumber);
        ASSERT_EQ(b.size(), a.size() + 4);
        EXPECT_TRUE(std::equal(a.begin() + 4, a.end(), b.begin() + 4)) << "the fields before the number moved";
        ASSERT_TRUE(Receive(withNumber, b));
        // For a removed player the plain packet is 17 bytes: 9 before the payload and two ints.
        // Reading starts at byte 4, so skipping 13 lands on byte 17, the first byte of the number
        // in the 21-byte packet.
        withNumber.Skip(static_cast<int>(a.size()) - 4);   // the read starts after the header
        EXPECT_EQ(static_cast<uint32_t>(withNumber.ReadInt()), number);
        EXPECT_EQ(withNumber.Remaining(), 0);
    };
    {
        SCOPED_TRACE("client exit, relayed");
        numbered(GNetDeparture{P_I_CLIENT_EXIT, 12, "Bruno left", std::nullopt}, &GNetDeparture::stateSequence, 7);
    }
    {
        SCOPED_TRACE("new players");
        // The top bit is set, so ReadInt returns a negative int; the cast back to unsigned
        // restores the number for the comparison.
        numbered(netsamples::NewPlayers(), &GNetNewPlayers::stateSequence, 0x80000001u);
    }
    {
        SCOPED_TRACE("new players, none");
        numbered(GNetNewPlayers{12, {}, "not sent", std::nullopt}, &GNetNewPlayers::stateSequence, 1);
    }
    {
        SCOPED_TRACE("player removed");
        numbered(GNetPlayerRemoved{12, 2, std::nullopt}, &GNetPlayerRemoved::stateSequence, 41);
    }
    {
        SCOPED_TRACE("player added");
        numbered(GNetPlayerAdded{netsamples::Player(12, 1, "Eda", "t_hauler", 5), std::nullopt},
                 &GNetPlayerAdded::stateSequence, 0);
    }
}

// The layouts the receivers count on, read field by field.
TEST(NetCatalogue, ServerAnnouncementLayouts)
{
    GNetMessage m;
    GNetBuild(m, 5, netsamples::ServerInfo());
    ASSERT_TRUE(Receive(m, netsamples::Take(m)));
    // After Accept the read position is 4. These five bytes hold the id and the sender, which puts
    // the payload at byte 9.
    m.Skip(5);
    for (const char* text : {"192.168.1.7:9696", "garage-1", "Ines", "Friday night", "l_quarry", "v_night"})
        EXPECT_STREQ(m.ReadString(), text);
    // The stage of -1 shows as 255. The last two are the player count 3 and the maximum 8, one
    // byte apiece in this packet.
    for (int byte : {2, 5, 1, 200, 255, 3, 8}) EXPECT_EQ(m.ReadByte(), byte);
    EXPECT_EQ(m.Remaining(), 0);

    GNetBuild(m, 5, netsamples::ServerData());
    ASSERT_TRUE(Receive(m, netsamples::Take(m)));
    m.Skip(5);
    // The empty variant key still takes its place as a string; leaving it out would shift the
    // bytes that follow.
    for (const char* text : {"Friday night", "l_quarry", ""}) EXPECT_STREQ(m.ReadString(), text);
    for (int byte : {1, 3, 0, 1, 4}) EXPECT_EQ(m.ReadByte(), byte);
    // Here the player count is a four-byte int, unlike the single byte in the server's answer, so
    // the two readers cannot share that step.
    EXPECT_EQ(m.ReadInt(), 8);
    EXPECT_EQ(m.Remaining(), 0);
    EXPECT_FALSE(m.IsBad());

    // No players: nothing after the count, and the receiver reads nothing more.
    GNetBuild(m, 5, GNetNewPlayers{12, {}, "New player connected to server", std::nullopt});
    // 17 bytes: 9 before the payload, 4 for the session id and 4 for the count of zero. The text
    // is left out.
    EXPECT_EQ(m.WriteLength(), 9 + 4 + 4);
    ASSERT_TRUE(Receive(m, netsamples::Take(m)));
    m.Skip(5);
    GNetNewPlayers none;
    EXPECT_TRUE(GNetParse(m, none));
    EXPECT_EQ(none.sessionId, 12);
    EXPECT_TRUE(none.players.empty());
}

// Cuts the samples at each length short of the full one and expects a refusal, save for the
// lengths that form a complete older packet. Those lengths are worked out by rebuilding the
// payload, not written down, so they follow the samples when these change.
TEST(NetCatalogue, EveryTruncationOfEveryPacketIsRefused)
{
    for (const netsamples::Sample& sample : netsamples::All()) {
        SCOPED_TRACE(sample.what);
        GNetMessage m;
        ASSERT_TRUE(Receive(m, sample.bytes));
        EXPECT_TRUE(netsamples::Handle(m));
        EXPECT_EQ(m.Remaining(), 0);
        // Some cuts are whole packets of an earlier form, and are read as such: a server's state
        // cut right after its entrants lists no players (a client's, or a server's of a build that
        // knew no such list), one cut right after its players has no number, and a server's word
        // cut before its state number has none.
        std::vector<size_t> whole;
        // Parses the sample, clears one optional field, builds the packet again and notes its
        // length as a cut that must be accepted. The sender given to the builder has no effect on
        // the length. The asserts inside leave only this lambda.
        const auto wholeWithout = [&](auto payload, auto field) {
            ASSERT_TRUE(Receive(m, sample.bytes));
            m.Skip(5);
            ASSERT_TRUE(GNetParse(m, payload));
            // A sample that lacks the field has no shorter form to derive from it, so it adds no
            // length.
            if (!(payload.*field)) return;
            (payload.*field).reset();
            GNetBuild(m, 5, payload);
            whole.push_back(static_cast<size_t>(m.WriteLength()));
        };
        if (sample.id == P_I_PROPAGATE_STATE) {
            wholeWithout(GNetCommonState{}, &GNetCommonState::sequence);
            // The sample is parsed afresh, so the state number is still set when the player list
            // is cleared. The noted length is the cut after the entrants only as long as the
            // builder omits the number along with the list.
            wholeWithout(GNetCommonState{}, &GNetCommonState::players);
        }
        if (sample.id == P_I_CLIENT_EXIT || sample.id == P_I_SERVER_DISCONNECTED)
            wholeWithout(GNetDeparture{}, &GNetDeparture::stateSequence);
        if (sample.id == P_I_PLAYER_REMOVED) wholeWithout(GNetPlayerRemoved{}, &GNetPlayerRemoved::stateSequence);
        if (sample.id == P_I_NEW_PLAYERS_CONNECTED) wholeWithout(GNetNewPlayers{}, &GNetNewPlayers::stateSequence);
        if (sample.id == P_I_PLAYER_ADDED) wholeWithout(GNetPlayerAdded{}, &GNetPlayerAdded::stateSequence);
        // The shortest packets (ping, disconnect) have nothing to cut but their header, which
        // Accept already refuses.
        for (size_t n = GNetMessage::kMinPacketSize; n < sample.bytes.size(); ++n) {
            if (sample.id == P_I_PING || sample.id == P_I_CLIENT_DISCONNECTED) break;
            ASSERT_TRUE(Receive(m, Cut(sample.bytes, n)));
            const bool isWhole = std::find(whole.begin(), whole.end(), n) != whole.end();
            // Checked in both directions: a broken cut must be refused, and a cut that equals an
            // earlier form must be read.
            EXPECT_EQ(netsamples::Handle(m), isWhole) << "cut to " << n << " bytes";
        }
        // Too short for any packet, so Accept itself has to say no. Cuts of one or two bytes do
        // not even reach the length field.
        for (size_t n = 1; n < GNetMessage::kMinPacketSize; ++n)
            EXPECT_FALSE(Receive(m, Cut(sample.bytes, n)));
    }
}

// Collects packets that are each wrong in their payload and runs them through the handler at the
// end. The headers are in order, so a refusal comes from reading the fields.
TEST(NetCatalogue, DamagedFieldsAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Done finishes the packet and the bytes are stored as a copy, so the RawPacket may go out of
    // scope right after.
    auto add = [&](const char* what, RawPacket& p) { cases.push_back({what, p.Done()}); };
    {
        RawPacket p(P_A_REJECT);
        // The two bytes form the little-endian length 200, but only five bytes follow: the length,
        // letters and zero byte of "ab".
        p.m.WriteByte(200);   // string length 200 with two characters behind it
        p.m.WriteByte(0);
        p.m.WriteString("ab");
        add("string length past the end", p);
    }
    {
        std::vector<uint8_t> bytes = netsamples::All()[3].bytes;   // the reject
        // The last byte of this packet is the zero that ends its text. The string's length still
        // fits, so the missing end is the only thing to notice.
        bytes.back() = 'x';
        cases.push_back({"string without its zero byte", bytes});
    }
    {
        RawPacket p(P_I_SERVER_EXIT);
        std::string text(1024, 'n');
        // The string is laid out by hand: length 0x0400 = 1024 in little-endian order, the
        // characters, then the zero byte that c_str supplies as byte 1025. It lies wholly inside
        // the packet, so it must be refused for its length alone.
        uint8_t* at = p.m.Reserve(2 + 1024 + 1);
        at[0] = 0x00;
        at[1] = 0x04;
        std::memcpy(at + 2, text.c_str(), 1025);
        add("string of 1024 characters", p);
    }
    // One byte short of the 28 that a control blob holds and one byte over. The length written in
    // front matches the bytes in both, so only the fixed size can tell them apart.
    for (int length : {27, 29}) {
        RawPacket p(P_I_CLIENT_KEY);
        p.m.WriteInt(1);
        p.m.WriteByte(1);
        p.m.WriteByte(0);
        std::vector<uint8_t> blob(static_cast<size_t>(length), 1);
        p.m.WriteBlob(blob.data(), length);
        add(length == 27 ? "control blob of 27 bytes" : "control blob of 29 bytes", p);
    }
    {
        RawPacket p(P_I_CLIENT_KEY);
        p.m.WriteInt(1);
        p.m.WriteByte(1);
        p.m.WriteByte(0);
        // Written as a plain int in place of WriteBlob, so that the stated length and the bytes
        // present can disagree.
        p.m.WriteInt(28);
        p.m.WriteInt(0);   // 4 of the 28 bytes
        add("control blob past the end", p);
    }
    {
        RawPacket p(P_A_ACCEPT);
        p.m.WriteInt(7001);
        p.m.WriteInt(9);
        // All nine records are complete and have their own owner, so the packet does not run out
        // of data: it is the count, one over the limit of 8, that must be caught.
        for (int i = 0; i < 9; ++i) {
            p.m.WriteInt(i);
            p.m.WriteInt(0);
            p.Record();
        }
        add("accept with 9 players", p);
    }
    {
        RawPacket p(P_A_ACCEPT);
        p.m.WriteInt(7001);
        // The opposite of the case above: 8 is an allowed count, so the refusal has to come from
        // running out of bytes at the second player.
        p.m.WriteInt(8);
        p.m.WriteInt(1);
        p.m.WriteInt(0);
        p.Record();
        add("accept counting 8 players, holding one", p);
    }
    {
        RawPacket p(P_A_ACCEPT);
        p.m.WriteInt(7001);
        // A check against the upper limit alone would let -1 through.
        p.m.WriteInt(-1);
        add("accept with a negative count", p);
    }
    {
        RawPacket p(P_Q_CONNECT);
        p.m.WriteString("brakkard");
        p.m.WriteInt(5);
        for (int i = 0; i < 5; ++i) {
            // The remainder keeps the index within 0 to 3, with the fifth player using 0 again, so
            // no index is out of range in a packet meant to test the count.
            p.m.WriteInt(i % 4);
            p.Record();
        }
        p.m.WriteString("garage");
        add("connect with 5 players of one computer", p);
    }
    {
        RawPacket p(P_I_NEW_PLAYERS_CONNECTED);
        p.m.WriteInt(12);
        p.m.WriteInt(5);
        for (int i = 0; i < 5; ++i) {
            p.m.WriteInt(i % 4);
            p.Record();
        }
        p.m.WriteString("New player connected to server");
        add("new computer with 5 players", p);
    }
    {
        RawPacket p(P_I_CLIENT_KEY);
        p.m.WriteInt(1);
        p.m.WriteByte(5);
        for (int i = 0; i < 5; ++i) {
            p.m.WriteByte(i % 4);
            uint8_t blob[28] = {};
            p.m.WriteBlob(blob, 28);
        }
        add("controls of 5 players", p);
    }
    {
        RawPacket p(P_I_CHAT_MSG);
        p.m.WriteInt(9);
        for (int i = 0; i < 9; ++i) {
            p.m.WriteString("a");
            p.m.WriteString("b");
        }
        add("9 chat lines", p);
    }
    // The nearest values on either side of the allowed indexes 0 to 3.
    for (int index : {-1, 4}) {
        RawPacket p(P_I_PLAYER_ADDED);
        p.m.WriteInt(12);
        p.m.WriteInt(index);
        p.Record();
        add(index < 0 ? "player index -1" : "player index 4", p);
    }
    {
        RawPacket p(P_I_PLAYER_REMOVED);
        p.m.WriteInt(12);
        p.m.WriteInt(4);
        add("removed player index 4", p);
    }
    {
        RawPacket p(P_I_UPDATE_SERVER_DATA);
        // Same shape as a good update packet: three strings, five bytes, then the count as an int.
        // The announcement test accepts 8 there; this has 9.
        for (int i = 0; i < 3; ++i) p.m.WriteString("s");
        for (int i = 0; i < 5; ++i) p.m.WriteByte(0);
        p.m.WriteInt(9);
        add("server data with 9 players", p);
    }
    // The fields are the state, the race, the version byte and an entrant count of zero. Nothing
    // but the version is out of order.
    for (int version : {0, kNetStateVersion + 1}) {
        RawPacket p(P_I_PROPAGATE_STATE);
        p.m.WriteInt(1);
        p.m.WriteInt(3);
        p.m.WriteByte(version);
        p.m.WriteInt(0);
        add(version == 0 ? "state of version 0" : "state of a later version", p);
    }
    // The session's players after the entrants: as bounded and checked as the entrants.
    for (int index : {0, 4}) {
        RawPacket p(P_I_PROPAGATE_STATE);
        p.m.WriteInt(0);
        p.m.WriteInt(0);
        p.m.WriteByte(kNetStateVersion);
        p.m.WriteInt(0);
        // `index` also selects the case: 0 gives one player more than allowed, all with a good
        // index, while 4 gives a single player whose index is the fault.
        const int count = index == 0 ? kNetMaxPlayers + 1 : 1;
        p.m.WriteInt(count);
        for (int i = 0; i < count; ++i) {
            p.m.WriteInt(12 + i);
            p.m.WriteInt(index);
            p.Record();
        }
        add(index == 0 ? "state listing 9 players" : "state listing a player of index 4", p);
    }
    {
        RawPacket p(P_I_PROPAGATE_STATE);
        p.m.WriteInt(0);
        p.m.WriteInt(0);
        p.m.WriteByte(kNetStateVersion);
        p.m.WriteInt(0);
        // A lone byte is too short for the four-byte count that would open a player list, and it
        // must not be passed over as if the state ended before it.
        p.m.WriteByte(1);   // neither a list nor nothing
        add("state with a byte after the entrants", p);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GNetMessage m;
        // The packet has to get past Accept first; otherwise the refusal below would say nothing
        // about the field checks.
        ASSERT_TRUE(Receive(m, c.bytes));
        EXPECT_FALSE(netsamples::Handle(m));
    }
}

// A refused packet changes nothing of what the caller passed in.
TEST(NetCatalogue, RefusedPacketLeavesThePayloadAlone)
{
    RawPacket p(P_Q_CONNECT);
    p.m.WriteString("brakkard");
    p.m.WriteInt(2);
    p.m.WriteInt(0);
    p.Record("first");
    p.m.WriteInt(7);   // no such slot
    p.Record("second");
    p.m.WriteString("garage");
    GNetMessage m;
    ASSERT_TRUE(Receive(m, p.Done()));
    m.Skip(5);
    GNetConnect kept = netsamples::Connect();
    kept.gameId = "kept";
    EXPECT_FALSE(GNetParse(m, kept));
    EXPECT_EQ(kept.gameId, "kept");
    ASSERT_EQ(kept.players.size(), 2u);
    EXPECT_EQ(kept.players[0].driverName, "Ines");
}

// Seeded random damage to every packet: no crash and no read outside the datagram (the sanitizers
// watch), and damage that breaks a field is refused.
TEST(NetCatalogue, RandomMutationsOfEveryPacket)
{
    constexpr int kMutationsPerPacket = 400;
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    uint32_t seed = 2026;
    int refused = 0, total = 0;
    for (const netsamples::Sample& sample : netsamples::All()) {
        SCOPED_TRACE(sample.what);
        for (int i = 0; i < kMutationsPerPacket; ++i) {
            std::vector<uint8_t> bytes = sample.bytes;
            // One to four changes. The bytes below kMinPacketSize stay as they are, so the damage
            // falls on what comes after.
            int changes = 1 + NextRandom(&seed) % 4;
            // Erasing shrinks the packet, so the size is tested before each change: at exactly
            // kMinPacketSize the remainder below would divide by zero.
            for (int c = 0; c < changes && bytes.size() > GNetMessage::kMinPacketSize; ++c) {
                size_t at = GNetMessage::kMinPacketSize + NextRandom(&seed) % (bytes.size() - GNetMessage::kMinPacketSize);
                switch (NextRandom(&seed) % 4) {
                case 0: bytes[at] = static_cast<uint8_t>(NextRandom(&seed)); break;
                // 0xFF is forced often because it goes straight for the limits: as the top byte of
                // an int it makes a count negative, and in a string length it points far past the
                // end.
                case 1: bytes[at] = 0xFF; break;
                case 2: bytes.erase(bytes.begin() + static_cast<long>(at)); break;
                default: bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(NextRandom(&seed))); break;
                }
            }
            GNetMessage m;
            // Inserted or erased bytes change the size, so Cut writes the length again; without it
            // Accept would refuse the packet.
            ASSERT_TRUE(Receive(m, Cut(bytes, bytes.size())));
            bool sound = netsamples::Handle(m);
            EXPECT_LE(m.ReadPosition(), m.WriteLength());
            refused += sound ? 0 : 1;
            ++total;
        }
    }
    // Most damage shows: a count, a length or an index out of its range, or a string's end lost.
    EXPECT_GT(refused, total / 4);
}

// The server's race states read back exactly: every truck with its motion, drive train, wheels,
// controls, race progress, wrecks, rescue and notices, and the moving objects.
TEST(NetCatalogue, RaceStatesReadBackWhatWasBuilt)
{
    const GNetRaceState in = netsamples::RaceState();
    const GNetRaceState out = RoundTrip(in, P_A_SERVER_POSITION);
    EXPECT_EQ(out.tick, 4210);
    EXPECT_EQ(out.race, 7);
    EXPECT_EQ(out.wrecksTaken, in.wrecksTaken);
    EXPECT_EQ(out.wrecksTakenByAll, 3);
    ASSERT_EQ(out.trucks.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const GNetTruckState& a = in.trucks[k];
        const GNetTruckState& b = out.trucks[k];
        EXPECT_EQ(b.owner, a.owner);
        EXPECT_EQ(b.index, a.index);
        // The floats are compared by their bytes, since they must cross the wire without rounding.
        EXPECT_EQ(0, std::memcmp(a.position, b.position, sizeof a.position));
        EXPECT_EQ(0, std::memcmp(a.rotation, b.rotation, sizeof a.rotation));
        EXPECT_EQ(b.angularMomentum[2], a.angularMomentum[2]);
        EXPECT_EQ(b.gear, 3);
        EXPECT_EQ(b.targetGear, -1);
        EXPECT_EQ(b.engineSpeed, a.engineSpeed);
        EXPECT_EQ(b.wheels[3].skid, 120);
        EXPECT_EQ(b.wheels[2].contactState, 2);
        EXPECT_EQ(0, std::memcmp(a.buttons, b.buttons, sizeof a.buttons));
        EXPECT_EQ(b.axes[0], -0.5f);
        EXPECT_EQ(b.damage, a.damage);
        EXPECT_EQ(b.raceState, a.raceState);
        EXPECT_EQ(b.place, a.place);
        EXPECT_EQ(b.nextCheckpoint, a.nextCheckpoint);
        EXPECT_EQ(b.wrecks, a.wrecks);
        EXPECT_EQ(b.raceTime, 74.25f);
        EXPECT_EQ(b.rescuing, a.rescuing);
        EXPECT_EQ(b.rescueDuration, a.rescueDuration);
        // Must hold before the notices are indexed below; a failure ends the test here.
        ASSERT_EQ(b.notices.size(), a.notices.size());
    }
    const std::vector<GNetNotice>& told = out.trucks[1].notices;
    EXPECT_EQ(told[0].sequence, 254);
    EXPECT_EQ(told[0].title, "FINISH!");
    EXPECT_EQ(told[0].style, 1);
    EXPECT_EQ(told[1].kind, GNetNotice::kCameraMessage);
    EXPECT_EQ(told[1].message, 3272);
    EXPECT_EQ(told[1].delayMs, 1000);
    EXPECT_EQ(told[2].kind, GNetNotice::kHideArrow);
    // A wrecked truck has no place.
    GNetRaceState wrecked = in;
    // The place is signed: -1 has to survive the trip and pass the parser's range checks along
    // with race state 4.
    wrecked.trucks[0].place = -1;
    wrecked.trucks[0].raceState = 4;
    EXPECT_EQ(RoundTrip(wrecked, P_A_SERVER_POSITION).trucks[0].place, -1);
    // Nor has a truck whose computer left the race.
    GNetRaceState left = wrecked;
    // Copied from the wrecked race, so the truck still has place -1 while its race state becomes
    // 5.
    left.trucks[0].raceState = 5;
    EXPECT_EQ(RoundTrip(left, P_A_SERVER_POSITION).trucks[0].raceState, 5);

    const GNetBodyStates bodies = RoundTrip(netsamples::BodyStates(), P_A_SERVER_NODE_POSITION);
    EXPECT_EQ(bodies.race, 7);
    EXPECT_EQ(bodies.bodyCount, 40);
    ASSERT_EQ(bodies.bodies.size(), 2u);
    // The packet lists 2 of the level's 40 objects, so the index 37 names an object in the level
    // and not a position in the list.
    EXPECT_EQ(bodies.bodies[1].index, 37);
    EXPECT_EQ(bodies.bodies[0].awake, 1);
    EXPECT_EQ(bodies.bodies[1].awake, 0);
    EXPECT_EQ(bodies.bodies[0].velocity[2], -2.0f);
}

// A state that ends early (every cut: EveryTruncationOfEveryPacketIsRefused), runs on past its
// payload, is of another version, counts more than it may hold or carries a value no race has is
// dropped whole.
TEST(NetCatalogue, DamagedRaceStatesAreDroppedWhole)
{
    // Counts on the race state being the last but one of the samples and the moving objects the
    // last.
    const std::vector<uint8_t> state = netsamples::All()[netsamples::All().size() - 2].bytes;
    const std::vector<uint8_t> bodies = netsamples::All().back().bytes;
    // Offsets in the sample: the header and sender (9), version, tick, race, wreck count, wrecks
    // taken by all, two bytes of wreck flags, the truck count; the first truck from 23: owner, index,
    // flags, position, rotation.
    auto putFloat = [](std::vector<uint8_t>& b, size_t at, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Works on a copy, so the next case starts again from the unchanged sample. Cut refits the
    // header length, which matters for the cases that append a byte.
    auto change = [&](const char* what, const std::vector<uint8_t>& from, const std::function<void(std::vector<uint8_t>&)>& f) {
        std::vector<uint8_t> b = from;
        f(b);
        cases.push_back({what, Cut(b, b.size())});
    };
    change("a byte past the payload", state, [](auto& b) { b.push_back(0); });
    change("the version before races were numbered", state, [](auto& b) { b[9] = 1; });
    // The race number fills bytes 14 to 17, low byte first, so 0x80 in byte 17 sets its sign bit.
    change("a race below zero", state, [](auto& b) { b[17] = 0x80; });
    change("101 wrecks", state, [](auto& b) { b[18] = 101; });
    // The sample has fewer wrecks than its two flag bytes have bits. This sets the highest spare
    // bit, which stands for no wreck.
    change("a wreck flag past the wrecks", state, [](auto& b) { b[21] |= 0x80; });
    change("33 trucks", state, [](auto& b) { b[22] = 33; });
    change("a fifth player of a computer", state, [](auto& b) { b[27] = 4; });
    change("unknown truck flags", state, [](auto& b) { b[28] = 8; });
    // NaN is false in any ordered comparison, so a test of the form "greater than the limit" would
    // not catch it.
    change("a position that is no number", state, [&](auto& b) { putFloat(b, 29, std::nanf("")); });
    change("a position off any level", state, [&](auto& b) { putFloat(b, 33, 3.0e7f); });
    change("a rotation that is no rotation", state, [&](auto& b) {
        // The four floats of the rotation start at 41, 45, 49 and 53. Four times 0.9 squared is
        // 3.24, a length of 1.8 where a unit rotation has 1.
        for (size_t i = 0; i < 4; ++i) putFloat(b, 41 + 4 * i, 0.9f);
    });
    change("a longer moving objects packet", bodies, [](auto& b) { b.push_back(0); });
    change("moving objects of another version", bodies, [](auto& b) { b[9] = 1; });
    change("moving objects of a race below zero", bodies, [](auto& b) { b[17] = 0x80; });
    // Lowers the level's count from 40 to 10 and leaves the listed objects as they were, so the
    // one with index 37 now lies outside 0 to 9.
    change("an object past the level's", bodies, [](auto& b) { b[18] = 10; });   // the level holds 10
    change("121 objects", bodies, [](auto& b) { b[20] = 121; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GNetMessage m;
        ASSERT_TRUE(Receive(m, c.bytes));
        EXPECT_FALSE(netsamples::Handle(m));
    }
    // The samples themselves are sound.
    for (const std::vector<uint8_t>* sound : {&state, &bodies}) {
        GNetMessage m;
        ASSERT_TRUE(Receive(m, *sound));
        EXPECT_TRUE(netsamples::Handle(m));
    }
}
