#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/GLanguage.h"
#include "core/GLog.h"
#include "gfx2d/GApp.h"
#include "net/GNetCatalogue.h"
#include "net/GNetHost.h"
#include "net/GNetSession.h"
#include "net/GNetTransport.h"

// The client side of the session: browsing for servers, the connect attempt, reading what the
// server sends, pinging it and giving it up when it falls silent.

namespace {

constexpr int kPostableFirst = 3264;   // the countdown steps the server's race forwards
constexpr int kPostableLast = 3266;

bool SameSetup(const GNetRaceSetup& a, const GNetRaceSetup& b)
{
    return a.serverName == b.serverName && a.levelKey == b.levelKey && a.variantKey == b.variantKey &&
           a.gameMode == b.gameMode && a.laps == b.laps && a.reverse == b.reverse && a.wrecks == b.wrecks &&
           a.stage == b.stage;
}

bool SameAnswer(const GNetServerInfo& s, const GNetServerAnswer& a)
{
    return SameSetup(s.setup, a.setup) && s.driverName == a.driverName && s.playerCount == a.playerCount &&
           s.maxPlayers == a.maxPlayers;
}

void StoreAnswer(GNetServerInfo& s, const GNetServerAnswer& a)
{
    s.setup = a.setup;
    s.driverName = a.driverName;
    s.playerCount = a.playerCount;
    s.maxPlayers = a.maxPlayers;
}

} // namespace

std::string GNetSession::UniqueDisplayName(std::string name, const std::vector<std::string>& taken)
{
    // Each step makes a name that differs from the one before, and only so many names can be
    // taken; the bound keeps a list of odd names from holding the loop.
    for (size_t step = 0; step <= taken.size() + 1; ++step) {
        if (std::find(taken.begin(), taken.end(), name) == taken.end()) return name;
        unsigned char last = name.empty() ? 0 : static_cast<unsigned char>(name.back());
        if (name.empty() || (name.size() < 15 && last > '9')) {
            name += " 0";
        } else if (last >= 126) {
            name.back() = '0';
            name += '0';
        } else {
            name.back() = static_cast<char>(last + 1);
        }
    }
    return name + " " + std::to_string(taken.size());
}

GNetServerInfo* GNetSession::FindServer(int id, GNetTransport& transport, const sys::SockAddr& answeredFrom)
{
    // Every packet carries its sender's id, so anyone can answer under a server's id: a line is
    // the id together with the computer whose answers it lists.
    for (auto& s : foundServers)
        if (s->transport == &transport && FromServer(*s, id, answeredFrom)) return s.get();
    return nullptr;
}

void GNetSession::RemoveFoundServer(size_t i)
{
    GNetServerInfo* gone = foundServers[i].get();
    if (gone == joiningServer) FailConnect();
    foundServers.erase(foundServers.begin() + static_cast<long>(i));
    if (selectedServer >= static_cast<int>(foundServers.size())) selectedServer = 0;
}

int GNetSession::BrowseServers()
{
    if (!started) return 0;
    int changed = 0;
    if (m_udp->initialised) changed |= BrowseTransport(*m_udp);
    if (m_ipx->initialised) changed |= BrowseTransport(*m_ipx);
    return changed;
}

