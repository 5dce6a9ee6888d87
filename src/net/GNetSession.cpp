/*
 * Runs one computer's part in a network game, as server, as client or in neither mode. It brings
 * the transports up and down, keeps the list of players and moves the common race state. Poll is
 * the regular driver: a client reads from its server connection, while a server accepts newcomers,
 * serves its clients and keeps them alive. Everything sent is first built into the one shared
 * message buffer and then handed to SendBuffer, so a build must be sent before the next one
 * overwrites it. Start must succeed before Poll does anything, and Stop undoes it.
 */
#include "net/GNetSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLanguage.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "core/GTextFormat.h"
#include "gfx2d/GApp.h"
#include "net/GNetCatalogue.h"
#include "net/GNetHost.h"
#include "net/GNetTransportIPX.h"
#include "net/GNetTransportUDP.h"
#include "sys/SysClock.h"
#include "sys/SysSocket.h"

GNetSession::GNetSession(GApp* application, GNetHost* host)
    : app(application), m_host(host), m_udp(std::make_unique<GNetTransportUDP>()),
      m_ipx(std::make_unique<GNetTransportIPX>())
{
    NewSessionId();
}

static_assert(kNetMaxCommonState == GNetSession::kStateOver, "the wire carries every common state");

GNetSession::~GNetSession()
{
    // Stop returns at once if the session was never started, so the connection and the lists are
    // dropped here again for that case.
    Stop();
    serverConnection.Close();
    DestroyAll();
}

void GNetSession::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

uint64_t GNetSession::NowMs() const
{
    return m_clock ? m_clock() : sys::Milliseconds();
}

void GNetSession::SetTransport(std::unique_ptr<GNetTransport> transport)
{
    // The transport can be exchanged only before Start, which initialises and listens on the one
    // it finds; a null one is ignored too.
    if (started || !transport) return;
    m_udp = std::move(transport);
}

// The id mixes the time, the clock, the process and the application object's address with a
// draw of the game's generator, so two computers (or two runs on one) practically never share
// one.
void GNetSession::NewSessionId()
{
    // Shared by all sessions of the process and carried on from call to call, so ids made within
    // the same millisecond still get different draws mixed in.
    static uint32_t seed = 0x5EC7105u;
    uint64_t now = NowMs();
    seed ^= static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32) ^
            (sys::ProcessId() << 12) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(app ? app : nullptr)) ^
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
    uint32_t draw = static_cast<uint32_t>(NextRandom(&seed)) << 16 | static_cast<uint32_t>(NextRandom(&seed));
    int id = static_cast<int>(static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(now) ^
                              (sys::ProcessId() << 16) ^
                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(app)) ^ draw);
    // A result of 0 becomes 1, so no session made here carries the id 0.
    sessionId = id != 0 ? id : 1;
}

void GNetSession::Post(int id, int a, int b)
{
    if (app) app->queue.Post(id, a, b);
}

void GNetSession::PostLeft(int notice)
{
    if (app) app->queue.PostLasting(notice);
}

int GNetSession::ShowLine(const std::string& text)
{
    return app ? app->messageList.Add(text.c_str(), false) : 0;
}

const char* GNetSession::GameId() const
{
    return m_host ? m_host->NetGameId() : "brakkard";
}

int GNetSession::LocalPlayerCount() const
{
    if (!m_host) return 0;
    return std::clamp(m_host->NetLocalPlayerCount(), 0, kNetMaxLocalPlayers);
}

void GNetSession::TrimHostName(char* name)
{
    bool numeric = true;
    for (const char* p = name; *p; ++p)
        if (!(*p >= '0' && *p <= '9') && *p != '.') numeric = false;
    if (numeric) return;
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
}

