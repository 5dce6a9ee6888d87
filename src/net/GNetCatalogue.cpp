/*
 * Turns payload structs into network packets and back, with a builder and a parser overload for
 * each payload type. A builder opens the packet with its id and sender, writes the fields in a
 * fixed order and closes it. On receipt GNetReadHeader has to run first, because the parsers start
 * reading at the payload. Lists go through shared helpers that check counts and player indexes,
 * and the parsers finish in GNetParseEnd, which decides whether the packet is accepted. A change
 * of field order must be made in both halves.
 */
#include "net/GNetCatalogue.h"

#include "core/GLog.h"
#include "net/GNetMessage.h"

namespace {

// Indexed by message id, so the order has to follow the id constants. A name missing at the end
// would leave a null entry, which GNetParseEnd logs as an unknown message.
const char* const kMessageNames[kNetMessageCount] = {
    "P_Q_CONNECT",
    "P_Q_SERVER_INFO",
    "P_A_ACCEPT",
    "P_A_ALREADY_ACCEPT",
    "P_A_REJECT",
    "P_A_SERVER_INFO",
    "P_A_PLAYER_INFO",
    "P_A_RULE_INFO",
    "P_I_UPDATE_SERVER_DATA",
    "P_I_NEW_PLAYERS_CONNECTED",
    "P_I_CHAT_MSG",
    "P_I_GLOBAL_STATE",
    "P_I_LOCAL_STATE",
    "P_I_CLIENT_KEY",
    "P_Q_CLIENT_GET_POS",
    "P_A_SERVER_POSITION",
    "P_A_SERVER_NODE_POSITION",
    "P_I_SERVER_SOUND",
    "P_I_MAXNOPING_EXCEED",
    "P_I_PING",
    "P_I_SERVER_EXIT",
    "P_I_CLIENT_EXIT",
    "P_I_CLIENT_DISCONNECTED",
    "P_I_SERVER_DISCONNECTED",
    "P_I_PROPAGATE_STATE",
    "P_I_INITIALIZATION_ERROR",
    "P_I_POST_MESSAGE",
    "P_I_PLAYER_REMOVED",
    "P_I_PLAYER_ADDED",
};

constexpr int kIdOffset = 4;   // the message id follows the 4 header bytes

// The message id of the packet in the buffer (-1 when it has none).
int PacketId(const GNetMessage& message)
{
    // Looks at a fixed place in the buffer and leaves the read position alone, so it works at any
    // point of parsing. A length of 4 is header only and gives -1; from 5 bytes on there is an id.
    return message.WriteLength() > kIdOffset ? message.Data()[kIdOffset] : -1;
}

// A count of records of at most max.
bool ReadCount(GNetMessage& message, int max, int* count)
{
    *count = message.ReadInt();
    // The callers loop up to this count, so it is bounded before the first record is read; zero
    // passes and means an empty list.
    return !message.IsBad() && *count >= 0 && *count <= max;
}

// A player's slot on its own computer.
bool IsPlayerIndex(int index)
{
    return index >= 0 && index < kNetMaxLocalPlayers;
}

// count times (int index, player record); owner given to each record.
bool ReadIndexedPlayers(GNetMessage& message, int count, int owner, std::vector<GNetPlayerInfo>* players)
{
    // The owner is not in these records: a connecting computer's players get 0, newly announced
    // ones the session id read before the list. The first bad index or record ends the reading
    // with the earlier players still in the list, so the result must be checked.
    players->clear();
    for (int i = 0; i < count; ++i) {
        GNetPlayerInfo player;
        player.ownerSessionId = owner;
        player.index = message.ReadInt();
        if (!IsPlayerIndex(player.index) || !player.Read(message)) return false;
        players->push_back(player);
    }
    return true;
}

// The count, then for each player its owner's session id, its index and its record: a list of
// players of every computer of the session.
void WriteOwnedPlayers(GNetMessage& message, const std::vector<GNetPlayerInfo>& players)
{
    message.WriteInt(static_cast<int>(players.size()));
    for (const GNetPlayerInfo& player : players) {
        message.WriteInt(player.ownerSessionId);
        message.WriteInt(player.index);
        player.Write(message);
    }
}

// A common state's number, last in the packets that carry one; a packet that ends before it has none.
void WriteSequence(GNetMessage& message, const std::optional<uint32_t>& number)
{
    // The unsigned number travels as a signed int and is cast back on reading: 4294967295 goes out
    // as -1 and returns as 4294967295.
    if (number) message.WriteInt(static_cast<int>(*number));
}

void ReadSequence(GNetMessage& message, std::optional<uint32_t>* number)
{
    // Nothing marks the number in the packet; leftover bytes are the only sign of it. It can
    // therefore be read only after all other fields, or their bytes would be taken for it.
    if (message.Remaining() > 0) *number = static_cast<uint32_t>(message.ReadInt());
}

// The list is not cleared here, so callers pass an empty one. A record that fails is still
// appended before the loop stops; callers discard the whole list when this returns false.
bool ReadOwnedPlayers(GNetMessage& message, std::vector<GNetPlayerInfo>* players)
{
    int count = 0;
    bool sound = ReadCount(message, kNetMaxPlayers, &count);
    for (int i = 0; sound && i < count; ++i) {
        GNetPlayerInfo player;
        player.ownerSessionId = message.ReadInt();
        player.index = message.ReadInt();
        sound = IsPlayerIndex(player.index) && player.Read(message);
        players->push_back(player);
    }
    return sound;
}

// Leaves out the owner, since ReadIndexedPlayers gives one owner to the whole list on the other
// side.
void WriteIndexedPlayers(GNetMessage& message, const std::vector<GNetPlayerInfo>& players)
{
    message.WriteInt(static_cast<int>(players.size()));
    for (const GNetPlayerInfo& player : players) {
        message.WriteInt(player.index);
        player.Write(message);
    }
}

// Three strings, then the four options and the stage as bytes.
void WriteSetup(GNetMessage& message, const GNetRaceSetup& setup)
{
    for (const std::string* text : {&setup.serverName, &setup.levelKey, &setup.variantKey})
        message.WriteString(text->c_str());
    for (int value : {setup.gameMode, setup.laps, setup.reverse, setup.wrecks, setup.stage})
        message.WriteByte(value);
}

void ReadSetup(GNetMessage& message, GNetRaceSetup* setup)
{
    for (std::string* text : {&setup->serverName, &setup->levelKey, &setup->variantKey})
        *text = message.ReadString();
    setup->gameMode = message.ReadByte();
    setup->laps = message.ReadByte();
    setup->reverse = message.ReadByte();
    setup->wrecks = message.ReadByte();
    // The stage is the one signed byte here: 255 is turned back into -1, a stage for which
    // NetStageText gives an empty text.
    setup->stage = static_cast<int8_t>(message.ReadByte());
}

} // namespace