int GNetSession::BrowseTransport(GNetTransport& transport)
{
    uint32_t now = Now();
    if (now - transport.lastQueryTime > pingPeriod) {
        transport.lastQueryTime = now;
        GNetBuild(m_side, sessionId, GNetText{P_Q_SERVER_INFO, GameId()});
        transport.BroadcastMessage(transport.controlSocket, m_side);
    }
    int changed = 0;
    for (int n = 0; n < kDrainLimit; ++n) {
        sys::SockAddr from;
        int length = transport.ReadMessage(transport.controlSocket, message, from);
        if (length <= 0) break;
        // This computer's own answers are known by its session id, not its address: a second
        // game on the same machine must still find the first one.
        if (!message.Accept(length)) continue;
        int id = 0, sender = 0;
        if (!GNetReadHeader(message, &id, &sender) || sender == sessionId) continue;
        // An answer under a listed id from another computer is that computer's own line: the
        // first to answer does not decide who the server is.
        GNetServerInfo* known = FindServer(sender, transport, from);
        if (known) known->lastHeard = now;
        if (id != P_A_SERVER_INFO) continue;
        GNetServerAnswer answer;
        if (!GNetParse(message, answer)) continue;
        if (known) {
            if (!SameAnswer(*known, answer)) {
                StoreAnswer(*known, answer);
                changed = 1;
            }
            continue;
        }
        if (static_cast<int>(foundServers.size()) >= kMaxFoundServers) continue;
        sys::SockAddr advertised;
        if (transport.HostNameToAddr(answer.addressText.c_str(), advertised) != 0) continue;
        // Listed under the host its answer came from, on the port it names: anyone can write
        // another computer's address into an answer, and the player joins the computer listed.
        sys::SockAddr address = from;
        transport.SetAddrPort(address, transport.GetAddrPort(advertised));
        auto server = std::make_unique<GNetServerInfo>();
        std::vector<std::string> names;
        for (auto& s : foundServers) names.push_back(s->displayName);
        server->displayName = UniqueDisplayName(answer.hostName, names);
        server->sessionId = sender;
        server->lastHeard = now;
        server->address = address;
        server->answeredFrom = from;
        server->transport = &transport;
        server->addressText = transport.AddrToString(address);
        StoreAnswer(*server, answer);
        LogRaport("SERVER FOUND %s AT %s", server->displayName.c_str(), server->addressText.c_str());
        foundServers.push_back(std::move(server));
        changed = 1;
    }
    for (size_t i = foundServers.size(); i-- > 0;) {
        if (now - foundServers[i]->lastHeard > silenceLimit) {
            RemoveFoundServer(i);
            changed = 1;
        }
    }
    // A server that listens itself reads the announcements in its own poll.
    if (transport.listenSocket > 0 && mode != kModeServer) {
        for (int n = 0; n < kDrainLimit; ++n) {
            sys::SockAddr from;
            int length = transport.ReadMessage(transport.listenSocket, message, from);
            if (length <= 0) break;
            if (!message.Accept(length)) continue;
            int id = 0, sender = 0;
            if (!GNetReadHeader(message, &id, &sender) || sender == sessionId) continue;
            if (HandleServerBroadcast(id, sender, from, &changed)) return 1;
        }
    }
    return changed;
}

bool GNetSession::FromServer(const GNetServerInfo& server, int id, const sys::SockAddr& from)
{
    // The host and not the port: a server answers, refuses and announces from its reply socket
    // and accepts each client from a socket it opens for that client, all bound to its address.
    GNetTransport* t = server.transport ? server.transport : m_udp.get();
    return server.sessionId == id && t->SameHost(from, server.answeredFrom);
}

int GNetSession::HandleServerBroadcast(int id, int sender, const sys::SockAddr& from, int* changed)
{
    if (id == P_I_UPDATE_SERVER_DATA) {
        GNetServerData data;
        if (!GNetParse(message, data)) return 0;
        for (auto& server : foundServers) {
            if (!FromServer(*server, sender, from)) continue;
            server->lastHeard = Now();
            server->setup = data.setup;
            server->playerCount = data.playerCount;
            *changed = 1;
        }
        return 0;
    }
    if (id == P_I_SERVER_EXIT) {
        GNetText exit;
        if (!GNetParse(message, exit)) return 0;
        int closed = 0;
        for (size_t i = foundServers.size(); i-- > 0;) {
            if (!FromServer(*foundServers[i], sender, from)) continue;
            RemoveFoundServer(i);
            closed = 1;
        }
        *changed |= closed;
        return closed;
    }
    for (auto& server : foundServers)
        if (FromServer(*server, sender, from)) server->lastHeard = Now();
    return 0;
}

void GNetSession::BeginConnect()
{
    if (joined || !started) return;
    if (selectedServer < 0 || selectedServer >= static_cast<int>(foundServers.size())) {
        Post(kNoticeConnectFailed);
        return;
    }
    ReleasePlayers();
    lastHeard = Now();
    joined = 1;
    mode = kModeClient;
    warningShown = 0;
    joiningServer = foundServers[static_cast<size_t>(selectedServer)].get();
    CloseConnectSocket();
    connectTransport = joiningServer->transport;
    // A socket of its own for every attempt: what the server still answers to an earlier one
    // (it refuses every copy of a request) never reaches this one.
    if (connectTransport) {
        connectSocket = connectTransport->OpenSocket(0);
        if (connectSocket <= 0) connectSocket = -1;
    }
    if (connectSocket <= 0) {
        Post(kNoticeConnectFailed);
        joiningServer = nullptr;
        LeaveServer();
        return;
    }
    connectStart = Now();
}

