#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/GNetPlayerInfo.h"

class GNetMessage;

// The messages of the network protocol: their ids and names, and for every message a computer
// sends, one builder and one parser of its payload. A builder writes the whole packet (header,
// id, sender's session id, payload) and ends it; the receiver reads the id and the sender with
// GNetReadHeader, then hands the message to the parser of that id.
//
// A parser fills its payload only when the whole payload is sound: every field inside the received
// bytes, strings of at most 1023 characters with their zero byte, counts within the session's
// limits, player indices of a computer's four slots, control snapshots of exactly their size.
// Otherwise it logs a warning and returns false; the caller drops the packet.
enum GNetMessageId : int {
    P_Q_CONNECT = 0,
    P_Q_SERVER_INFO = 1,
    P_A_ACCEPT = 2,
    P_A_ALREADY_ACCEPT = 3,
    P_A_REJECT = 4,
    P_A_SERVER_INFO = 5,
    P_A_PLAYER_INFO = 6,
    P_A_RULE_INFO = 7,
    P_I_UPDATE_SERVER_DATA = 8,
    P_I_NEW_PLAYERS_CONNECTED = 9,
    P_I_CHAT_MSG = 10,
    P_I_GLOBAL_STATE = 11,
    P_I_LOCAL_STATE = 12,
    P_I_CLIENT_KEY = 13,
    P_Q_CLIENT_GET_POS = 14,
    P_A_SERVER_POSITION = 15,
    P_A_SERVER_NODE_POSITION = 16,
    P_I_SERVER_SOUND = 17,
    P_I_MAXNOPING_EXCEED = 18,
    P_I_PING = 19,
    P_I_SERVER_EXIT = 20,
    P_I_CLIENT_EXIT = 21,
    P_I_CLIENT_DISCONNECTED = 22,
    P_I_SERVER_DISCONNECTED = 23,
    P_I_PROPAGATE_STATE = 24,
    P_I_INITIALIZATION_ERROR = 25,
    P_I_POST_MESSAGE = 26,
    P_I_PLAYER_REMOVED = 27,
    P_I_PLAYER_ADDED = 28,
};
constexpr int kNetMessageCount = 29;

constexpr int kNetMaxPlayers = 8;        // players of a session
constexpr int kNetMaxLocalPlayers = 4;   // players at one computer
constexpr int kNetControlsSize = 28;     // one truck control snapshot on the wire
// The set-up stage of a computer whose race runs (the others are the menu's steps, 1 to 5).
constexpr int kNetStageStarted = 6;

// The protocol's name of a message id ("P_Q_CONNECT"), or nullptr outside 0..28.
const char* GNetMessageName(int id);

// Begin, id, sender; the payload follows. GNetBuildEmpty also ends the packet (P_I_PING,
// P_I_CLIENT_EXIT from a client, P_I_CLIENT_DISCONNECTED carry nothing more).
void GNetBeginPacket(GNetMessage& message, int id, int sender);
void GNetBuildEmpty(GNetMessage& message, int id, int sender);
// Reads the id and the sender's session id of an accepted packet.
bool GNetReadHeader(GNetMessage& message, int* id, int* sender);
// The parsers' common ending: true when the payload read was sound, else one warning line naming
// the packet's message.
bool GNetParseEnd(GNetMessage& message, bool sound);

// P_Q_CONNECT: the game identifier, a computer's players (each with its index), its host name.
struct GNetConnect {
    std::string gameId;
    std::vector<GNetPlayerInfo> players;
    std::string hostName;
};

// One string: P_Q_SERVER_INFO (game identifier), P_A_REJECT (reason), P_I_SERVER_EXIT (server name).
struct GNetText {
    int id = P_Q_SERVER_INFO;
    std::string text;
};

// P_A_ACCEPT: the port of the client's socket on the server, every player of the session.
struct GNetAccept {
    int port = 0;
    std::vector<GNetPlayerInfo> players;   // owner session id and index travel with each
};

// The race a server sets up, as its announcements carry it.
struct GNetRaceSetup {
    std::string serverName;
    std::string levelKey;
    std::string variantKey;
    int gameMode = 0;
    int laps = 0;
    int reverse = 0;
    int wrecks = 0;
    int stage = 0;          // a signed byte on the wire
};

// P_A_SERVER_INFO: a server's answer to a query.
struct GNetServerAnswer {
    std::string addressText;
    std::string hostName;
    std::string driverName;
    GNetRaceSetup setup;
    int playerCount = 0;
    int maxPlayers = kNetMaxPlayers;
};

// P_I_UPDATE_SERVER_DATA: the server's set-up for its clients and browsing computers.
struct GNetServerData {
    GNetRaceSetup setup;
    int playerCount = 0;    // 0..8
};

// P_I_NEW_PLAYERS_CONNECTED: the players of a computer that has just joined; the text follows
// the records only when there is at least one. Last, the word's number (below, at GNetDeparture).
struct GNetNewPlayers {
    int sessionId = 0;
    std::vector<GNetPlayerInfo> players;   // owner set to sessionId when parsed
    std::string text;
    std::optional<uint32_t> stateSequence;
};

// P_I_CHAT_MSG: pairs of texts (the server always sends none).
struct GNetChat {
    std::vector<std::pair<std::string, std::string>> lines;
};

