#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/GNetClient.h"
#include "net/GNetEndpoint.h"
#include "net/GNetMessage.h"
#include "net/GNetParams.h"
#include "net/GNetPlayerInfo.h"
#include "net/GNetServerInfo.h"

class GApp;
class GNetHost;
struct GNetCommonState;
class GNetTransport;

// The one network session of the application. Idle until networking starts; then it owns the
// sockets' transports, the shared packet buffer and the lists of players, joined computers
// (clients) and found servers, and runs as a server (other computers join it), a client (it
// joined a server) or neither. Everything is polled from the main thread by periodic application
// messages and the race loop; nothing blocks.
//
// While started, records move between a list and its free (or closed) counterpart and are never
// destroyed, so a pointer to a record stays valid until Stop.
//
// Every packet from the network is checked before it changes anything: a packet that does not
// parse whole, comes from a computer other than the socket's peer, names another computer's
// players, would make a ninth player or carries a game state outside 0..4 is dropped whole.
class GNetSession {
public:
    enum Mode : int { kModeServer = 0, kModeClient = 1, kModeNone = 2 };

    // The common game state: where the computers of the game are, together, with their race. It
    // only rises within one race; a server taking its race back to kStateLoaded starts the race
    // again.
    enum CommonState : int {
        kStateIdle = 0,       // in the menus: the game is being set up
        kStateStarting = 1,   // the server started the race: every computer loads the level
        kStateLoaded = 2,     // loaded: the countdown runs (or waits for the other computers)
        kStateRacing = 3,     // "GO!": the race runs
        kStateOver = 4,       // the race is over: its results show
    };

    // Times in milliseconds.
    static constexpr uint32_t kConnectTimeout = 50000;
    // A computer unheard this long is gone (its program died, its network went): the server drops
    // it, a client gives its server up. Pings go out every kPingPeriod from every loop that runs
    // for long (menus, loading, the wait for the other computers, boxes), so a live computer is
    // heard ten times within it.
    static constexpr uint32_t kSilenceLimit = 10000;
    static constexpr uint32_t kWarningDelay = 5000;
    static constexpr uint32_t kPingPeriod = 1000;
    static constexpr int kMaxFoundServers = 64;
    static constexpr int kDrainLimit = 64;       // datagrams read from one socket in one call
    static constexpr int kRoundRobinBudget = 10;
    // Departed computers' records of one host kept for a return; that host's oldest goes first
    // beyond this.
    static constexpr int kMaxClosedClients = 2 * kNetMaxPlayers;

    // Notices posted to the application's queue.
    enum Notice : int {
        kNoticePoll = 3011,
        kNoticeConnectFailed = 3014,
        kNoticePlayers = 3016,
        kNoticeComputers = 3017,
        kNoticeServerData = 3018,
        kNoticeRaceStarting = 3019,
        kNoticeDropped = 3020,
        kNoticeServerClosed = 3021,
        kNoticeServerInitError = 3022,
        kNoticeConnectPoll = 3024,
        kNoticeLastClientLost = 3025,
        kNoticeLastClientExited = 3026,
        kNoticeLastClientInitError = 3027,
        kNoticeServerSilent = 3028,
        kNoticeBrowse = 3029,
        kNoticeResendState = 3037,
        kNoticeGo = 3267,
        kNoticeStartedOn = 3279,
        kNoticeRaceOver = 3280,
        kNoticeRaceAgain = 3281,   // a client: its server started the race again after its end
    };

    // app: the queue notices go to and the on-screen message list (may be null); host: this
    // computer's players and the game's identifier (may be null: no players).
    explicit GNetSession(GApp* app = nullptr, GNetHost* host = nullptr);
    virtual ~GNetSession();
    GNetSession(const GNetSession&) = delete;
    GNetSession& operator=(const GNetSession&) = delete;