std::string GNetSession::NetText(int number, const char* englishFormat, const char* name)
{
    const char* text = GetLangString(number);
    std::string format = text && *text ? text : englishFormat;
    // The translated text serves as the printf format itself, so one that asks for other arguments
    // than the single name would make snprintf read what was never passed. Results longer than
    // 1023 characters are cut.
    if (!SameFormatArguments(format.c_str(), englishFormat)) {
        LogWarning("Language text %d \"%s\" does not take the arguments of \"%s\"; the English text is used", number,
                   format.c_str(), englishFormat);
        format = englishFormat;
    }
    char out[1024];
    std::snprintf(out, sizeof out, format.c_str(), name ? name : "");
    return out;
}

// ---- lifecycle ----

int GNetSession::Start()
{
    if (started) return 1;
    serverName = "UNNAMED";
    if (gc) {
        char name[256];
        gc->config.GetString("network", "server", name, sizeof name, "UNNAMED");
        serverName = name;
    }
    DefaultParams();
    // On failure started stays 0, so a later Stop does nothing and Start may be tried again.
    if (sys::SocketStartup() != 1) {
        LogRaport("NETWORK INITIALIZATION ERROR");
        return 0;
    }
    started = 1;
    sessionPort = m_udp->sessionPort;
    if (!fixedHostName.empty()) {
        std::snprintf(hostName, sizeof hostName, "%s", fixedHostName.c_str());
    } else {
        char name[256] = {};
        // If the system gives no name, hostName keeps what it held before.
        if (sys::HostName(name, sizeof name) && name[0]) {
            TrimHostName(name);
            std::snprintf(hostName, sizeof hostName, "%s", name);
        }
    }
    m_udp->Init();
    LogRaport("DGRM PROTOCOL LISTEN");
    // One session port per machine: a second game on it cannot listen, but it still browses
    // and joins (it cannot host).
    if (m_udp->initialised && !m_udp->Listen(1))
        LogWarning("Port %d is taken by another game on this computer: this one can join a game but not host one",
                   m_udp->sessionPort);
    m_ipx->Listen(1);
    localState = 0;
    commonState = 0;
    raceNumber = 0;
    entrants.clear();
    return 1;
}

void GNetSession::Stop()
{
    if (!started) return;
    // The order matters: the server and client roles end while mode still tells which one is held
    // and before the transports shut down, and the socket library is released only after both
    // transports have let go of it.
    CloseConnectSocket();
    joiningServer = nullptr;
    connectTransport = nullptr;
    LogRaport("DGRM PROTOCOL LISTEN");
    m_udp->Listen(0);
    m_ipx->Listen(0);
    StopServer();
    LeaveServer();
    DestroyAll();
    m_udp->Shutdown();
    m_ipx->Shutdown();
    sys::SocketCleanup();
    started = 0;
    mode = kModeNone;
    connected = 0;
    localState = 0;
    commonState = 0;
    raceNumber = 0;
    leftAloneNotice = 0;
    entrants.clear();
}

void GNetSession::DestroyAll()
{
    foundServers.clear();
    players.clear();
    freePlayers.clear();
    clients.clear();
    closedClients.clear();
}

void GNetSession::Poll()
{
    // While a connection is being made nothing is read here, and SendBuffer sends nothing either.
    if (!started || IsConnecting()) return;
    if (mode == kModeClient) {
        int id = 0;
        ClientReceive(&id);
        ClientKeepAlive();
    } else if (mode == kModeServer) {
        if (m_udp->initialised) ServerAccept(*m_udp);
        if (m_ipx->initialised) ServerAccept(*m_ipx);
        RoundRobin();
        ServerKeepAlive();
    }
}

// Handles incoming traffic on demand. Only a client can get an id back; on a server *id stays 0
// and the result just tells whether RoundRobin reported more than zero.
int GNetSession::Receive(int* id)
{
    *id = 0;
    if (mode == kModeClient) return ClientReceive(id);
    if (mode == kModeServer) return RoundRobin() > 0;
    return 0;
}

void GNetSession::Tick()
{
    // Keeps the connections alive without reading any packet, for times when Poll is not called.
    if (mode == kModeClient) ClientKeepAlive();
    else if (mode == kModeServer) ServerKeepAlive();
}

// ---- sending ----

