#include <algorithm>
#include <cstdio>

#include "core/GLog.h"
#include "gfx2d/GApp.h"
#include "net/GNetCatalogue.h"
#include "net/GNetHost.h"
#include "net/GNetSession.h"
#include "net/GNetTransport.h"

// The server side of the session: answering queries, accepting computers, reading their packets
// in turn, pinging them and dropping the silent ones.

namespace {

bool SameTextIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

} // namespace

void GNetSession::ResetPlayers()
{
    if (serverActive) return;
    ReleasePlayers();
    serverActive = 1;
    maxPlayers = kNetMaxPlayers;
    roundRobin = 1;
    mode = kModeServer;
    for (int i = 0; i < LocalPlayerCount(); ++i) {
        std::unique_ptr<GNetPlayerInfo> taken;
        GNetPlayerInfo* record = FindOrTake(sessionId, i, &taken);
        FillLocalPlayer(*record, i);
        if (taken) players.push_back(std::move(taken));
    }
}

void GNetSession::AnswerQuery(GNetTransport& transport, const sys::SockAddr& to)
{
    GNetText query;
    if (!GNetParse(message, query) || !SameTextIgnoringCase(query.text.c_str(), GameId())) return;
    GNetServerAnswer answer;
    sys::SockAddr local;
    transport.GetLocalAddr(transport.listenSocket, local);
    answer.addressText = transport.AddrToString(local);
    answer.hostName = hostName;
    for (auto& p : players)
        if (p->ownerSessionId == sessionId && p->index == 0) answer.driverName = p->driverName;
    answer.setup = GNetRaceSetup{serverName, levelKey, variantKey, gameMode, laps, reverse, wrecks, AnnouncedStage()};
    answer.playerCount = static_cast<int>(players.size());
    answer.maxPlayers = maxPlayers;
    GNetBuild(m_side, sessionId, answer);
    transport.WriteMessage(ReplySocket(transport), m_side, to);
}

void GNetSession::Reject(GNetTransport& transport, const sys::SockAddr& to, const char* reason)
{
    GNetBuild(m_side, sessionId, GNetText{P_A_REJECT, reason});
    transport.WriteMessage(ReplySocket(transport), m_side, to);
}

int GNetSession::ReplySocket(GNetTransport& transport)
{
    // Browsing computers know a server by the host its answers come from, and accepts come from
    // each client's socket, bound to this computer's address. The listen socket is bound to any
    // address and may send from another one (on loopback, 127.0.0.1), so answers, refusals and
    // announcements leave from a socket bound like a client's.
    // When none can be opened the listen socket serves, and each answer tries again; the failure
    // is written once, until a socket opens.
    if (transport.replySocket <= 0) {
        const int socket = transport.OpenSocket(0);
        if (socket > 0) {
            transport.replySocket = socket;
        } else if (transport.replySocket < 0) {
            LogRaport("CANNOT OPEN NEW SOCKET");
            transport.replySocket = 0;
        }
    }
    return transport.replySocket > 0 ? transport.replySocket : transport.listenSocket;
}

void GNetSession::ServerAccept(GNetTransport& transport)
{
    if (transport.CheckIncoming() == -1) return;
    for (int n = 0; n < kDrainLimit; ++n) {
        sys::SockAddr from;
        int length = transport.ReadMessage(transport.listenSocket, message, from);
        if (length <= 0) return;
        if (!message.Accept(length)) continue;
        int id = 0, sender = 0;
        if (!GNetReadHeader(message, &id, &sender)) continue;
        if (sender == sessionId) continue;   // our own broadcast
        if (id == P_Q_SERVER_INFO) {
            AnswerQuery(transport, from);
        } else if (id == P_Q_CONNECT) {
            bool endCall = false;
            HandleConnect(transport, sender, from, &endCall);
            if (endCall) return;
        } else {
            int changed = 0;
            HandleServerBroadcast(id, sender, from, &changed);
        }
    }
}