void GNetSession::PollConnect()
{
    if (!joiningServer) return;
    if (!connectTransport || !connectTransport->initialised) {
        FailConnect();
        return;
    }
    GNetConnect request;
    request.gameId = GameId();
    for (int i = 0; i < LocalPlayerCount(); ++i) {
        GNetPlayerInfo p;
        FillLocalPlayer(p, i);
        p.index = i;
        request.players.push_back(p);
    }
    request.hostName = hostName;
    GNetBuild(m_side, sessionId, request);
    connectTransport->WriteMessage(connectSocket, m_side, joiningServer->address);

    // Only a refusal ends the attempt: chat or pings that overtook a lost accept are skipped.
    for (int n = 0; n < kDrainLimit && joiningServer; ++n) {
        sys::SockAddr from;
        int length = connectTransport->ReadMessage(connectSocket, message, from);
        if (length <= 0) break;
        if (!message.Accept(length)) continue;
        int id = 0, sender = 0;
        // The server's id is in every answer it broadcasts, so anyone can answer in its name:
        // an accept or a refusal is taken only from the host of the line the player picked
        // (another computer answering under that id has a line of its own). The host and not
        // the port: the server accepts from a socket it opens for this client.
        if (!GNetReadHeader(message, &id, &sender) || !FromServer(*joiningServer, sender, from)) continue;
        if (id == P_A_ACCEPT) {
            TakeAccept(from);
            return;
        }
        if (id == P_A_REJECT) {
            FailConnect();
            return;
        }
    }
    if (joiningServer && Now() - connectStart > connectTimeout) FailConnect();
}

void GNetSession::TakeAccept(const sys::SockAddr& from)
{
    GNetAccept accept;
    if (!GNetParse(message, accept)) return;
    serverSessionId = joiningServer->sessionId;
    // A server takes joiners only before its first race: its races count from here.
    raceNumber = 0;
    listSequence.reset();
    playerWords.clear();
    serverConnection.socket = connectSocket;
    connectTransport->GetLocalAddr(connectSocket, serverConnection.localAddr);
    serverConnection.localPort = connectTransport->GetAddrPort(serverConnection.localAddr);
    serverConnection.remoteAddr = from;
    serverConnection.transport = connectTransport;
    connected = 1;
    lastHeard = lastPing = Now();
    joiningServer = nullptr;
    connectTransport = nullptr;
    connectSocket = -1;
    ReleasePlayers();
    for (const GNetPlayerInfo& read : accept.players) {
        bool duplicate = false;
        for (auto& p : players) duplicate |= p->ownerSessionId == read.ownerSessionId && p->index == read.index;
        if (duplicate) continue;
        int changed = 0;
        StorePlayer(read, &changed);
    }
    SyncLocalPlayers();
    Post(kNoticePlayers);
}

void GNetSession::CloseConnectSocket()
{
    if (connectSocket > 0 && connectTransport) connectTransport->CloseSocket(connectSocket);
    connectSocket = -1;
}

void GNetSession::FailConnect()
{
    Post(kNoticeConnectFailed);
    joiningServer = nullptr;
    CloseConnectSocket();
    connectTransport = nullptr;
    if (joined) {
        // As leaving, but nothing was joined yet to tell.
        joined = 0;
        mode = kModeNone;
        ReleasePlayers();
    }
}

void GNetSession::LeaveServer()
{
    if (!joined) return;
    if (connected) {
        GNetBuildEmpty(message, P_I_CLIENT_EXIT, sessionId);
        serverConnection.Send(message);
    }
    serverConnection.Close();
    serverConnection = GNetEndpoint{};
    joined = 0;
    mode = kModeNone;
    ReleasePlayers();
}

