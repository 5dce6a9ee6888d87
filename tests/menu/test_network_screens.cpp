// The servers and gather-players screens on the session's lists: which rows they show, joining a
// found server and the boxes that refuse it, the role repeated by Enter, and the message line's
// three seconds.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GAppState.h"
#include "core/GConfig.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KRaceData.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneNet.h"
#include "menu/CPlaneServers.h"
#include "menu/MenuFixture.h"
#include "net/GNetSession.h"

namespace {

class NetworkScreensTest : public MenuTest {
protected:
    void TearDown() override
    {
        delete mode->currentScreen;
        mode->currentScreen = nullptr;
        MenuTest::TearDown();
    }
    template <class Screen>
    Screen* Show(int typeId)
    {
        delete mode->currentScreen;
        auto* screen = new Screen(app);
        screen->typeId = typeId;
        screen->modal = 0;
        mode->currentScreen = screen;
        Queued();
        return screen;
    }
    // A found server named "HOST<n>" whose first player is "Driver <n>", at that stage.
    void AddServer(int stage = 2, int gameMode = 1)
    {
        auto server = std::make_unique<GNetServerInfo>();
        const std::string n = std::to_string(app->net.foundServers.size());
        server->displayName = "HOST" + n;
        server->driverName = "Driver " + n;
        server->setup.gameMode = gameMode;
        server->setup.stage = stage;
        app->net.foundServers.push_back(std::move(server));
    }
    void AddPlayer(const char* host, const char* driver, const char* truck, int stage)
    {
        auto player = std::make_unique<GNetPlayerInfo>();
        player->hostName = host;
        player->driverName = driver;
        player->truckKey = truck;
        player->stage = stage;
        app->net.players.push_back(std::move(player));
    }
    template <class Screen>
    static std::string Row(const Screen* screen, int row)
    {
        std::string out;
        for (int c = 0; c < Screen::kColumns; ++c) out += std::string(c ? "|" : "") + screen->Cell(row, c)->GetText();
        return out;
    }
    int Deliver(CPlane* screen, int id)
    {
        GMessage m;
        m.id = id;
        return screen->Dispatch(m);
    }
};

TEST_F(NetworkScreensTest, TheServersListShowsTheFirstSixFoundAndThenEmptyRows)
{
    for (int i = 0; i < 7; ++i) AddServer(i, i % 3);
    CPlaneServers* screen = Show<CPlaneServers>(PLANE_MM_MULTI_SERVER);
    EXPECT_EQ(Row(screen, 0), "HOST0|Driver 0|Circuit Race|--");
    EXPECT_EQ(Row(screen, 1), "HOST1|Driver 1|Dizoz Erevi|Selecting Game Mode");
    EXPECT_EQ(Row(screen, 5), "HOST5|Driver 5|Rudud Adoz Evov|Ready To Go");
    // The seventh has neither a row nor a line of the highlight to be chosen by.
    EXPECT_EQ(screen->Highlight()->RowCount(), 6);

    // The browse loses all but two: the rest are empty rows, and a selection beyond them moves up.
    screen->Highlight()->SetEnabled(4);
    app->net.foundServers.resize(2);
    app->net.foundServers[1]->setup.stage = 9;
    EXPECT_EQ(Deliver(screen, kMsgNetServersChanged), 1);
    EXPECT_EQ(Row(screen, 1), "HOST1|Driver 1|Dizoz Erevi|");
    for (int r = 2; r < 6; ++r) EXPECT_EQ(Row(screen, r), "|... ... ...||") << r;
    EXPECT_EQ(screen->Highlight()->RowCount(), 2);
    EXPECT_EQ(screen->Highlight()->SelectedRow(), 1);
}

TEST_F(NetworkScreensTest, JoinTakesTheChosenOrOnlyServerAndRefusesWithABox)
{
    struct Case {
        const char* name;
        int servers;
        int startedServer;   // the index of a server already racing, or -1
        int selected;        // the highlighted row, or -1
        const char* box;     // the Info box's text, or null when the server is joined
        int joined;
    };
    const Case cases[] = {
        {"no server", 0, -1, -1, "There are not any servers available", -1},
        {"several and none chosen", 3, -1, -1, "Select one host", -1},
        {"one and none chosen", 1, -1, -1, nullptr, 0},
        {"the second chosen", 3, -1, 1, nullptr, 1},
        {"a started one chosen", 3, 2, 2, "That server is not available now...", -1},
        {"the only one started", 1, 0, -1, "That server is not available now...", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->net.foundServers.clear();
        app->net.selectedServer = -1;
        app->drivers.hostFlag = 1;
        app->drivers.setUpInProgress = 0;
        for (int i = 0; i < c.servers; ++i) AddServer(i == c.startedServer ? 6 : 3);
        CPlaneServers* screen = Show<CPlaneServers>(PLANE_MM_MULTI_SERVER);
        if (c.selected >= 0) screen->Highlight()->SetEnabled(c.selected);
        ASSERT_EQ(screen->Highlight()->SelectedRow(), c.selected);
        // A session poll left running from hosting earlier.
        app->queue.PostDelayed(kMsgNetServerPoll, 100);
        EXPECT_EQ(Deliver(screen, kMsgJoinServer), 1);
        EXPECT_EQ(app->drivers.setUpInProgress, 1);
        CPlaneMessageBox* box = BoxUnder(screen);
        if (c.box) {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->typeId, PLANE_MM_MESSAGEBOX_SMALL);
            EXPECT_EQ(box->title, "Info");
            EXPECT_EQ(box->text, c.box);
            EXPECT_EQ(Queued(), "");
            EXPECT_EQ(app->queue.PendingDelayed(), 1);
            EXPECT_EQ(app->drivers.hostFlag, 1);
            EXPECT_EQ(app->net.selectedServer, -1);
        } else {
            EXPECT_EQ(box, nullptr);
            // The base handler connects on 3254 and, once connected, reads the server in the
            // session poll (3011), which runs once; the truck step follows.
            EXPECT_EQ(Queued(), "3254 3011 3321");
            EXPECT_EQ(app->queue.PendingDelayed(), 0);
            EXPECT_EQ(app->drivers.hostFlag, 0);
            EXPECT_EQ(app->net.selectedServer, c.joined);
        }
        app->queue.CancelDelayed(kMsgNetServerPoll);
    }
}

TEST_F(NetworkScreensTest, TheServersScreenAnswersItsKeysAndRepeatsTheLastRole)
{
    struct Case {
        int hostFlag;
        int message;
        const char* posted;
    };
    const Case cases[] = {
        {1, kMsgHostServer, "3315"},     // the main menu makes this computer the host
        {1, kMsgMenuEnter, "3405"},      // Enter, the arrow and continue repeat the role
        {1, kMsgContinueArrow, "3405"},
        {0, kMsgNavContinue, "3406"},
        {0, kMsgMenuEnter, "3406"},
        {1, kMsgMenuBack, "3297"},       // back to the multiplayer list, through its question
        {0, kMsgNavBack, "3297"},
        {1, GNetSession::kNoticeComputers, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hostFlag) + " " + std::to_string(c.message));
        app->drivers.hostFlag = c.hostFlag;
        CPlaneServers* screen = Show<CPlaneServers>(PLANE_MM_MULTI_SERVER);
        EXPECT_EQ(Deliver(screen, c.message), 1);
        EXPECT_EQ(Queued(), c.posted);
    }
    EXPECT_EQ(Deliver(mode->currentScreen, kMsgSoundTab), 0);
}