void GNetSession::HandleConnect(GNetTransport& transport, int sender, const sys::SockAddr& from, bool* endCall)
{
    LogRaport("CONNECTION RECQUIRED");
    GNetConnect request;
    if (!GNetParse(message, request)) return;
    if (request.gameId != GameId()) return;
    if (!message.CheckProtocol()) {
        Reject(transport, from, "Incompatible Protocol Version.");
        return;
    }
    // A computer brings 1 to 4 players; anything else is not a game's request.
    if (request.players.empty() || static_cast<int>(request.players.size()) > kNetMaxLocalPlayers) return;
    // Two slots with one index would make one record take both.
    for (size_t i = 0; i < request.players.size(); ++i)
        for (size_t j = i + 1; j < request.players.size(); ++j)
            if (request.players[i].index == request.players[j].index) return;
    if (sender == 0 || sender == sessionId) return;

    GNetClient* client = nullptr;
    std::unique_ptr<GNetClient> made;
    for (auto& c : clients)
        if (c->sessionId == sender) client = c.get();
    // An id travels in every packet, so another computer can claim one: a request under an id
    // this server holds, for a joined computer or a departed one, is taken only from that
    // computer. Its host and not its port: each attempt of a computer asks from a socket of its
    // own, and so does a computer that comes back.
    const GNetClient* holder = client;
    for (size_t i = 0; !holder && i < closedClients.size(); ++i)
        if (closedClients[i]->sessionId == sender) holder = closedClients[i].get();
    if (holder && !transport.SameHost(from, holder->endpoint.remoteAddr)) {
        Reject(transport, from, "Connection Error.");
        *endCall = true;
        return;
    }
    if (client) {
        // A joined computer that asks for more players than there is room for is refused and
        // stays as it was: its listed players keep their places, nothing is read.
        int fresh = 0;
        for (const GNetPlayerInfo& read : request.players) fresh += FindPlayer(sender, read.index) == nullptr;
        if (static_cast<int>(players.size()) + fresh > maxPlayers) {
            Reject(transport, from, "Two many players.");
            *endCall = true;
            return;
        }
    } else {
        int n = static_cast<int>(request.players.size());
        if (static_cast<int>(players.size()) + n > maxPlayers) {
            Reject(transport, from, "Two many players.");
            *endCall = true;
            return;
        }
        int socket = transport.OpenSocket(0);
        if (socket <= 0) {
            LogRaport("CANNOT OPEN NEW SOCKET");
            Reject(transport, from, "Connection Error.");
            *endCall = true;
            return;
        }
        // A departed computer's record comes back to it (checked above) before the race. Nobody
        // joins a race under way, its loading included: the others would wait for good for a
        // computer that never loads, and the servers list shows the race as started.
        for (size_t i = 0; i < closedClients.size() && !ServerRaceStarted(); ++i) {
            if (closedClients[i]->sessionId == sender) {
                made = std::move(closedClients[i]);
                closedClients.erase(closedClients.begin() + static_cast<long>(i));
                break;
            }
        }
        if (!made) {
            if (ServerRaceStarted()) {
                transport.CloseSocket(socket);
                Reject(transport, from, "Game is started by now...");
                *endCall = true;
                return;
            }
            made = std::make_unique<GNetClient>();
        }
        made->endpoint.socket = socket;
        made->endpoint.transport = &transport;
        transport.GetLocalAddr(socket, made->endpoint.localAddr);
        made->endpoint.localPort = transport.GetAddrPort(made->endpoint.localAddr);
        made->gameState = 0;
        client = made.get();
        clients.push_back(std::move(made));
    }

    std::vector<std::unique_ptr<GNetPlayerInfo>> fresh;
    for (const GNetPlayerInfo& read : request.players) {
        if (GNetPlayerInfo* known = FindPlayer(sender, read.index)) {
            known->CopyRecord(read);
            continue;
        }
        std::unique_ptr<GNetPlayerInfo> taken;
        FindOrTake(sender, read.index, &taken);
        taken->CopyRecord(read);
        fresh.push_back(std::move(taken));
    }
    if (static_cast<int>(players.size() + fresh.size()) > maxPlayers) {
        Reject(transport, from, "Two many players.");
        for (auto& p : fresh) freePlayers.push_back(std::move(p));
        // Only a record made or brought back by this request can be here (a joined computer
        // was refused above): it goes back.
        for (size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].get() == client) {
                std::unique_ptr<GNetClient> refused = std::move(clients[i]);
                clients.erase(clients.begin() + static_cast<long>(i));
                CloseClient(std::move(refused));
                break;
            }
        }
        *endCall = true;
        return;
    }
    std::vector<GNetPlayerInfo> announced;
    for (auto& p : fresh) {
        announced.push_back(*p);
        players.push_back(std::move(p));
    }
    client->name = request.hostName;
    client->endpoint.remoteAddr = from;
    client->lastHeard = client->lastPing = Now();
    client->sessionId = sender;
    client->app = app;

    if (clients.size() > 1) {
        GNetBuild(m_side, sessionId,
                  GNetNewPlayers{sender, announced, "New player connected to server", ListWordNumber()});
        for (auto& c : clients)
            if (c.get() != client) c->endpoint.Send(m_side);
    }
    GNetAccept accept;
    accept.port = client->endpoint.localPort;
    for (auto& p : players) accept.players.push_back(*p);
    GNetBuild(m_side, sessionId, accept);
    client->endpoint.Send(m_side);
    GNetBuild(m_side, sessionId, GNetChat{});
    client->endpoint.Send(m_side);
    SendServerData();
    Post(kNoticePlayers);
    Post(kNoticeServerData);
}

