// The network steps of the main menu's flow, posted as the screens post them, drive the session.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "menu/CMenuIds.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/MenuFixture.h"
#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "net/GNetTransportUDP.h"
#include "sys/SysSocket.h"

namespace {

class MainMenuNetworkTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_EQ(sys::SocketStartup(), 1);
        // The session on a port of the test's own, on loopback.
        int probe = sys::SocketOpenUdp();
        sys::SocketBind(probe, sys::SockAddr{});
        sys::SockAddr bound;
        sys::SocketGetName(probe, &bound);
        sys::SocketClose(probe);
        port = bound.port;
        auto udp = std::make_unique<GNetTransportUDP>();
        udp->sessionPort = port;
        udp->broadcastIpv4 = 0x7FFFFFFFu;
        udp->fixedOwnAddress = 0x7F000002u;
        app->net.SetTransport(std::move(udp));
        app->net.fixedHostName = "MENUHOST";
        app->net.SetClock([this] { return now; });
        delete mode->currentScreen;
        mode->currentScreen = CMode::CreatePlane(app, PLANE_MM_MAIN_MENU);
        mode->Pump();
    }
    void TearDown() override
    {
        app->net.Stop();
        sys::SocketCleanup();
        MenuTest::TearDown();
    }

    int port = 0;
};

// What a computer that joined receives: the ids, and the last server data's level key.
struct Joined {
    Joined()
    {
        socket = sys::SocketOpenUdp();
        sys::SockAddr a;
        a.ipv4 = 0x7F000005u;
        sys::SocketBind(socket, a);
    }
    ~Joined() { sys::SocketClose(socket); }
    void Read()
    {
        GNetMessage m;
        sys::SockAddr from;
        for (int n; (n = sys::SocketRecvFrom(socket, m.Data(), m.Capacity(), &from)) > 0;) {
            int id = -1, sender = 0;
            if (!m.Accept(n) || !GNetReadHeader(m, &id, &sender)) continue;
            GNetServerData data;
            if (id == P_I_UPDATE_SERVER_DATA && GNetParse(m, data)) serverData = data;
        }
    }
    int socket = -1;
    GNetServerData serverData;
};

} // namespace

TEST_F(MainMenuNetworkTest, HostingStepsDriveTheSession)
{
    GNetSession& net = app->net;
    Post(kMsgNetworkEntry);
    ASSERT_EQ(app->drivers.playType, kNetworkPlay);
    Post(kMsgServersStep);
    EXPECT_TRUE(net.IsStarted());
    EXPECT_EQ(net.mode, GNetSession::kModeNone);

    app->drivers.gameMode = kDizozErevi;
    Post(kMsgMultiGameModeStep);
    EXPECT_EQ(net.mode, GNetSession::kModeServer);
    EXPECT_EQ(app->drivers.hostFlag, 1);
    EXPECT_EQ(net.stage, 1);
    ASSERT_EQ(net.players.size(), 1u);
    EXPECT_EQ(net.players[0]->driverName, app->drivers.GetPlayerDriver(0)->name);
    EXPECT_EQ(net.players[0]->stage, 1);

    // A computer joins, so what the server tells its clients can be seen.
    Joined other;
    GNetConnect request{"brakkard", {}, "OTHER"};
    GNetPlayerInfo p;
    p.driverName = "Other";
    request.players.push_back(p);
    GNetMessage m;
    GNetBuild(m, 777, request);
    sys::SockAddr listen;
    listen.ipv4 = 0x7F000002u;
    listen.port = port;
    sys::SocketSendTo(other.socket, m.Data(), m.WriteLength(), listen);
    net.Poll();
    ASSERT_EQ(net.clients.size(), 1u);

    Post(kMsgCarStep);
    EXPECT_EQ(net.gameMode, kDizozErevi);
    EXPECT_EQ(net.stage, 2);
    Post(kMsgGatherStep);
    EXPECT_EQ(net.stage, 3);
    app->drivers.levelKey = "l_quarry";
    app->drivers.variantKey = "v_night";
    app->drivers.lapsOption = 2;
    Post(kMsgTrackStep);
    EXPECT_EQ(net.levelKey, "l_quarry");
    EXPECT_EQ(net.laps, 2);
    EXPECT_EQ(net.stage, 4);
    Post(kMsgReadyStep);
    EXPECT_EQ(net.stage, 5);
    EXPECT_EQ(net.players[0]->stage, 5);

    // A later change of the track is published with 3247; the clients hear of it.
    app->drivers.levelKey = "l_dunes";
    Post(kMsgPublishTrackSetup);
    EXPECT_EQ(net.levelKey, "l_dunes");
    other.Read();
    EXPECT_EQ(other.serverData.setup.levelKey, "l_dunes");
    EXPECT_EQ(other.serverData.setup.stage, 4);
    EXPECT_EQ(other.serverData.playerCount, 2);

    // A reset leaves and stops networking.
    Post(kMsgSinglePlayerStart);
    EXPECT_FALSE(net.IsStarted());
    EXPECT_EQ(net.mode, GNetSession::kModeNone);
    EXPECT_TRUE(net.players.empty());
}

TEST_F(MainMenuNetworkTest, ServerDataBecomesTheRaceSettingsOfAClient)
{
    GNetSession& net = app->net;
    Post(kMsgNetworkEntry);
    net.mode = GNetSession::kModeClient;   // as a client that has joined
    net.levelKey = "l_canyon";
    net.variantKey = "v_rain";
    net.gameMode = kCircuitRace;
    net.laps = 0;
    net.reverse = 1;
    net.wrecks = 1;
    Post(kMsgNetServerData);
    EXPECT_EQ(app->drivers.levelKey, "l_canyon");
    EXPECT_EQ(app->drivers.variantKey, "v_rain");
    EXPECT_EQ(app->drivers.gameMode, kCircuitRace);
    EXPECT_EQ(app->drivers.lapsOption, 0);
    EXPECT_EQ(app->drivers.reverse, 1);
    EXPECT_EQ(app->drivers.wrecksOption, 1);

    // Outside a network session the settings stay.
    app->drivers.playType = kSinglePlayer;
    net.levelKey = "l_other";
    Post(kMsgNetServerData);
    EXPECT_EQ(app->drivers.levelKey, "l_canyon");
    // Publishing happens only on a server, and a server keeps its own settings.
    app->drivers.playType = kNetworkPlay;
    app->drivers.levelKey = "l_mine";
    Post(kMsgPublishTrackSetup);
    EXPECT_EQ(net.levelKey, "l_other");
    net.mode = GNetSession::kModeServer;
    Post(kMsgNetServerData);
    EXPECT_EQ(app->drivers.levelKey, "l_mine");
    net.mode = GNetSession::kModeNone;
}