TEST_F(NetworkScreensTest, GatherPlayersListsFourWithTheirTrucksByKeyInAnyCase)
{
    GConfig config;
    kdata::WriteTruck(config, kdata::DemoTruckDesc());
    app->cars.Build(config, nullptr);
    const std::string truck = kdata::DemoTruckDesc().name;
    std::string upper = kdata::kDemoTruckName;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    app->net.gameMode = 1;
    AddPlayer("SERVER", "Ann", kdata::kDemoTruckName, 3);
    AddPlayer("CLIENT", "Bob", upper.c_str(), 2);
    CPlaneNet* screen = Show<CPlaneNet>(PLANE_MM_MULTI_NET);
    EXPECT_EQ(std::string(screen->Heading()->GetText()), "\x95 Network: Dizoz Erevi \x95");
    // The hint is said once.
    EXPECT_EQ(std::string(screen->InfoLine(0)->GetText()), MenuText("net", "Net Info1"));
    EXPECT_STREQ(screen->InfoLine(1)->GetText(), "");
    EXPECT_EQ(Row(screen, 0), "SERVER|Ann|" + truck + "|Connecting Players");
    EXPECT_EQ(Row(screen, 1), "CLIENT|Bob|" + truck + "|Selecting Brakkard");
    EXPECT_EQ(Row(screen, 2), "|... ... ...||");

    // Players that join show with the session's own notice; a truck this computer lacks is
    // "Unknown"; a fifth player has no row.
    AddPlayer("THIRD", "Cid", "no such truck", 4);
    AddPlayer("FOURTH", "Dee", "", 5);
    AddPlayer("FIFTH", "Eve", kdata::kDemoTruckName, 6);
    EXPECT_EQ(Deliver(screen, GNetSession::kNoticePlayers), 1);
    EXPECT_EQ(Row(screen, 2), "THIRD|Cid|Unknown|Selecting Track");
    EXPECT_EQ(Row(screen, 3), "FOURTH|Dee|Unknown|Ready To Go");
    for (int r = 0; r < CPlaneNet::kRows; ++r) EXPECT_EQ(Row(screen, r).find("Eve"), std::string::npos);
}