int GNetSession::RoundRobin()
{
    int budget = kRoundRobinBudget;
    int idleRun = 0;
    while (budget > 0 && !clients.empty() && idleRun < static_cast<int>(clients.size())) {
        if (roundRobin >= static_cast<int>(clients.size())) roundRobin = 0;
        int i = roundRobin++;
        if (ServerHandleClient(i)) {
            --budget;
            idleRun = 0;
        } else {
            ++idleRun;
        }
    }
    return kRoundRobinBudget - budget;
}

int GNetSession::ClientLeft(GNetClient& client, int id)
{
    const char* english = id == P_I_CLIENT_EXIT           ? "Client %s exited the game"
                          : id == P_I_CLIENT_DISCONNECTED ? "Client %s disconnected from server"
                                                          : "Client %s initialization error";
    int number = id == P_I_CLIENT_EXIT ? 31 : id == P_I_CLIENT_DISCONNECTED ? 30 : 32;
    std::string text = NetText(number, english, client.name.c_str());
    ShowLine(text);
    int leaving = client.sessionId;
    RemoveClient(leaving);   // the record now lies in the closed list: `client` is not used after this
    GNetBuild(message, sessionId, GNetDeparture{P_I_CLIENT_EXIT, leaving, text, ListWordNumber()});
    SendBuffer(nullptr);
    SendServerData();
    Post(kNoticePlayers);
    if (clients.empty()) {
        const int notice = id == P_I_CLIENT_EXIT           ? kNoticeLastClientExited
                           : id == P_I_CLIENT_DISCONNECTED ? kNoticeLastClientLost
                                                           : kNoticeLastClientInitError;
        if (ServerRaceStarted() && commonState < kStateOver) leftAloneNotice = notice;
        Post(notice);
    }
    return 1;
}