void GNetSession::SendBuffer(GNetClient* to)
{
    // With no receiver named, a client sends to its server and a server to each of its clients; in
    // neither mode the message goes nowhere. The sender itself never gets a copy.
    if (IsConnecting()) return;
    if (to) {
        to->endpoint.Send(message);
    } else if (mode == kModeClient) {
        serverConnection.Send(message);
    } else if (mode == kModeServer) {
        for (auto& client : clients) client->endpoint.Send(message);
    }
}

void GNetSession::SendValue(int id, int v)
{
    GNetBuild(message, sessionId, GNetValue{id, v});
    SendBuffer(nullptr);
}

void GNetSession::PostRemoteEvent(int id, int a, int b)
{
    GNetBuild(message, sessionId, GNetPostMessage{id, a, b});
    SendBuffer(nullptr);
}

// ---- this computer's players ----

void GNetSession::FillLocalPlayer(GNetPlayerInfo& player, int i)
{
    player.hostName = hostName;
    // For an index the host does not have, the driver, truck and options stay as they were; only
    // the host name, stage and application are set.
    if (m_host && i >= 0 && i < m_host->NetLocalPlayerCount()) {
        GNetLocalPlayer local = m_host->NetLocalPlayer(i);
        player.driverName = local.driverName;
        player.truckKey = local.truckKey;
        player.gearsOption = local.gears;
        player.steering4x4Option = local.steering4x4;
    }
    player.stage = stage;
    player.app = app;
}

GNetPlayerInfo* GNetSession::FindPlayer(int owner, int index)
{
    for (auto& p : players)
        if (p->ownerSessionId == owner && p->index == index) return p.get();
    return nullptr;
}

// Hands over the free record last used by this same player, if there is one, and takes it off the
// free list; the caller then owns it.
std::unique_ptr<GNetPlayerInfo> GNetSession::TakeFreePlayer(int owner, int index)
{
    for (size_t i = 0; i < freePlayers.size(); ++i) {
        if (freePlayers[i]->ownerSessionId == owner && freePlayers[i]->index == index) {
            std::unique_ptr<GNetPlayerInfo> taken = std::move(freePlayers[i]);
            freePlayers.erase(freePlayers.begin() + static_cast<long>(i));
            return taken;
        }
    }
    return nullptr;
}

// Returns the listed player and leaves *taken empty, or prepares a record that *taken owns and the
// caller must move into players. A reused record keeps its old contents apart from owner, index
// and application, so the caller has to fill in the rest.
GNetPlayerInfo* GNetSession::FindOrTake(int owner, int index, std::unique_ptr<GNetPlayerInfo>* taken)
{
    if (GNetPlayerInfo* p = FindPlayer(owner, index)) return p;
    *taken = TakeFreePlayer(owner, index);
    if (!*taken && freePlayers.size() >= 2 * kNetMaxPlayers) {
        // Peers that come and go under ever new ids must not make the free list grow without end.
        *taken = std::move(freePlayers.front());
        freePlayers.erase(freePlayers.begin());
    }
    if (!*taken) *taken = std::make_unique<GNetPlayerInfo>();
    (*taken)->ownerSessionId = owner;
    (*taken)->index = index;
    (*taken)->app = app;
    return taken->get();
}