const char* GNetMessageName(int id)
{
    return id >= 0 && id < kNetMessageCount ? kMessageNames[id] : nullptr;
}

bool GNetParseEnd(GNetMessage& message, bool sound)
{
    // Joins the parser's own verdict with the message's error state, so parsers need not test
    // after each read. Bytes left unread do not count as an error.
    if (sound && !message.IsBad()) return true;
    const char* name = GNetMessageName(PacketId(message));
    LogWarning("A malformed network packet (%s) was dropped.", name ? name : "unknown message");
    return false;
}

// Begin has to come first and leave the write position behind the 4 header bytes, since PacketId
// expects the id at offset 4. The packet stays open: the caller adds the payload and calls End.
void GNetBeginPacket(GNetMessage& message, int id, int sender)
{
    message.Begin();
    message.WriteByte(id);
    message.WriteInt(sender);
}

void GNetBuildEmpty(GNetMessage& message, int id, int sender)
{
    GNetBeginPacket(message, id, sender);
    message.End();
}

bool GNetReadHeader(GNetMessage& message, int* id, int* sender)
{
    int readId = message.ReadByte();
    int readSender = message.ReadInt();
    // Both values go to locals first, so the caller's variables keep their old contents when the
    // header cannot be read.
    if (message.IsBad()) return false;
    *id = readId;
    *sender = readSender;
    return true;
}

// ---- builders ----

