// A host whose last joiner leaves asks whether to finish the game, over its race and once the race
// is on screen, whenever the joiner went: before the host loaded, while it loaded, in the countdown
// or in the race. The host runs its race mode with its screens (the loading screen, the boxes) on
// the race harness, joined to a client on the in-memory network; the joiner leaves as a program
// that closes does, saying goodbye. A joiner at its race's end, asked whether to try again, whose
// host answers No first is told its server closed once it has answered; one that answered No first
// is told nothing more of its session.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneScoreboard.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "sim/CCar.h"
#include "support/EngineTest.h"
#include "support/MessageBoxes.h"
#include "support/NetRacePair.h"
#include "support/RaceHarness.h"
#include "support/TestSupport.h"

namespace {

enum class Moment { kBeforeTheLoad, kLoading, kCountdown, kRace };

class HostQuestion : public testsupport::WarningLogTest, protected testsupport::NetRacePair {
protected:
    void TearDown() override
    {
        if (server && server->app) server->app->frameHook = nullptr;
        client.reset();
        server.reset();
        testsupport::WarningLogTest::TearDown();
    }
    // The finish questions standing in the screens from `plane` on.
    static int Questions(const CPlane* plane)
    {
        int n = 0;
        for (; plane; plane = plane->nextSibling) {
            const auto* box = dynamic_cast<const CPlaneMessageBox*>(plane);
            if (box && box->text == "Client exited. No other players - do you want to finish game?") ++n;
            n += Questions(plane->firstChild);
        }
        return n;
    }
    int Questions() const { return Questions(server->level->currentScreen); }
    // The open screen of that kind, from `plane` down its first children.
    template <class T>
    static T* Open(CPlane* plane)
    {
        for (; plane; plane = plane->firstChild)
            if (auto* screen = dynamic_cast<T*>(plane)) return screen;
        return nullptr;
    }
    static CPlaneMessageBox* Question(CPlane* plane)
    {
        for (; plane; plane = plane->nextSibling) {
            if (auto* box = dynamic_cast<CPlaneMessageBox*>(plane)) return box;
            if (CPlaneMessageBox* box = Question(plane->firstChild)) return box;
        }
        return nullptr;
    }
};

TEST_F(HostQuestion, TheQuestionStandsOverTheRaceWheneverTheLastJoinerLeft)
{
    struct Case {
        const char* name;
        Moment moment;
    };
    const Case cases[] = {
        {"the joiner left as the host's race started, before its load", Moment::kBeforeTheLoad},
        {"the joiner left while the host loaded", Moment::kLoading},
        {"the joiner left in the countdown", Moment::kCountdown},
        {"the joiner left in the race", Moment::kRace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Join(testsupport::FreshDir("question"), false, false, true));
        GNetSession& s = server->app->net;
        bool left = false;
        // The joiner's program closes: its session says goodbye as the game ends.
        auto leave = [&] {
            client->app->net.Stop();
            left = true;
        };
        s.ForceState(GNetSession::kStateStarting);
        if (c.moment == Moment::kBeforeTheLoad) {
            leave();
            s.Poll();   // the host's last poll in its menu hears it
        } else {
            // As far as the host knows the joiner has loaded: its race runs on from its own load.
            s.clients.at(0)->gameState = GNetSession::kStateLoaded;
        }
        server->app->frameHook = [&] {
            if (c.moment == Moment::kLoading && !left && server->level && server->level->loading) leave();
        };
        ASSERT_EQ(server->Start(0), 1) << Warnings();
        CLevel& race = *server->level;
        if (c.moment == Moment::kCountdown) {
            ASSERT_TRUE(server->RunUntil([&] { return race.lastCountdown == 3264; }, 5.0f));
            leave();
        } else if (c.moment == Moment::kRace) {
            ASSERT_TRUE(server->RunUntil([&] { return s.commonState == GNetSession::kStateRacing; }, 10.0f));
            leave();
        }
        ASSERT_TRUE(left) << "the moment never came";

        // The question comes once the race is on screen, and stands over it, once, until answered.
        EXPECT_TRUE(server->RunUntil([&] { return Questions() > 0; }, 5.0f)) << "no question was asked";
        server->Run(2.0f);
        EXPECT_TRUE(race.ShowsRace());
        EXPECT_EQ(race.loadingScreen, nullptr);
        EXPECT_EQ(Questions(), 1);
        EXPECT_LT(s.commonState, GNetSession::kStateOver) << "the race did not run on under its question";
        server->app->frameHook = nullptr;
    }
}

// The host answers Yes, to finish the game, in its countdown: the race is left for the menus, as
// before "GO!" nobody has a result to stand. The answer was dropped because no race ran yet, and
// the host raced on alone.
TEST_F(HostQuestion, YesInTheCountdownLeavesTheRace)
{
    ASSERT_TRUE(Join(testsupport::FreshDir("question"), false, false, true));
    GNetSession& s = server->app->net;
    s.ForceState(GNetSession::kStateStarting);
    s.clients.at(0)->gameState = GNetSession::kStateLoaded;
    ASSERT_EQ(server->Start(0), 1) << Warnings();
    CLevel& race = *server->level;
    ASSERT_TRUE(server->RunUntil([&] { return race.lastCountdown == 3264; }, 5.0f));
    client->app->net.Stop();
    ASSERT_TRUE(server->RunUntil([&] { return Questions() > 0; }, 5.0f)) << "no question was asked";
    ASSERT_EQ(s.commonState, GNetSession::kStateLoaded) << "the countdown is over already";
    CPlaneMessageBox* box = Question(race.currentScreen);
    ASSERT_NE(box, nullptr);
    box->OnMessage(GMessage{CPlaneMessageBox::kMsgButton0});   // Yes

    EXPECT_TRUE(server->RunUntil([&] { return race.quit != 0; }, 10.0f))
        << "the race ran on after the host chose to finish it";
    EXPECT_LT(s.commonState, GNetSession::kStateRacing) << "the race started after it was left";
}

// The host answers Yes a second past "GO!", its truck still on the grid: the race ends with the
// results as they stand, and the host's truck, which did not finish, stands on the results with no
// time, not wrecked, and on no table. (It was given the estimate a computer driver's truck still
// racing gets: a time of a few seconds, first on the results and on the scoreboard.)
TEST_F(HostQuestion, YesJustPastGoRecordsNoTimeForTheHostsTruck)
{
    ASSERT_TRUE(Join(testsupport::FreshDir("question"), false, false, true));
    GNetSession& s = server->app->net;
    CDriverDatabase& db = server->app->drivers;
    db.lapsOption = 1;   // the standard settings: a finish enters the scoreboard
    s.ForceState(GNetSession::kStateStarting);
    s.clients.at(0)->gameState = GNetSession::kStateLoaded;
    ASSERT_EQ(server->Start(0), 1) << Warnings();
    CLevel& race = *server->level;
    ASSERT_TRUE(server->RunUntil([&] { return race.lastCountdown == 3264; }, 5.0f));
    client->app->net.Stop();   // the joiner's program closes in the countdown
    ASSERT_TRUE(server->RunUntil([&] { return Questions() > 0; }, 5.0f)) << "no question was asked";
    ASSERT_TRUE(server->RunUntil([&] { return s.commonState == GNetSession::kStateRacing; }, 10.0f));
    server->Run(1.0f);
    CCar* host = Truck(*server, "Host");
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->raceState, CCar::kRacing);
    CPlaneMessageBox* box = Question(race.currentScreen);
    ASSERT_NE(box, nullptr);
    box->OnMessage(GMessage{CPlaneMessageBox::kMsgButton0});   // Yes