TEST_F(NetworkScreensTest, ASessionTextShowsForThreeSecondsFromTheLastOne)
{
    CPlaneNet* screen = Show<CPlaneNet>(PLANE_MM_MULTI_NET);
    GLabel* line = screen->MessageLine();
    EXPECT_FALSE(line->IsVisible());

    app->net.SetLastText("Bob joined");
    Post(GNetSession::kNoticeComputers);
    EXPECT_TRUE(line->IsVisible());
    EXPECT_EQ(std::string(line->GetText()), "Bob joined");
    now += 2000;
    mode->Pump();
    app->net.SetLastText("Cid joined");
    Post(GNetSession::kNoticeComputers);
    EXPECT_EQ(std::string(line->GetText()), "Cid joined");
    // Three seconds after the first text the second still shows...
    now += 1500;
    mode->Pump();
    EXPECT_TRUE(line->IsVisible());
    // ...until three seconds after its own arrival.
    now += 1499;
    mode->Pump();
    EXPECT_TRUE(line->IsVisible());
    now += 2;
    mode->Pump();
    EXPECT_FALSE(line->IsVisible());
}

TEST_F(NetworkScreensTest, OnlyTheServerGoesOnFromGatherPlayers)
{
    struct Case {
        int hostFlag;
        int message;
        const char* posted;
    };
    const Case cases[] = {
        {1, kMsgContinueArrow, "3327"}, {1, kMsgMenuEnter, "3327"}, {0, kMsgContinueArrow, ""},
        {0, kMsgMenuEnter, ""},         {0, kMsgNavBack, "3321"},   {1, kMsgMenuBack, "3321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hostFlag) + " " + std::to_string(c.message));
        app->drivers.hostFlag = c.hostFlag;
        CPlaneNet* screen = Show<CPlaneNet>(PLANE_MM_MULTI_NET);
        EXPECT_EQ(Deliver(screen, c.message), 1);
        EXPECT_EQ(Queued(), c.posted);
    }
}

// A client waits on the gather-players screen; the server's start of the race ends its menu run
// for a network race as a client.
TEST_F(NetworkScreensTest, AClientsMenuEndsWhenTheServerStartsTheRace)
{
    struct Case {
        int playType;
        int sessionMode;
        int state;
        const char* posted;
    };
    const Case cases[] = {
        {kNetworkPlay, GNetSession::kModeClient, kAppStateClientRace, "107"},
        {kNetworkPlay, GNetSession::kModeServer, kAppStateMenu, ""},
        {kSinglePlayer, GNetSession::kModeClient, kAppStateMenu, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.playType) + " " + std::to_string(c.sessionMode));
        CPlane* menu = Show<CPlaneMainMenu>(PLANE_MM_MAIN_MENU);
        app->appState.Set(kAppStateMenu);
        app->drivers.playType = c.playType;
        app->net.mode = c.sessionMode;
        EXPECT_EQ(Deliver(menu, GNetSession::kNoticeRaceStarting), 1);
        EXPECT_EQ(app->appState.Get(), c.state);
        EXPECT_EQ(Queued(), c.posted);
    }
    app->net.mode = GNetSession::kModeNone;
}

} // namespace