void GNetBuild(GNetMessage& message, int sender, const GNetConnect& payload)
{
    GNetBeginPacket(message, P_Q_CONNECT, sender);
    message.WriteString(payload.gameId.c_str());
    WriteIndexedPlayers(message, payload.players);
    message.WriteString(payload.hostName.c_str());
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetText& payload)
{
    // The id comes from the payload because this layout is not tied to one message; the caller
    // must set it.
    GNetBeginPacket(message, payload.id, sender);
    message.WriteString(payload.text.c_str());
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetAccept& payload)
{
    GNetBeginPacket(message, P_A_ACCEPT, sender);
    message.WriteInt(payload.port);
    WriteOwnedPlayers(message, payload.players);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetServerAnswer& payload)
{
    GNetBeginPacket(message, P_A_SERVER_INFO, sender);
    for (const std::string* text : {&payload.addressText, &payload.hostName, &payload.driverName})
        message.WriteString(text->c_str());
    WriteSetup(message, payload.setup);
    message.WriteByte(payload.playerCount);
    message.WriteByte(payload.maxPlayers);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetServerData& payload)
{
    GNetBeginPacket(message, P_I_UPDATE_SERVER_DATA, sender);
    WriteSetup(message, payload.setup);
    message.WriteInt(payload.playerCount);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetNewPlayers& payload)
{
    GNetBeginPacket(message, P_I_NEW_PLAYERS_CONNECTED, sender);
    message.WriteInt(payload.sessionId);
    WriteIndexedPlayers(message, payload.players);
    // A computer without players announces nothing: the packet ends after the count.
    if (!payload.players.empty()) message.WriteString(payload.text.c_str());
    // Written, when set, even for an empty player list, so a packet without players can go on
    // after the count with this number.
    WriteSequence(message, payload.stateSequence);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetChat& payload)
{
    GNetBeginPacket(message, P_I_CHAT_MSG, sender);
    message.WriteInt(static_cast<int>(payload.lines.size()));
    for (const auto& line : payload.lines) {
        message.WriteString(line.first.c_str());
        message.WriteString(line.second.c_str());
    }
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetClientKeys& payload)
{
    GNetBeginPacket(message, P_I_CLIENT_KEY, sender);
    message.WriteInt(payload.tick);
    // The number of snapshots is sent as one byte, unlike the int counts of the other lists, and
    // the parser accepts at most kNetMaxLocalPlayers.
    message.WriteByte(static_cast<int>(payload.snapshots.size()));
    for (const GNetClientKeys::Snapshot& snapshot : payload.snapshots) {
        message.WriteByte(snapshot.playerIndex);
        message.WriteBlob(snapshot.controls, kNetControlsSize);
    }
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetValue& payload)
{
    GNetBeginPacket(message, payload.id, sender);
    message.WriteInt(payload.value);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetCommonState& payload)
{
    GNetBeginPacket(message, P_I_PROPAGATE_STATE, sender);
    message.WriteInt(payload.state);
    message.WriteInt(payload.race);
    message.WriteByte(kNetStateVersion);
    WriteOwnedPlayers(message, payload.entrants);
    // The number may follow only a second list. Without that list the parser would take the
    // number's bytes for its player count.
    if (payload.players) {
        WriteOwnedPlayers(message, *payload.players);
        WriteSequence(message, payload.sequence);
    }
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetDeparture& payload)
{
    GNetBeginPacket(message, payload.id, sender);
    message.WriteInt(payload.sessionId);
    message.WriteString(payload.text.c_str());
    WriteSequence(message, payload.stateSequence);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetPostMessage& payload)
{
    GNetBeginPacket(message, P_I_POST_MESSAGE, sender);
    message.WriteInt(payload.messageId);
    message.WriteInt(payload.arg1);
    message.WriteInt(payload.arg2);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetPlayerRemoved& payload)
{
    GNetBeginPacket(message, P_I_PLAYER_REMOVED, sender);
    message.WriteInt(payload.ownerSessionId);
    message.WriteInt(payload.index);
    WriteSequence(message, payload.stateSequence);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetPlayerAdded& payload)
{
    GNetBeginPacket(message, P_I_PLAYER_ADDED, sender);
    message.WriteInt(payload.player.ownerSessionId);
    message.WriteInt(payload.player.index);
    payload.player.Write(message);
    WriteSequence(message, payload.stateSequence);
    message.End();
}

// ---- parsers: each fills a copy and hands it over only when the whole payload was sound ----