    // ---- what tests and the application set before Start ----
    using Clock = std::function<uint64_t()>;
    // The millisecond clock (the program's clock unless set); the session's 32-bit times are its
    // low bits.
    void SetClock(Clock clock);
    uint64_t NowMs() const;
    uint32_t Now() const { return static_cast<uint32_t>(NowMs()); }
    // Replaces the UDP transport (a test's own port, addresses or losses); only while stopped.
    void SetTransport(std::unique_ptr<GNetTransport> transport);
    GNetTransport& Udp() { return *m_udp; }
    GNetTransport& Ipx() { return *m_ipx; }
    void SetHost(GNetHost* host) { m_host = host; }
    // A new session id for the next game.
    void NewSessionId();
    // What the race does with a joined player's keys on the server: the player (its car set),
    // the client's tick and the 28-byte control snapshot. Set while the race's cars exist.
    using KeySink = std::function<void(GNetPlayerInfo& player, int tick, const uint8_t* controls)>;
    void SetKeySink(KeySink sink) { m_keySink = std::move(sink); }
    // What the race does on a client with its server's race states (P_A_SERVER_POSITION and
    // P_A_SERVER_NODE_POSITION, the packet read up to its payload): set while a race runs. Without
    // one, the receive call stops at such a packet and hands its id back.
    using RaceSink = std::function<void(int id, GNetMessage& packet)>;
    void SetRaceSink(RaceSink sink) { m_raceSink = std::move(sink); }
    // The session id of the game's server: this computer's own on a server, the joined one's on
    // a client, else 0. Every computer of a game knows it.
    int ServerId() const { return mode == kModeServer ? sessionId : mode == kModeClient ? serverSessionId : 0; }
    // Whether a computer of that session id takes part: this one, the server, or a joined client.
    bool HasComputer(int id) const;
    // Whether this computer joined another's game (its server decides the race) or serves one.
    // The one question every part of the game asks.
    bool IsClient() const { return mode == kModeClient; }
    bool IsServer() const { return mode == kModeServer; }
    // Whether this is a server that has started a race: from its start until the session stops
    // (through the race's end, since another race may follow), nobody new can take part.
    bool ServerRaceStarted() const { return IsServer() && commonState >= kStateStarting; }
    // The set-up stage this computer announces: a server's once its race has started is
    // "Started", so a browsing computer sees that it cannot join; else the menu's stage.
    int AnnouncedStage() const { return ServerRaceStarted() ? kNetStageStarted : stage; }

    // ---- lifecycle and polling ----
    int Start();
    void Stop();
    bool IsStarted() const { return started != 0; }
    void Poll();
    int Receive(int* id);
    void Tick();

    // ---- sending ----
    void SendBuffer(GNetClient* to);
    void SendValue(int id, int v);
    void PostRemoteEvent(int id, int a, int b);

    // ---- this computer's players ----
    void FillLocalPlayer(GNetPlayerInfo& player, int i);
    void SyncLocalPlayers();
    void SetLocalPlayerValue(int newStage);
    GNetPlayerInfo* FindPlayer(int owner, int index);
    std::unique_ptr<GNetPlayerInfo> TakeFreePlayer(int owner, int index);
    void RemovePlayer(int owner, int index);
    void ReleasePlayers();
    const char* GetLastText() const { return lastText.c_str(); }
    void SetLastText(const char* text) { lastText = text ? text : ""; }

    // ---- server ----
    void ResetPlayers();
    void ServerAccept(GNetTransport& transport);
    int ServerHandleClient(int i);
    int ServerKeepAlive();
    int RemoveClient(int sessionId);
    void StopServer();
    void SendServerData();
    int BroadcastToLan(GNetMessage& message);

    // ---- client and browsing ----
    int BrowseServers();
    int BrowseTransport(GNetTransport& transport);
    // One accepted packet that came to a listen socket, its id and sender already read: server
    // data and server exits; 1 when a server closed.
    int HandleServerBroadcast(int id, int sender, const sys::SockAddr& from, int* changed);
    // The line of that id whose answers came from that host on that transport, or null.
    GNetServerInfo* FindServer(int sessionId, GNetTransport& transport, const sys::SockAddr& answeredFrom);
    void BeginConnect();
    void PollConnect();
    void FailConnect();
    void LeaveServer();
    int ClientReceive(int* id);
    int ClientKeepAlive();
    bool IsConnecting() const { return joiningServer != nullptr; }

    // ---- common game state and parameters ----
    void SetState(int s);
    void ResendState();
    void ForceState(int s);
    void VoteState();
    // The race's entrants (taken as a race starts): `listed` (the server's, as its state carried
    // them) or, when that lists none, the player list as it stands.
    void TakeEntrants(const std::vector<GNetPlayerInfo>& listed = {});
    void DefaultParams();
    void ReadParams();
    void WriteParams();

