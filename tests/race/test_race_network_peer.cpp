// A network race trusts no peer: what a client's keys or a server's states carry is held to what
// the game can use before the other computer uses it, so one computer can neither stop the race
// on the others nor throw a truck off the world, and a state asks a client only for what states
// are for.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/GNetCatalogue.h"
#include "net/GNetRaceState.h"
#include "race/CNetRace.h"
#include "race/CRaceRules.h"
#include "sim/CCar.h"
#include "sim/CarParams.h"
#include "support/EngineTest.h"
#include "support/NetRacePair.h"

namespace {

using testsupport::NetRacePair;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class NetworkPeer : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        testsupport::WarningLogTest::SetUp();
        ASSERT_TRUE(race.Make(testsupport::FreshDir("netpeer"))) << Warnings();
        ASSERT_TRUE(race.Racing()) << Warnings();
    }
    void TearDown() override
    {
        race.client.reset();
        race.server.reset();
        testsupport::WarningLogTest::TearDown();
    }
    CCar* Truck(testsupport::RaceHarness& h, const char* driver) { return NetRacePair::Truck(h, driver); }
    static bool Finite(const GVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    // Inside the box the client holds states to, give or take a frame's motion at a truck's
    // greatest speed (a truck held to the box's edge steps on from there).
    static bool Inside(const GVector& p, const Box3& box)
    {
        const float slack = CNetRace::kMaxStateSpeed * 0.02f;
        return p.x >= box.minimum.x - slack && p.x <= box.maximum.x + slack && p.y >= box.minimum.y - slack &&
               p.y <= box.maximum.y + slack && p.z >= box.minimum.z - slack && p.z <= box.maximum.z + slack;
    }
    // Every truck of the computer where the game can use it: finite, within the level, its gears
    // within its gearbox, its place among the race's two trucks.
    void ExpectTrucksSound(testsupport::RaceHarness& h)
    {
        const Box3& level = h.level->NetRace()->LevelBox();
        for (CControl* c : h.app->rigidBodies.Cars()) {
            const CCar& car = *static_cast<CCar*>(c);
            SCOPED_TRACE(car.driverName);
            const GVector& p = car.dynamic.position;
            EXPECT_TRUE(Finite(p) && Finite(car.dynamic.velocity)) << p.x << " " << p.y << " " << p.z;
            EXPECT_TRUE(Inside(p, level)) << p.x << " " << p.y << " " << p.z;
            for (int g : {car.gear, car.prevGear, car.targetGear}) {
                EXPECT_GE(g, 0);
                EXPECT_LE(g, car.forward ? static_cast<int>(car.P(CP_GEAR_FRONT) + 0.1f) : 3);
            }
            const int place = h.level->Rules()->GetRacePosition(car);
            EXPECT_GE(place, -1);
            EXPECT_LE(place, 1);
        }
    }

    NetRacePair race;
};

// The joiner's computer sends its truck's controls with axes that are no number or far out of
// range. The server holds them to their range (no number reads 0), so every state it sends is one
// the client reads: the client takes state after state, and no packet is dropped as malformed.
TEST_F(NetworkPeer, WildAxesFromAClientLeaveEveryStateReadable)
{
    struct AxesCase {
        const char* what;
        float axes[3];
        float held[3];
    };
    const AxesCase cases[] = {
        {"no number", {kNaN, kNaN, -kNaN}, {0.0f, 0.0f, 0.0f}},
        {"infinite", {-kInf, kInf, kInf}, {-1.0f, 1.0f, 1.0f}},
        {"far out", {1e30f, -5.0f, 3.0f}, {1.0f, 0.0f, 1.0f}},
    };
    CCar* joinerHere = Truck(*race.server, "Joiner");
    ASSERT_NE(joinerHere, nullptr);
    int tick = 1000000;   // later than any the joiner's program repeats: these controls stay
    for (const AxesCase& ac : cases) {
        SCOPED_TRACE(ac.what);
        ClearWarnings();
        CarControls wild;
        for (int a = 0; a < 3; ++a) wild.axis[a] = ac.axes[a];
        race.SendKeys(wild, ++tick);
        const int taken = race.client->level->NetRace()->StatesTaken();
        race.Run(0.5f);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(joinerHere->controls.axis[a], ac.held[a]) << a;
        GNetRaceState state;
        EXPECT_TRUE(race.ServerState(state)) << "the server builds a state its own reader refuses";
        EXPECT_GE(race.client->level->NetRace()->StatesTaken() - taken, 8) << "the client stopped taking states";
        EXPECT_EQ(Warnings().find("malformed network packet"), std::string::npos) << Warnings();
        ExpectTrucksSound(*race.client);
    }
}