void GNetSession::ClientTakeState(const GNetCommonState& state)
{
    if (!OfRaceFollowed(state.race)) return;
    // A list older than one already taken would bring back a computer that has left since.
    if (state.players && NewerList(state.sequence)) {
        TakeServerPlayers(*state.players, state.sequence);
        ListTakenAt(state.sequence);
    }
    if (state.race > raceNumber) EnterServersRace(state);
    else RiseTo(state);
}

bool GNetSession::OfRaceFollowed(int race) const
{
    // A state of an earlier race (a datagram come late or twice) changes nothing.
    if (race < raceNumber) return false;
    // The server counts its races one at a time: a state of any race but this one or the next is
    // damaged or forged, and taking it would end the race this computer runs with its server
    // and leave every later state of the server "of an earlier race".
    if (static_cast<int64_t>(race) - raceNumber > 1) {
        LogWarning("A common game state of race %d was dropped: this computer is in race %d of its server.", race,
                   raceNumber);
        return false;
    }
    return true;
}

void GNetSession::EnterServersRace(const GNetCommonState& state)
{
    raceNumber = state.race;
    if (commonState >= kStateLoaded && state.state >= kStateLoaded && state.state < kStateOver) {
        // The server started its race again: the level is loaded on every computer and the
        // countdown follows. (A later state, should the server's "level loaded" have been
        // lost, comes again with its next ping.)
        LogRaport("Common game state %d (race %d)", kStateLoaded, state.race);
        commonState = kStateLoaded;
        Post(kNoticeRaceAgain);
        return;
    }
    // A new race from the menus: its states rise from the start.
    commonState = kStateIdle;
    RiseTo(state);
}

void GNetSession::RiseTo(const GNetCommonState& state)
{
    // Within one race a client follows only a rise: the repeats of a forced state and late packets
    // change nothing, so "race starting" and "GO!" are announced once.
    const int v = state.state;
    if (v <= commonState) return;
    LogRaport("Common game state %d", v);
    if (commonState == kStateIdle) TakeEntrants(state.entrants);
    commonState = v;
    localState = std::max(localState, v);
    if (v == kStateStarting) Post(kNoticeRaceStarting);
    if (v == kStateRacing) Post(kNoticeGo);
    if (v == kStateOver) Post(kNoticeRaceOver);
}

bool GNetSession::NewerList(const std::optional<uint32_t>& number) const
{
    return !number || !listSequence || *number > *listSequence;
}

void GNetSession::ListTakenAt(const std::optional<uint32_t>& number)
{
    if (!number || !NewerList(number)) return;
    listSequence = number;
    // A word the list has overtaken is older than the list: the rule drops it whatever it says.
    std::erase_if(playerWords, [&](const PlayerWord& w) { return w.number <= *number; });
}

bool GNetSession::PlayerWordIsNews(int owner, int index, const std::optional<uint32_t>& number)
{
    if (!number) return true;
    if (listSequence && *number < *listSequence) return false;
    // The same number again is the same word doubled (or, from a server that gave its words the
    // number of its last state, a word sent beside it): taking it again changes nothing more.
    for (PlayerWord& w : playerWords) {
        if (w.owner != owner || w.index != index) continue;
        if (*number < w.number) return false;
        w.number = *number;
        return true;
    }
    // A server names few players between two states; a flood of names forgets the oldest word.
    constexpr size_t kWordsKept = 4 * kNetMaxPlayers;
    if (playerWords.size() >= kWordsKept)
        playerWords.erase(std::min_element(playerWords.begin(), playerWords.end(),
                                           [](const PlayerWord& a, const PlayerWord& b) { return a.number < b.number; }));
    playerWords.push_back({owner, index, *number});
    return true;
}

bool GNetSession::StateSpeaksFor(int owner, int index, const std::optional<uint32_t>& number) const
{
    if (!number) return true;
    // A word of the number of the state is of a server that gave its words the number of the
    // last state sent: sent after the state.
    return std::none_of(playerWords.begin(), playerWords.end(), [&](const PlayerWord& w) {
        return w.owner == owner && w.index == index && w.number >= *number;
    });
}

bool GNetSession::TakePlayerWord(int owner, int index, const GNetPlayerInfo* record,
                                 const std::optional<uint32_t>& number)
{
    if (owner == sessionId || !PlayerWordIsNews(owner, index, number)) return false;
    if (!record) {
        const bool listed = FindPlayer(owner, index) != nullptr;
        RemovePlayer(owner, index);
        return listed;
    }
    int changed = 0;
    StorePlayer(*record, &changed);
    return changed != 0;
}