int GNetSession::ServerHandleClient(int i)
{
    if (i < 0 || i >= static_cast<int>(clients.size())) return 0;
    GNetClient& client = *clients[i];
    GNetEndpoint& ep = client.endpoint;
    if (!ep.transport || !ep.socket) return 0;
    for (int n = 0; n < kDrainLimit; ++n) {
        sys::SockAddr from;
        int length = ep.transport->ReadMessage(ep.socket, message, from);
        if (length <= 0) return 0;
        if (!message.Accept(length)) continue;
        int id = 0, sender = 0;
        if (!GNetReadHeader(message, &id, &sender)) continue;
        // Once joined, a client's socket takes packets from that computer only.
        if (sender != client.sessionId || !ep.transport->SameAddr(from, ep.remoteAddr)) continue;
        switch (id) {
        case P_I_CLIENT_KEY: {
            // Read whole so a damaged one is dropped; each snapshot goes to its player's car,
            // only for a player of that computer.
            GNetClientKeys keys;
            if (!GNetParse(message, keys)) continue;
            client.lastHeard = Now();
            for (const GNetClientKeys::Snapshot& snapshot : keys.snapshots) {
                GNetPlayerInfo* player = FindPlayer(client.sessionId, snapshot.playerIndex);
                if (player && player->car && m_keySink) m_keySink(*player, keys.tick, snapshot.controls);
            }
            return 1;
        }
        case P_Q_CLIENT_GET_POS: {
            GNetValue value;
            if (!GNetParse(message, value)) continue;
            client.lastHeard = Now();
            client.positionRequested = 1;
            client.positionRequester = sender;
            client.positionValue = value.value;
            return 1;
        }
        case P_I_PING:
            client.lastHeard = Now();
            return 1;
        case P_I_CLIENT_EXIT:
        case P_I_CLIENT_DISCONNECTED:
        case P_I_INITIALIZATION_ERROR:
            return ClientLeft(client, id);
        case P_I_PROPAGATE_STATE: {
            GNetCommonState value;
            if (!GNetParse(message, value)) continue;
            client.lastHeard = Now();
            // A report on an earlier race (late, or sent before the client heard of this one)
            // says nothing of this one.
            if (value.race != raceNumber) return 1;
            client.gameState = std::max(client.gameState, value.state);
            VoteState();
            return 1;
        }
        case P_I_PLAYER_REMOVED: {
            GNetPlayerRemoved removed;
            if (!GNetParse(message, removed) || removed.ownerSessionId != client.sessionId) continue;
            client.lastHeard = Now();
            RemovePlayer(removed.ownerSessionId, removed.index);
            removed.stateSequence = ListWordNumber();
            GNetBuild(m_side, sessionId, removed);
            for (auto& c : clients)
                if (c->sessionId != removed.ownerSessionId) c->endpoint.Send(m_side);
            Post(kNoticePlayers);
            return 1;
        }
        case P_I_PLAYER_ADDED: {
            GNetPlayerAdded added;
            if (!GNetParse(message, added) || added.player.ownerSessionId != client.sessionId) continue;
            int changed = 0;
            if (!StorePlayer(added.player, &changed)) continue;
            client.lastHeard = Now();
            if (changed) {
                added.stateSequence = ListWordNumber();
                GNetBuild(m_side, sessionId, added);
                for (auto& c : clients)
                    if (c->sessionId != added.player.ownerSessionId) c->endpoint.Send(m_side);
                Post(kNoticePlayers);
            }
            return 1;
        }
        default:
            client.lastHeard = Now();
            break;
        }
    }
    return 0;
}