void GNetSession::RemovePlayer(int owner, int index)
{
    // After an erase the next player slides into slot i, so i advances only when nothing was
    // removed.
    for (size_t i = 0; i < players.size();) {
        if (players[i]->ownerSessionId == owner && players[i]->index == index) {
            freePlayers.push_back(std::move(players[i]));
            players.erase(players.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void GNetSession::ReleasePlayers()
{
    for (auto& p : players) freePlayers.push_back(std::move(p));
    players.clear();
}

// Returns false only if the list is full and the player is new. *changed becomes 1 when the list
// or a record really changed, so a repeated announcement with the same contents leaves it 0.
bool GNetSession::StorePlayer(const GNetPlayerInfo& read, int* changed)
{
    *changed = 0;
    if (GNetPlayerInfo* known = FindPlayer(read.ownerSessionId, read.index)) {
        if (!known->SameRecord(read)) {
            known->CopyRecord(read);
            *changed = 1;
        }
        return true;
    }
    if (static_cast<int>(players.size()) >= kNetMaxPlayers) {
        LogWarning("A network packet adding a ninth player was dropped.");
        return false;
    }
    std::unique_ptr<GNetPlayerInfo> taken;
    GNetPlayerInfo* record = FindOrTake(read.ownerSessionId, read.index, &taken);
    record->CopyRecord(read);
    // Moving the pointer does not move the record, so record would still be valid after this.
    players.push_back(std::move(taken));
    *changed = 1;
    return true;
}

void GNetSession::SyncLocalPlayers()
{
    int n = LocalPlayerCount();
    // Walks backwards so that an erase does not shift players still to be visited. If the local
    // count falls from 3 to 1, indices 2 and 1 are announced as removed and index 0 is refreshed
    // and announced again.
    for (size_t k = players.size(); k-- > 0;) {
        GNetPlayerInfo& p = *players[k];
        if (p.ownerSessionId != sessionId) continue;
        if (p.index < n) {
            int keepIndex = p.index;
            FillLocalPlayer(p, keepIndex);
            GNetBuild(message, sessionId, GNetPlayerAdded{p, ListWordNumber()});
            SendBuffer(nullptr);
        } else {
            GNetBuild(message, sessionId, GNetPlayerRemoved{sessionId, p.index, ListWordNumber()});
            SendBuffer(nullptr);
            freePlayers.push_back(std::move(players[k]));
            players.erase(players.begin() + static_cast<long>(k));
        }
    }
    // The second pass adds the local players that have no record yet, each announced once it is in
    // the list.
    for (int i = 0; i < n; ++i) {
        if (FindPlayer(sessionId, i)) continue;
        // The server refuses a ninth player: one more listed here would make the lists differ.
        if (static_cast<int>(players.size()) >= kNetMaxPlayers) {
            LogWarning("The session has %d players: local player %d is not added.", kNetMaxPlayers, i + 1);
            break;
        }
        std::unique_ptr<GNetPlayerInfo> taken;
        GNetPlayerInfo* record = FindOrTake(sessionId, i, &taken);
        FillLocalPlayer(*record, i);
        players.push_back(std::move(taken));
        GNetBuild(message, sessionId, GNetPlayerAdded{*record, ListWordNumber()});
        SendBuffer(nullptr);
    }
}

// Repeated while nothing has started, so a lost announcement is made good (nothing resends).
void GNetSession::SendOwnPlayers()
{
    for (auto& p : players) {
        if (p->ownerSessionId != sessionId) continue;
        GNetBuild(message, sessionId, GNetPlayerAdded{*p, ListWordNumber()});
        SendBuffer(nullptr);
    }
}

void GNetSession::SetLocalPlayerValue(int newStage)
{
    // Set first, because SyncLocalPlayers copies this value into each local record it fills.
    stage = newStage;
    for (auto& p : players)
        if (p->ownerSessionId == sessionId) p->stage = newStage;
    if (mode == kModeServer) SendServerData();
    SyncLocalPlayers();
    // This computer's own rows changed too: the gather-players screen shows them at once.
    Post(kNoticePlayers);
}

// ---- common game state ----

void GNetSession::SetState(int s)
{
    // A server counts its own state in the vote and a client only reports its state, leaving
    // commonState alone. Started but in neither mode, the report is put off by a delayed notice;
    // without a network the common state follows at once.
    localState = s;
    if (mode == kModeServer) {
        VoteState();
    } else if (mode == kModeClient) {
        GNetBuild(message, sessionId, GNetCommonState{s, raceNumber});
        SendBuffer(nullptr);
    } else if (started) {
        if (app) app->queue.PostDelayed(kNoticeResendState, 300);
    } else {
        commonState = s;
    }
}

void GNetSession::ResendState()
{
    GNetBuild(message, sessionId, GNetCommonState{localState, raceNumber});
    SendBuffer(nullptr);
}

void GNetSession::ForceState(int s)
{
    localState = s;
    if (s != commonState) LogRaport("Common game state %d", s);
    // Taken before commonState changes, to be compared with the stage afterwards.
    const int stageBefore = AnnouncedStage();
    // A race starting, or started again (the state taken back), is a new race.
    if (s >= kStateStarting && (commonState == kStateIdle || s < commonState)) {
        ++raceNumber;
        leftAloneNotice = 0;
    }
    // Must come before commonState is overwritten, as the test needs the old state, and before the
    // message is built, as that copies the entrants.
    if (s == kStateStarting && commonState != kStateStarting) TakeEntrants();
    commonState = s;
    if (mode != kModeServer) return;
    GNetBuild(message, sessionId, NextNumberedState());
    SendBuffer(nullptr);
    // Each client gets the same message a second time, with the same sequence number, so one lost
    // copy does no harm. Its recorded state is set to s as well; otherwise, after a step back, old
    // higher reports would let the next vote raise the state again.
    for (auto& client : clients) {
        SendBuffer(client.get());
        client->gameState = s;
    }
    // The race began or was left: the servers lists learn it now, not at the next query.
    if (AnnouncedStage() != stageBefore) SendServerData();
}

// Fixes who takes part in the race: the given list, or the current players if it is empty. The
// entrants are copies, so later changes to players do not touch them.
void GNetSession::TakeEntrants(const std::vector<GNetPlayerInfo>& listed)
{
    entrants.clear();
    if (listed.empty()) {
        for (const auto& p : players) entrants.push_back(*p);
        return;
    }
    for (GNetPlayerInfo entrant : listed) {
        entrant.app = app;
        // A listed record has no car on this computer yet, so the pointer starts out null.
        entrant.car = nullptr;
        entrants.push_back(std::move(entrant));
    }
}

// Numbers a change to the player list. It draws on the same counter as NextNumberedState, so list
// changes and states fall into one order; each call uses up a number, and a computer that is not
// the server gets none.
std::optional<uint32_t> GNetSession::ListWordNumber()
{
    if (!IsServer()) return std::nullopt;
    return ++stateSequence;
}

GNetCommonState GNetSession::NextNumberedState()
{
    GNetCommonState state{commonState, raceNumber};
    if (commonState >= kStateStarting) state.entrants = entrants;
    // Created even when there are no players, so that an empty list is sent as a list and not as a
    // missing one.
    state.players.emplace();
    for (const auto& p : players) state.players->push_back(*p);
    state.sequence = ++stateSequence;
    return state;
}

void GNetSession::VoteState()
{
    if (mode != kModeServer) return;
    // The lowest state any computer has reached decides; k counts those ahead of it. With the
    // common state at 1, the server at 2 and clients at 1 and 2, m is 1, k is 2 and n is 3: the
    // notice says 2 of 3 and the state stays.
    int m = localState;
    for (auto& client : clients) m = std::min(m, client->gameState);
    int k = localState != m ? 1 : 0;
    for (auto& client : clients) k += client->gameState != m;
    int n = static_cast<int>(clients.size()) + 1;
    if (m == 1) {
        GNetBuild(message, sessionId, GNetPostMessage{kNoticeStartedOn, k, n});
        SendBuffer(nullptr);
        // SendBuffer reaches only the clients, so the server posts the notice to itself.
        Post(kNoticeStartedOn, k, n);
    }
    // The common state only rises: a late or lower report never takes the race back.
    if (m > commonState) ForceState(m);
}

void GNetSession::DefaultParams()
{
    ResetParams(kNetParamTable, kNetParamCount, params.values);
}

void GNetSession::ReadParams()
{
    // Without the global configuration nothing is read, and the values stay as DefaultParams or an
    // earlier read left them.
    if (gc) LoadParams(gc->config, kNetParamTable, kNetParamCount, params.values, "network");
}

void GNetSession::WriteParams()
{
    if (gc) SaveParams(gc->config, kNetParamTable, kNetParamCount, params.values, "network");
}