void GNetSession::TakeServerPlayers(const std::vector<GNetPlayerInfo>& server, const std::optional<uint32_t>& number)
{
    // This computer's own players are its own to list: the server's copy of them may lag behind.
    auto listed = [&](const GNetPlayerInfo& p) {
        return std::any_of(server.begin(), server.end(), [&](const GNetPlayerInfo& s) {
            return s.ownerSessionId == p.ownerSessionId && s.index == p.index;
        });
    };
    bool changed = false;
    // Gone first, so that a computer that left makes room for one that came.
    for (size_t i = players.size(); i-- > 0;) {
        const GNetPlayerInfo& p = *players[i];
        if (p.ownerSessionId == sessionId || listed(p) || !StateSpeaksFor(p.ownerSessionId, p.index, number))
            continue;
        RemovePlayer(p.ownerSessionId, p.index);
        changed = true;
    }
    for (const GNetPlayerInfo& p : server) {
        if (p.ownerSessionId == sessionId || !StateSpeaksFor(p.ownerSessionId, p.index, number)) continue;
        int stored = 0;
        StorePlayer(p, &stored);
        changed |= stored != 0;
    }
    if (changed) Post(kNoticePlayers);
}

int GNetSession::ClientReceive(int* id)
{
    GNetEndpoint& ep = serverConnection;
    for (int n = 0; n < kDrainLimit; ++n) {
        if (!connected || !joined || !ep.transport || !ep.socket) return 0;
        sys::SockAddr from;
        int length = ep.transport->ReadMessage(ep.socket, message, from);
        if (length <= 0) return 0;
        if (!message.Accept(length)) continue;
        int packetId = 0, sender = 0;
        if (!GNetReadHeader(message, &packetId, &sender)) continue;
        // The connection takes packets from its server only.
        if (sender != serverSessionId || !ep.transport->SameAddr(from, ep.remoteAddr)) continue;
        lastHeard = Now();
        if (warningShown) {
            if (app) app->messageList.Remove(warningId);
            warningShown = 0;
        }
        switch (packetId) {
        case P_I_UPDATE_SERVER_DATA: {
            GNetServerData data;
            if (!GNetParse(message, data)) break;
            GNetRaceSetup mine{serverName, levelKey, variantKey, gameMode, laps, reverse, wrecks, data.setup.stage};
            bool same = SameSetup(mine, data.setup);
            serverName = data.setup.serverName;
            levelKey = data.setup.levelKey;
            variantKey = data.setup.variantKey;
            gameMode = data.setup.gameMode;
            laps = data.setup.laps;
            reverse = data.setup.reverse;
            wrecks = data.setup.wrecks;
            for (auto& s : foundServers)
                if (FromServer(*s, sender, from)) s->playerCount = data.playerCount;
            // The server repeats its data while nothing has started; only news is announced.
            if (!same) Post(kNoticeServerData);
            break;
        }
        case P_I_NEW_PLAYERS_CONNECTED: {
            GNetNewPlayers news;
            if (!GNetParse(message, news) || news.sessionId == sessionId) break;
            LogRaport("NEW CLIENT CONNECTED TO SERVER");
            int fresh = 0;
            for (const GNetPlayerInfo& p : news.players) fresh += FindPlayer(p.ownerSessionId, p.index) == nullptr;
            if (static_cast<int>(players.size()) + fresh > kNetMaxPlayers) {
                LogWarning("A network packet adding a ninth player was dropped.");
                break;
            }
            bool changed = false;
            for (const GNetPlayerInfo& p : news.players)
                changed |= TakePlayerWord(p.ownerSessionId, p.index, &p, news.stateSequence);
            if (!changed) break;
            SetLastText(news.text.c_str());
            Post(kNoticePlayers);
            Post(kNoticeComputers);
            break;
        }
        case P_A_SERVER_POSITION:
        case P_A_SERVER_NODE_POSITION:
            // A running race takes its server's states as they come, whoever polls.
            if (m_raceSink) {
                m_raceSink(packetId, message);
                break;
            }
            *id = packetId;
            return 1;
        case P_I_SERVER_SOUND:
            *id = packetId;
            return 1;
        case P_I_SERVER_EXIT: {
            GNetText exit;
            if (!GNetParse(message, exit)) break;
            LeaveServer();
            Post(kNoticePlayers);
            PostLeft(kNoticeServerClosed);
            return 0;
        }
        case P_I_CLIENT_EXIT: {
            GNetDeparture gone;
            if (!GNetParse(message, gone) || gone.sessionId == sessionId) break;
            bool changed = false;
            for (int index = 0; index < kNetMaxLocalPlayers; ++index)
                changed |= TakePlayerWord(gone.sessionId, index, nullptr, gone.stateSequence);
            if (!changed) break;
            ShowLine(gone.text);
            SetLastText(gone.text.c_str());
            Post(kNoticePlayers);
            Post(kNoticeComputers);
            break;
        }
        case P_I_SERVER_DISCONNECTED: {
            GNetDeparture gone;
            if (!GNetParse(message, gone)) break;
            const bool me = gone.sessionId == sessionId;
            if (me) {
                LeaveServer();
            } else {
                ShowLine(gone.text);
                SetLastText(gone.text.c_str());
            }
            Post(kNoticePlayers);
            if (me) PostLeft(kNoticeDropped);
            else Post(kNoticeDropped);
            if (!joined) return 0;
            break;
        }
        case P_I_PROPAGATE_STATE: {
            GNetCommonState value;
            if (!GNetParse(message, value)) break;
            ClientTakeState(value);
            break;
        }
        case P_I_INITIALIZATION_ERROR: {
            GNetValue value;
            if (!GNetParse(message, value)) break;
            LeaveServer();
            Post(kNoticePlayers);
            PostLeft(kNoticeServerInitError);
            return 0;
        }
        case P_I_POST_MESSAGE: {
            GNetPostMessage post;
            if (!GNetParse(message, post)) break;
            // A server forwards only the countdown and the loading count; nothing else it could
            // post (a quit, a menu step) is taken from the network.
            bool countdown = post.messageId >= kPostableFirst && post.messageId <= kPostableLast;
            if (countdown || post.messageId == kNoticeStartedOn) Post(post.messageId, post.arg1, post.arg2);
            break;
        }
        case P_I_PLAYER_REMOVED: {
            GNetPlayerRemoved removed;
            if (!GNetParse(message, removed) ||
                !TakePlayerWord(removed.ownerSessionId, removed.index, nullptr, removed.stateSequence))
                break;
            Post(kNoticePlayers);
            break;
        }
        case P_I_PLAYER_ADDED: {
            GNetPlayerAdded added;
            if (!GNetParse(message, added) ||
                !TakePlayerWord(added.player.ownerSessionId, added.player.index, &added.player, added.stateSequence))
                break;
            Post(kNoticePlayers);
            break;
        }
        default:
            break;
        }
    }
    return 0;
}