int GNetSession::ServerKeepAlive()
{
    if (clients.empty()) return 0;
    uint32_t now = Now();
    if (m_host) {
        char text[128];
        std::snprintf(text, sizeof text, "PC %dTime %u Last %u", static_cast<int>(players.size()), now,
                      clients[0]->lastHeard);
        m_host->NetLoadingLabel(text);
    }
    std::stable_partition(clients.begin(), clients.end(),
                          [&](const std::unique_ptr<GNetClient>& c) { return now - c->lastHeard <= silenceLimit; });
    size_t heard = 0;
    while (heard < clients.size() && now - clients[heard]->lastHeard <= silenceLimit) ++heard;
    if (heard == clients.size()) {
        bool repeat = now - lastRepeat > pingPeriod;
        if (repeat) lastRepeat = now;
        for (auto& client : clients) {
            if (now - client->lastPing <= pingPeriod) continue;
            client->lastPing = now;
            GNetBuildEmpty(message, P_I_PING, sessionId);
            SendBuffer(client.get());
            // Nothing is resent, so the state rides along with every ping: a client that missed
            // a forced state catches up, and its player list follows this one's, whoever came or
            // went unheard.
            GNetBuild(message, sessionId, NextNumberedState());
            SendBuffer(client.get());
        }
        if (repeat && commonState == 0) {
            SendOwnPlayers();
            BuildServerData(message);
            SendBuffer(nullptr);
        }
        return 1;
    }
    for (size_t k = clients.size(); k-- > heard;) {
        GNetClient& silent = *clients[k];
        std::string text = NetText(28, "Client %s disconnected from server", silent.name.c_str());
        ShowLine(text);
        int silentId = silent.sessionId;
        GNetBuild(message, sessionId, GNetDeparture{P_I_SERVER_DISCONNECTED, silentId, text, std::nullopt});
        for (size_t h = 0; h < heard; ++h) SendBuffer(clients[h].get());
        SendBuffer(&silent);
        RemoveClient(silentId);
    }
    Post(kNoticePlayers);
    return players.size() > 1;
}

int GNetSession::RemoveClient(int leaving)
{
    for (size_t k = clients.size(); k-- > 0;) {
        if (clients[k]->sessionId != leaving) continue;
        std::unique_ptr<GNetClient> client = std::move(clients[k]);
        clients.erase(clients.begin() + static_cast<long>(k));
        CloseClient(std::move(client));
        for (size_t i = 0; i < players.size();) {
            if (players[i]->ownerSessionId == leaving) {
                freePlayers.push_back(std::move(players[i]));
                players.erase(players.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        // Those who waited on the computer that left go on.
        if (commonState > 0 || localState > 0) VoteState();
        return 1;
    }
    return 0;
}

void GNetSession::CloseClient(std::unique_ptr<GNetClient> client)
{
    client->Close();
    closedClients.push_back(std::move(client));
    // A departed computer's record keeps its id its own: a request under that id is taken only
    // from its host. So a record goes only to make room for a newer one of its own host: one
    // host's comings and goings under ever new ids leave at most kMaxClosedClients records of it,
    // and strangers, from however many other hosts, push out nobody's record while the session
    // lives.
    const GNetClient& added = *closedClients.back();
    GNetTransport* t = added.endpoint.transport ? added.endpoint.transport : m_udp.get();
    auto sameHost = [&](const std::unique_ptr<GNetClient>& c) {
        return t->SameHost(c->endpoint.remoteAddr, added.endpoint.remoteAddr);
    };
    if (std::count_if(closedClients.begin(), closedClients.end(), sameHost) <= kMaxClosedClients) return;
    closedClients.erase(std::find_if(closedClients.begin(), closedClients.end(), sameHost));
}

bool GNetSession::HasComputer(int id) const
{
    if (id == sessionId || (mode == kModeClient && id == serverSessionId)) return true;
    for (const auto& client : clients)
        if (client->sessionId == id) return true;
    return false;
}

void GNetSession::StopServer()
{
    if (!serverActive) return;
    GNetBuild(message, sessionId, GNetText{P_I_SERVER_EXIT, serverName});
    SendBuffer(nullptr);
    BroadcastToLan(message);
    mode = kModeNone;
    serverActive = 0;
}

void GNetSession::BuildServerData(GNetMessage& out)
{
    GNetServerData data;
    data.setup = GNetRaceSetup{serverName, levelKey, variantKey, gameMode, laps, reverse, wrecks, AnnouncedStage()};
    data.playerCount = static_cast<int>(players.size());
    GNetBuild(out, sessionId, data);
}

void GNetSession::SendServerData()
{
    BuildServerData(m_side);
    for (auto& client : clients) client->endpoint.Send(m_side);
    BroadcastToLan(m_side);
}

int GNetSession::BroadcastToLan(GNetMessage& packet)
{
    GNetTransport& udp = Udp();
    if (!udp.initialised) return -1;
    return udp.BroadcastMessage(ReplySocket(udp), packet);
}