    CPlaneResults* results = nullptr;
    ASSERT_TRUE(server->RunUntil([&] { return (results = Open<CPlaneResults>(race.currentScreen)) != nullptr; }, 15.0f))
        << "no results";
    EXPECT_EQ(race.quit, 0);
    EXPECT_EQ(host->raceState, CCar::kRacing) << "the host's truck was given a finish or a wreck";
    ASSERT_EQ(results->Ranking().size(), 2u);   // the joiner's truck last, as having left
    ASSERT_EQ(results->Ranking().front(), host);
    ASSERT_NE(results->Rows().front().time, nullptr);
    EXPECT_FALSE(results->Rows().front().time->IsVisible()) << "a time nobody drove";
    for (const auto& table : db.FindLevelResults()->tables)
        for (const ResultEntry& row : table) EXPECT_NE(row.driverId, host->driverId) << row.name << ", " << row.time;

    // On to the scoreboard: no row of the host's.
    server->app->queue.Post(105);
    CPlaneScoreboard* board = nullptr;
    ASSERT_TRUE(server->RunUntil([&] { return (board = Open<CPlaneScoreboard>(race.currentScreen)) != nullptr; }, 2.0f))
        << "no scoreboard";
    for (int k = 0; k < CPlaneScoreboard::kRows; ++k)
        EXPECT_NE(board->RowAt(k).name->GetText(), std::string("Host")) << "row " << k + 1;
}