bool GNetParse(GNetMessage& message, GNetConnect& payload)
{
    GNetConnect read;
    read.gameId = message.ReadString();
    int count = 0;
    // The order of the two calls matters: the list is read only with a count already found to be
    // in range. The owner is 0 because the request carries no session id.
    bool sound = ReadCount(message, kNetMaxLocalPlayers, &count) &&
                 ReadIndexedPlayers(message, count, 0, &read.players);
    read.hostName = message.ReadString();
    if (!GNetParseEnd(message, sound)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetText& payload)
{
    GNetText read;
    // The header was consumed before the parser ran, so the id is fetched from its fixed place in
    // the buffer.
    read.id = PacketId(message);
    read.text = message.ReadString();
    if (!GNetParseEnd(message, true)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetAccept& payload)
{
    GNetAccept read;
    read.port = message.ReadInt();
    const bool sound = ReadOwnedPlayers(message, &read.players);
    if (!GNetParseEnd(message, sound)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetServerAnswer& payload)
{
    GNetServerAnswer read;
    for (std::string* text : {&read.addressText, &read.hostName, &read.driverName})
        *text = message.ReadString();
    ReadSetup(message, &read.setup);
    read.playerCount = message.ReadByte();
    read.maxPlayers = message.ReadByte();
    if (!GNetParseEnd(message, true)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetServerData& payload)
{
    GNetServerData read;
    ReadSetup(message, &read.setup);
    bool sound = ReadCount(message, kNetMaxPlayers, &read.playerCount);
    if (!GNetParseEnd(message, sound)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetNewPlayers& payload)
{
    GNetNewPlayers read;
    read.sessionId = message.ReadInt();
    int count = 0;
    bool sound = ReadCount(message, kNetMaxLocalPlayers, &count) &&
                 ReadIndexedPlayers(message, count, read.sessionId, &read.players);
    // The text exists only with at least one player. With a count of 0, whatever follows is the
    // sequence number: count 0 and then an int 7 gives no players, an empty text and sequence 7.
    if (sound && count > 0) read.text = message.ReadString();
    if (sound) ReadSequence(message, &read.stateSequence);
    if (!GNetParseEnd(message, sound)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetChat& payload)
{
    GNetChat read;
    int count = 0;
    bool sound = ReadCount(message, kNetMaxPlayers, &count);
    for (int i = 0; sound && i < count && !message.IsBad(); ++i) {
        // Kept in a local because C++ does not fix the order in which arguments are evaluated; two
        // reads in one call could swap the strings.
        std::string first = message.ReadString();
        read.lines.emplace_back(first, message.ReadString());
    }
    if (!GNetParseEnd(message, sound)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetClientKeys& payload)
{
    GNetClientKeys read;
    read.tick = message.ReadInt();
    int count = message.ReadByte();
    bool sound = count <= kNetMaxLocalPlayers;
    for (int i = 0; sound && i < count; ++i) {
        GNetClientKeys::Snapshot snapshot;
        snapshot.playerIndex = message.ReadByte();
        // The blob has to be exactly kNetControlsSize bytes; another length rejects the whole
        // packet, not just this snapshot. A bad index skips the blob read, and the loop ends
        // there.
        sound = IsPlayerIndex(snapshot.playerIndex) &&
                message.ReadBlob(snapshot.controls, sizeof snapshot.controls) == kNetControlsSize;
        read.snapshots.push_back(snapshot);
    }
    if (!GNetParseEnd(message, sound)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetValue& payload)
{
    GNetValue read;
    read.id = PacketId(message);
    read.value = message.ReadInt();
    if (!GNetParseEnd(message, true)) return false;
    payload = read;
    return true;
}

bool GNetParse(GNetMessage& message, GNetCommonState& payload)
{
    GNetCommonState read;
    read.state = message.ReadInt();
    read.race = message.ReadInt();
    bool sound = read.state >= 0 && read.state <= kNetMaxCommonState && read.race >= 0;
    // Each test guards the next: with a bad state or race number the version byte is not even
    // read, and with a wrong version no list is.
    sound = sound && message.ReadByte() == kNetStateVersion && ReadOwnedPlayers(message, &read.entrants);
    // More data after the entrants means the second list is present. The emplace keeps an empty
    // list (count 0) apart from no list at all, which leaves players unset.
    if (sound && message.Remaining() > 0) {
        read.players.emplace();
        sound = ReadOwnedPlayers(message, &*read.players);
    }
    if (sound) ReadSequence(message, &read.sequence);
    if (!GNetParseEnd(message, sound)) return false;
    payload = read;
    return true;
}

bool GNetParse(GNetMessage& message, GNetDeparture& payload)
{
    GNetDeparture read;
    read.id = PacketId(message);
    read.sessionId = message.ReadInt();
    read.text = message.ReadString();
    ReadSequence(message, &read.stateSequence);
    if (!GNetParseEnd(message, true)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetPostMessage& payload)
{
    GNetPostMessage read;
    read.messageId = message.ReadInt();
    read.arg1 = message.ReadInt();
    read.arg2 = message.ReadInt();
    if (!GNetParseEnd(message, true)) return false;
    payload = read;
    return true;
}

bool GNetParse(GNetMessage& message, GNetPlayerRemoved& payload)
{
    GNetPlayerRemoved read;
    read.ownerSessionId = message.ReadInt();
    read.index = message.ReadInt();
    ReadSequence(message, &read.stateSequence);
    // The index can be tested after the sequence is read because it does not decide how many bytes
    // follow, so a bad one cannot shift the later field.
    if (!GNetParseEnd(message, IsPlayerIndex(read.index))) return false;
    payload = read;
    return true;
}

bool GNetParse(GNetMessage& message, GNetPlayerAdded& payload)
{
    GNetPlayerAdded read;
    read.player.ownerSessionId = message.ReadInt();
    read.player.index = message.ReadInt();
    bool sound = IsPlayerIndex(read.player.index) && read.player.Read(message);
    // After a failed index the record has not been read, so the bytes here would be player data,
    // not the number.
    if (sound) ReadSequence(message, &read.stateSequence);
    if (!GNetParseEnd(message, sound)) return false;
    payload = std::move(read);
    return true;
}