    // Keeps what stands before the first "." of a host name, unless the name is digits and dots
    // only (an address in text).
    static void TrimHostName(char* name);
    // Makes name differ from every name in `taken`: a name ending in a letter gets " 0", one
    // ending in a digit counts on. Never reads before an empty name and always ends.
    static std::string UniqueDisplayName(std::string name, const std::vector<std::string>& taken);
    // The language text `number` as a format taking one string, when it takes the same
    // arguments as the English text; else the English text.
    static std::string NetText(int number, const char* englishFormat, const char* name);

    // ---- fields ----
    int mode = kModeNone;
    GNetServerInfo* joiningServer = nullptr;
    int connectSocket = -1;
    uint32_t connectStart = 0;
    GNetTransport* connectTransport = nullptr;
    int sessionPort = 0;
    std::string lastText;
    int started = 0;
    GNetMessage message;
    GApp* app = nullptr;
    char hostName[256] = "UNNAMED";
    std::string fixedHostName;   // tests: the host name Start takes instead of the computer's
    int sessionId = 0;
    std::string serverName;
    std::string levelKey;
    std::string variantKey;
    int gameMode = -1;
    int laps = 1;
    int reverse = 0;
    int wrecks = 2;
    int stage = 0;
    uint32_t connectTimeout = kConnectTimeout;
    uint32_t silenceLimit = kSilenceLimit;
    uint32_t warningDelay = kWarningDelay;
    uint32_t pingPeriod = kPingPeriod;
    std::vector<std::unique_ptr<GNetPlayerInfo>> players;
    // The players of the race, as the server's list stood when the race started (a client takes
    // them from the server's state): every computer makes its trucks from these, whoever leaves
    // while the level loads, so all race the same trucks (one whose computer has gone is out of
    // the race, not out of the list).
    std::vector<GNetPlayerInfo> entrants;
    std::vector<std::unique_ptr<GNetPlayerInfo>> freePlayers;
    std::vector<std::unique_ptr<GNetClient>> clients;
    std::vector<std::unique_ptr<GNetClient>> closedClients;
    std::vector<std::unique_ptr<GNetServerInfo>> foundServers;
    int selectedServer = 0;
    int maxPlayers = 8;
    int serverActive = 0;
    int roundRobin = 0;
    int joined = 0;
    GNetEndpoint serverConnection;
    int serverSessionId = 0;     // the joined server's session id, from its accept
    uint32_t lastHeard = 0;
    uint32_t lastPing = 0;
    int connected = 0;
    int warningShown = 0;
    int warningId = 0;
    uint32_t lastRepeat = 0;     // server: when players and server data were last repeated
    int localState = 0;
    int commonState = 0;
    // The race the common state is of: a server counts the races it starts (a race started again
    // is a new one), a client takes its server's number. Every state on the wire carries it.
    int raceNumber = 0;
    // Server: the last number it gave. It numbers the common states it sends and its words that
    // change the list of players from one count, one after another over the program's run, so
    // that a client tells which of any two came first, whatever order they arrive in.
    uint32_t stateSequence = 0;
    // Client: the number of the newest state whose list of players it took; no state up to it
    // changes the list again, nor does any word of its server's sent before it. None until then,
    // and none again when it joins a server, whose count is its own.
    std::optional<uint32_t> listSequence;
    // Client: for each player a numbered word of its server's has told of since that state, the
    // newest such word's number. No older word of that player, and no older state, changes that
    // player's place in the list. Emptied of what the list's number has overtaken.
    struct PlayerWord {
        int owner = 0;
        int index = 0;
        uint32_t number = 0;
    };
    std::vector<PlayerWord> playerWords;
    // A server whose race under way has lost its last other computer: the notice that said so
    // (kNoticeLastClientLost, ...Exited, ...InitError), kept until the race asks whether to finish,
    // which it does once it is on screen; 0 when there is nothing to ask. The notice itself may
    // come while nothing can show the question (the menus, the load), or be emptied from the queue.
    int leftAloneNotice = 0;
    GNetParams params;

private:
    void Post(int id, int a = 0, int b = 0);
    // The notice that this client is out of its server's session (3020, 3021 or 3022): it reaches
    // whichever menu or race runs next, also one starting or ending as it comes, so the player is
    // told and can leave.
    void PostLeft(int notice);
    int ShowLine(const std::string& text);
    const char* GameId() const;
    int LocalPlayerCount() const;
    // A record for (owner, index): the player list's, else one of the free list, else a new one;
    // *isNew when it is not in the player list.
    GNetPlayerInfo* FindOrTake(int owner, int index, std::unique_ptr<GNetPlayerInfo>* taken);
    // Reads a player record sent by a peer into the record for (owner, index); false when the
    // player list is full or nothing changed (*changed then 0).
    bool StorePlayer(const GNetPlayerInfo& read, int* changed);
    void SendOwnPlayers();
    bool TakeRemotePlayers(const std::vector<GNetPlayerInfo>& read, std::vector<GNetPlayerInfo*>* added);
    void ReadFromTransportListen(GNetTransport& transport);
    void AnswerQuery(GNetTransport& transport, const sys::SockAddr& to);
    void HandleConnect(GNetTransport& transport, int sender, const sys::SockAddr& from, bool* endCall);
    void Reject(GNetTransport& transport, const sys::SockAddr& to, const char* reason);
    // The socket a server answers, refuses and announces from on that transport.
    int ReplySocket(GNetTransport& transport);
    // Reads the clients in turn; the number of messages handled.
    int RoundRobin();
    int ClientLeft(GNetClient& client, int id);
    void BuildServerData(GNetMessage& out);
    void TakeAccept(const sys::SockAddr& from);
    // A common state from the server: of a race this client follows (below), its list of the
    // session's players is taken, then its race entered or its state risen to.
    void ClientTakeState(const GNetCommonState& state);
    // Whether a state of that race is of the race this client runs with its server or the next.
    bool OfRaceFollowed(int race) const;
    // The server's next race begins here: started again from "loaded", or from the menus.
    void EnterServersRace(const GNetCommonState& state);
    // Within a race, a rise of the common state; anything else changes nothing.
    void RiseTo(const GNetCommonState& state);
    // The player list follows the server's state of that number: other computers' players it no
    // longer lists go, those it lists are added or brought up to date, each unless a word of the
    // server's sent after the state has told of that player since.
    void TakeServerPlayers(const std::vector<GNetPlayerInfo>& server, const std::optional<uint32_t>& number);
    // Whether a state of that number is newer than every state whose list this client took (one
    // without a number is taken as it comes).
    bool NewerList(const std::optional<uint32_t>& number) const;
    // The list now stands as of that state's number; the words it has overtaken are forgotten.
    void ListTakenAt(const std::optional<uint32_t>& number);
    // The one rule for every word of the server's that changes the list: the word of player
    // (owner, index) numbered so is news unless it is older than the list taken or than another
    // word of that player's heard; news is noted for the player. A word without a number (of a
    // build that numbered none) is news as it comes.
    bool PlayerWordIsNews(int owner, int index, const std::optional<uint32_t>& number);
    // Whether a state of that number still speaks for that player: no word of the player's sent
    // after it has been heard.
    bool StateSpeaksFor(int owner, int index, const std::optional<uint32_t>& number) const;
    // A word of the server's that player (owner, index) is listed with that record, or (record
    // null) is gone, taken under the rule above; whether the list changed.
    bool TakePlayerWord(int owner, int index, const GNetPlayerInfo* record, const std::optional<uint32_t>& number);
    // What a word of this computer's that changes the list of players carries: a server's, the
    // next number of its count (used up); a client's, none (its server numbers what it relays).
    std::optional<uint32_t> ListWordNumber();
    // A server's common state as it goes out, numbered: the race's entrants ride along once it
    // started, the session's players always. Each call uses up the next number: build one only
    // to send it.
    GNetCommonState NextNumberedState();
    void RemoveFoundServer(size_t i);
    // Whether a packet under session id `id` from that address is the found server's: its id,
    // from the host its answers came from (the host it is listed under). Anyone can write an id
    // into a packet; the two together tell a server from a computer speaking in its name.
    bool FromServer(const GNetServerInfo& server, int id, const sys::SockAddr& from);
    // Closes the connect attempt's socket, when one is open and not yet the server connection's.
    void CloseConnectSocket();
    void CloseClient(std::unique_ptr<GNetClient> client);
    void DestroyAll();

    GNetHost* m_host = nullptr;
    Clock m_clock;
    std::unique_ptr<GNetTransport> m_udp;
    std::unique_ptr<GNetTransport> m_ipx;
    GNetMessage m_side;           // a second buffer, for a packet built while the shared one is read
    KeySink m_keySink;
    RaceSink m_raceSink;
};