// P_I_CLIENT_KEY: the control snapshots of a client's players that changed in one tick.
struct GNetClientKeys {
    struct Snapshot {
        int playerIndex = 0;
        uint8_t controls[kNetControlsSize] = {};
    };
    int tick = 0;
    std::vector<Snapshot> snapshots;
};

// One int: P_Q_CLIENT_GET_POS, P_I_INITIALIZATION_ERROR (0), and whatever id the session sends a
// value with.
struct GNetValue {
    int id = P_Q_CLIENT_GET_POS;
    int value = 0;
};

// P_I_PROPAGATE_STATE: a common game state (0..kNetMaxCommonState) and the race it is of, as its
// server numbers them (0 and up), so that a late or doubled state of an earlier race is told
// from the race that runs now; then a version byte and the race's entrants (count, then owner,
// index and record of each). A server's state of a started race lists them, so every computer
// races the server's trucks whichever of its states it hears first; every other state lists none.
// Last, in a server's state, the session's players as the server has them when it sends (a list
// as the entrants): a server sends its state with every ping, so a client's list follows the
// server's whatever news of a computer that came or went was lost. A reader that knows no such
// list skips it, as every reader skips what follows the fields it knows, so the version stays;
// a state that ends before it (a client's, or a server's of such a reader's build) lists none.
// After the players, the state's number: a server numbers the states it sends, one after another,
// on one count with its words of players (below), so that a client takes no list older than one
// it already took, nor than a word it heard (a datagram come late or twice).
// A state without one (of a build that numbered none) is unordered, and taken as it comes.
constexpr int kNetMaxCommonState = 4;
constexpr int kNetStateVersion = 1;
struct GNetCommonState {
    GNetCommonState() = default;
    GNetCommonState(int s, int r, std::vector<GNetPlayerInfo> e = {}) : state(s), race(r), entrants(std::move(e)) {}
    int state = 0;
    int race = 0;
    std::vector<GNetPlayerInfo> entrants;
    std::optional<std::vector<GNetPlayerInfo>> players;   // the server's session players, when listed
    std::optional<uint32_t> sequence;                     // the state's number, written only after players
};

// A computer that left: P_I_CLIENT_EXIT from the server, P_I_SERVER_DISCONNECTED. Every word of a
// server's that changes the list of players (this, P_I_NEW_PLAYERS_CONNECTED, P_I_PLAYER_REMOVED
// and P_I_PLAYER_ADDED) ends with a number of the count its common states are numbered with: the
// states and words of lower numbers were sent before it, so a client takes no older word, and no
// older state, of the players it names. A server gives each word the next number; one of an
// earlier build gave it the number of its last state, which orders it after that state all the
// same. A word without one (a client's, or a server's of a build that numbered none) orders nothing.
struct GNetDeparture {
    int id = P_I_CLIENT_EXIT;
    int sessionId = 0;
    std::string text;
    std::optional<uint32_t> stateSequence;
};

// P_I_POST_MESSAGE: an application message for the clients' queues.
struct GNetPostMessage {
    int messageId = 0;
    int arg1 = 0;
    int arg2 = 0;
};

// P_I_PLAYER_REMOVED.
struct GNetPlayerRemoved {
    int ownerSessionId = 0;
    int index = 0;
    std::optional<uint32_t> stateSequence;   // from the server only (above)
};

// P_I_PLAYER_ADDED: the owner and index, then the record.
struct GNetPlayerAdded {
    GNetPlayerInfo player;
    std::optional<uint32_t> stateSequence;   // from the server only (above)
};

void GNetBuild(GNetMessage& message, int sender, const GNetConnect& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetText& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetAccept& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetServerAnswer& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetServerData& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetNewPlayers& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetChat& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetClientKeys& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetValue& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetCommonState& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetDeparture& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetPostMessage& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetPlayerRemoved& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetPlayerAdded& payload);

// Each reads the payload of the id it serves from the message's read position (after the
// header). The generic forms (GNetText, GNetValue, GNetDeparture) set payload.id to the packet's
// message id.
bool GNetParse(GNetMessage& message, GNetConnect& payload);
bool GNetParse(GNetMessage& message, GNetText& payload);
bool GNetParse(GNetMessage& message, GNetAccept& payload);
bool GNetParse(GNetMessage& message, GNetServerAnswer& payload);
bool GNetParse(GNetMessage& message, GNetServerData& payload);
bool GNetParse(GNetMessage& message, GNetNewPlayers& payload);
bool GNetParse(GNetMessage& message, GNetChat& payload);
bool GNetParse(GNetMessage& message, GNetClientKeys& payload);
bool GNetParse(GNetMessage& message, GNetValue& payload);
// A state outside 0..kNetMaxCommonState, a race number below 0, another version, or entrants or
// players not sound as a player list are refused.
bool GNetParse(GNetMessage& message, GNetCommonState& payload);
bool GNetParse(GNetMessage& message, GNetDeparture& payload);
bool GNetParse(GNetMessage& message, GNetPostMessage& payload);
bool GNetParse(GNetMessage& message, GNetPlayerRemoved& payload);
bool GNetParse(GNetMessage& message, GNetPlayerAdded& payload);