// A state's notice for the joiner's truck names a message: only the race's own camera messages
// are shown; any other (3251 leaves the race, 100 quits the program) acts on nothing and is
// dropped with a warning line.
TEST_F(NetworkPeer, ANoticeAsksOnlyForTheRacesCameraMessages)
{
    struct NoticeCase {
        int message;
        bool shown;
    };
    const NoticeCase cases[] = {{3251, false}, {100, false}, {kMsgRaceOver, false}, {kMsgLapsLeft, true}};
    // Numbered after every notice the server forwarded for the joiner's truck so far, so the
    // client takes each as new.
    const auto* forwarded = race.server->level->Rules()->ForwardedNotices(*Truck(*race.server, "Joiner"));
    int sequence = forwarded && !forwarded->empty() ? forwarded->back().notice.sequence + 1 : 0;
    for (const NoticeCase& nc : cases) {
        SCOPED_TRACE(nc.message);
        ClearWarnings();
        GNetRaceState state;
        ASSERT_TRUE(race.ServerState(state));
        const size_t handled = race.client->level->handled.size();
        for (GNetTruckState& t : state.trucks) {
            if (t.owner != race.client->app->net.sessionId) continue;
            GNetNotice notice;
            notice.sequence = sequence++ & 0xFF;
            notice.kind = GNetNotice::kCameraMessage;
            notice.message = nc.message;
            notice.arg = 2;
            t.notices = {notice};
        }
        race.SendState(state);
        race.Run(1.0f);
        std::vector<int> after;
        for (size_t i = handled; i < race.client->level->handled.size(); ++i)
            after.push_back(race.client->level->handled[i].first);
        const bool posted = std::find(after.begin(), after.end(), nc.message) != after.end();
        EXPECT_EQ(posted, nc.shown);
        EXPECT_EQ(race.client->level->quit, 0);
        EXPECT_EQ(race.client->app->net.commonState, 3);
        EXPECT_EQ(Warnings().find("none of the race's camera messages") != std::string::npos, !nc.shown) << Warnings();
    }
    EXPECT_EQ(Truck(*race.client, "Joiner")->raceState, CCar::kRacing);
}

// States whose values pass the reader's bounds but no truck can have: a rescue that starts ahead
// of the client's clock, wild gears, a place past the race's trucks, a truck far off the level at
// a speed no truck drives. Every truck stays finite and within the level, every value in range,
// and the next states of the server put every truck back where the server has it.
TEST_F(NetworkPeer, AWildStateLeavesEveryTruckWithinTheLevel)
{
    struct StateCase {
        const char* what;
        void (*wild)(GNetTruckState& t, float clientClock);
    };
    const StateCase cases[] = {
        {"a rescue ahead of the client's clock",
         [](GNetTruckState& t, float clock) {
             t.rescuing = 1;
             for (int i = 0; i < 3; ++i) t.rescueStart[i] = t.rescueTarget[i] = t.position[i];
             t.rescueTarget[2] += 3.0f;
             t.rescueStartTime = clock + 5000.0f;
             t.rescueDuration = 1e-6f;
         }},
        {"wild gears",
         [](GNetTruckState& t, float) {
             t.gear = 127;
             t.prevGear = -128;
             t.targetGear = 100;
         }},
        {"a place of 31", [](GNetTruckState& t, float) { t.place = 31; }},
        {"far off and fast",
         [](GNetTruckState& t, float) {
             t.position[0] = 9.9e5f;
             t.position[1] = -9.9e5f;
             t.velocity[2] = 9.9e4f;
             t.angularMomentum[0] = 9.9e6f;
         }},
    };
    for (const StateCase& sc : cases) {
        SCOPED_TRACE(sc.what);
        GNetRaceState state;
        ASSERT_TRUE(race.ServerState(state));
        for (GNetTruckState& t : state.trucks) sc.wild(t, race.client->app->rigidBodies.SimClock());
        // Ahead of the server's next states, so the client steps on from it for a few frames.
        const int sent = race.SendState(state, 3 * CNetRace::kStateInterval);
        for (int frame = 0; frame < 6; ++frame) {
            race.Frames();
            ExpectTrucksSound(*race.client);
        }
        EXPECT_GE(race.client->level->NetRace()->NewestTick(), sent) << "the wild state was not taken";
        race.Run(1.0f);
        for (const char* driver : {"Host", "Joiner"}) {
            const GVector there = Truck(*race.client, driver)->dynamic.position;
            const GVector here = Truck(*race.server, driver)->dynamic.position;
            EXPECT_LT(std::hypot(there.x - here.x, there.y - here.y, there.z - here.z), 2.0f) << driver;
        }
    }
}

} // namespace