int GNetSession::ClientKeepAlive()
{
    if (!connected || !joined) return 0;
    uint32_t now = Now();
    if (m_host) {
        char text[128];
        std::snprintf(text, sizeof text, "Time %u Last %u", now, lastHeard);
        m_host->NetLoadingLabel(text);
    }
    uint32_t silence = now - lastHeard;
    if (silence > silenceLimit) {
        GNetBuildEmpty(message, P_I_CLIENT_DISCONNECTED, sessionId);
        SendBuffer(nullptr);
        Post(kNoticeServerSilent);
        Post(kNoticePlayers);
        PostLeft(kNoticeDropped);
        // Gone without a word: nothing more is told to the server.
        connected = 0;
        LeaveServer();
        return 0;
    }
    if (!warningShown && silence > warningDelay) {
        warningShown = 1;
        std::string text = GetLangString(21);
        warningId = ShowLine(text.empty() ? "Warning. No ping to server." : text);
    }
    if (now - lastPing > pingPeriod) {
        lastPing = now;
        GNetBuildEmpty(message, P_I_PING, sessionId);
        SendBuffer(nullptr);
        // Nothing is resent, so what the server may have missed is repeated with the ping.
        if (localState > commonState) ResendState();
        if (commonState == 0) SendOwnPlayers();
    }
    return 1;
}