// A joiner at the end of its race, "Would you like to try again?" standing over its results; its
// host still races beside it.
class JoinerTryAgain : public testsupport::WarningLogTest, protected testsupport::NetRacePair {
protected:
    void SetUp() override
    {
        testsupport::WarningLogTest::SetUp();
        ASSERT_TRUE(Join(testsupport::FreshDir("tryagain"), false, true));
        GNetSession& s = server->app->net;
        s.ForceState(1);
        ASSERT_TRUE(Poll([&] { return client->app->net.commonState == 1; }));
        s.clients.at(0)->gameState = GNetSession::kStateLoaded;
        ASSERT_EQ(server->Start(0), 1) << Warnings();
        client->now = server->now;
        ASSERT_EQ(client->Start(1), 1) << Warnings();
        CLevel& race = *client->level;
        ASSERT_TRUE(RunUntil([&] { return race.ShowsRace(); }, 10.0f)) << "the joiner's race did not show";
        delete race.currentScreen;
        race.currentScreen = CMode::CreatePlane(client->app.get(), PLANE_MM_IG_END);
        ASSERT_NE(race.currentScreen, nullptr);
        client->app->queue.Post(kMsgTryAgain);
        ASSERT_TRUE(RunUntil([&] { return Boxes() == "Would you like to try again?\n"; }, 2.0f)) << Boxes();
    }
    void TearDown() override
    {
        // The race harness ends no mode: the screens opened over the race go here.
        if (client && client->level) {
            delete client->level->currentScreen;
            client->level->currentScreen = nullptr;
        }
        client.reset();
        server.reset();
        testsupport::WarningLogTest::TearDown();
    }
    // The joiner hears its host's goodbye and takes the news it posted.
    bool GoodbyeTaken()
    {
        return JoinerUntil([&] { return !client->app->net.joined && Boxes() + Waiting() != kQuestion; });
    }
    static constexpr const char* kQuestion = "Would you like to try again?\n";
    // The texts of the boxes standing over the joiner's race, one a line.
    std::string Boxes() const { return testsupport::BoxTexts(client->level->currentScreen); }
    std::string Waiting() const
    {
        std::string texts;
        for (const GWaitingBox& box : client->app->waitingBoxes) texts += box.text + "\n";
        return texts;
    }
    // The joiner's frames alone (its host has gone).
    bool JoinerUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && !done(); ++i) {
            client->now += 20;
            client->level->Frame();
        }
        return done();
    }
};

// The host answers No first: its goodbye comes while the joiner's question is open. The question
// stands alone until answered (the news came beside it, drawn under it, and the player's key
// answered the unseen box), and the answer does what it says: No leaves the race; Yes would race
// again, but a joiner whose server has gone has nobody to race and leaves too. Either way the news
// is kept for the menus the joiner goes to, which show it.
TEST_F(JoinerTryAgain, TheHostsGoodbyeOverTheQuestionIsToldOnceItIsAnswered)
{
    server->app->net.Stop();   // the host's No: its race and session end
    ASSERT_TRUE(GoodbyeTaken()) << "the goodbye was not heard";
    EXPECT_EQ(Boxes(), kQuestion);
    EXPECT_EQ(Waiting(), "Server closed down!\n");
    EXPECT_EQ(client->level->quit, 0);
}

TEST_F(JoinerTryAgain, EitherAnswerLeavesTheRaceWithTheNewsKeptForTheMenus)
{
    for (int key : {CPlaneMessageBox::kMsgEsc, CPlaneMessageBox::kMsgEnter}) {
        SCOPED_TRACE(key == CPlaneMessageBox::kMsgEsc ? "No" : "Yes");
        if (key == CPlaneMessageBox::kMsgEnter) {
            TearDown();
            SetUp();
        }
        server->app->net.Stop();
        ASSERT_TRUE(GoodbyeTaken()) << "the goodbye was not heard";
        client->app->queue.Post(key);
        EXPECT_TRUE(JoinerUntil([&] { return client->level->quit != 0; })) << "the race was not left; boxes: " << Boxes();
        EXPECT_EQ(Waiting(), "Server closed down!\n");
    }
}

// Both answer No at nearly the same moment, the joiner first: its host's goodbye comes in the
// frame that leaves the race. The joiner has left: it is told nothing more of its session (the
// news outlived the race, stood over the menus and its OK took the player to the network choice).
TEST_F(JoinerTryAgain, AJoinerThatAnsweredNoFirstIsToldNothingOfItsServersClose)
{
    client->app->queue.Post(CPlaneMessageBox::kMsgEsc);   // the joiner's No
    server->app->net.Stop();                              // the host's, just behind it
    client->now += 20;
    client->level->Frame();
    ASSERT_TRUE(JoinerUntil([&] { return client->level->quit != 0; }));
    // What would outlive the race: the session's lasting notices, and boxes waiting for a question.
    client->level->Frame();
    std::string news;
    GMessage m;
    for (int notice : {GNetSession::kNoticeServerClosed, GNetSession::kNoticeDropped,
                       GNetSession::kNoticeServerInitError})
        while (client->app->queue.TakeFirst(m, notice)) news += std::to_string(m.id) + " ";
    EXPECT_EQ(news, "");
    EXPECT_EQ(Waiting(), "");
    EXPECT_FALSE(client->app->net.joined);
}

} // namespace
