// The scoreboard and the race results driven by application messages: which tracks the
// scoreboard lists for each mode, its rows and pages, the stored choices it clamps; how the
// results rank the trucks, which facts they list and where a key leads.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GChoiceWidget.h"
#include "kdata/KDemoDrivers.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneScoreboard.h"
#include "menu/MenuFixture.h"
#include "race/CLevel.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"

namespace {

constexpr int kTryAgain = 3421;

class ScoreboardResultsTest : public MenuTest {
protected:
    void TearDown() override
    {
        delete mode->currentScreen;
        mode->currentScreen = nullptr;
        app->raceCars.clear();
        app->checkpoints.active[GCheckpointGroups::kWrecks].clear();
        app->Bodies().ClearWorld();   // the race's end deletes its trucks
        race.reset();
        MenuTest::TearDown();
    }
    void AddLevel(const char* key, const char* name, int arena, int variants = 1)
    {
        auto* level = new CLevelEntry(app, key);
        level->name = name;
        level->crashDash = arena;
        for (int v = 0; v < variants; ++v) {
            auto* variant = new LevelVariant;
            variant->key = std::string(1, 'w').append(std::to_string(v));
            variant->name = "Weather " + std::to_string(v);
            level->variants.Push(variant);
        }
        app->levels.Push(level);
    }
    CLevelResults& AddResults(const char* key)
    {
        auto* results = new CLevelResults;
        results->levelKey = key;
        app->drivers.levelResults.Push(results);
        return *results;
    }
    // Entries: an unknown level, two tracks and two arenas, in this order.
    void FiveEntries()
    {
        AddLevel("hills", "Green Hills", 0);
        AddLevel("pit", "The Pit", 1);
        AddLevel("dunes", "Dunes", 0);
        AddLevel("bowl", "Bowl", 1);
        for (const char* key : {"gone", "HILLS", "pit", "dunes", "bowl"}) AddResults(key);
    }
    void StartRace()
    {
        race = std::make_unique<CLevel>(app);
        race->runMode = 2;
        app->currentMode = mode;
    }
    template <class Plane>
    Plane* Show()
    {
        delete mode->currentScreen;
        auto* plane = new Plane(app);
        plane->modal = 0;
        mode->currentScreen = plane;
        Queued();
        return plane;
    }
    // A truck joins the simulation world as the race adds it; a player's truck is also one of the
    // race's player cars.
    CCar* AddCar(const char* name, int state, float time, int wrecks = 0, float damage = 0.0f, bool player = true,
                 int driverId = 0)
    {
        auto* car = new CCar(nullptr, name, driverId);
        car->raceState = state;
        car->raceTime = time;
        car->wrecksTaken = wrecks;
        car->damage.damage = damage;
        app->Bodies().AddControl(car);
        if (player) app->raceCars.push_back(car);
        return car;
    }

    std::unique_ptr<CLevel> race;
};

using Scoreboard = ScoreboardResultsTest;

TEST_F(Scoreboard, ListsTheKnownTracksThatSuitTheModeAndClampsTheStoredChoice)
{
    struct Case {
        int mode, level, page;
        std::vector<std::string> listed;
        int wantMode, wantLevel, wantPage, selection;
    } cases[] = {
        {0, 3, 0, {"Green Hills", "Dunes"}, 0, 3, 0, 1},
        {1, 1, 1, {"Green Hills", "Dunes"}, 1, 1, 1, 0},
        // Only arenas in Rudud Adoz Evov; a track that is none gives way to the first arena.
        {2, 3, 0, {"The Pit", "Bowl"}, 2, 2, 0, 0},
        {2, 4, 0, {"The Pit", "Bowl"}, 2, 4, 0, 1},
        // The unknown entry is never listed, not even as the stored one.
        {0, 0, 0, {"Green Hills", "Dunes"}, 0, 1, 0, 0},
        // Out of range from the file: clamped, then as above.
        {7, 99, 5, {"The Pit", "Bowl"}, 2, 4, 1, 1},
        {-2, -4, -1, {"Green Hills", "Dunes"}, 0, 1, 0, 0},
    };
    FiveEntries();
    for (const Case& c : cases) {
        app->drivers.scoreboardMode = c.mode;
        app->drivers.scoreboardLevel = c.level;
        app->drivers.topTenMissed = c.page;
        auto* board = Show<CPlaneScoreboard>();
        const std::string where = "mode " + std::to_string(c.mode) + ", level " + std::to_string(c.level);
        EXPECT_EQ(board->ListedNames(), c.listed) << where;
        EXPECT_EQ(board->TrackSelector()->Count(), static_cast<int>(c.listed.size())) << where;
        EXPECT_EQ(board->TrackSelector()->GetIndex(), c.selection) << where;
        EXPECT_EQ(app->drivers.scoreboardMode, c.wantMode) << where;
        EXPECT_EQ(app->drivers.scoreboardLevel, c.wantLevel) << where;
        EXPECT_EQ(app->drivers.topTenMissed, c.wantPage) << where;
        EXPECT_EQ(board->ModeRow()->ItemAt(c.wantMode).selected, 1) << where;
    }
}

TEST_F(Scoreboard, WithoutAKnownEntryReadsNoneAndLeavesTheRowsEmpty)
{
    auto* empty = Show<CPlaneScoreboard>();
    EXPECT_TRUE(empty->ListedNames().empty());
    EXPECT_STREQ(empty->RowAt(0).position->GetText(), "");
    EXPECT_FALSE(empty->RowAt(0).time->IsVisible());

    AddResults("nowhere").tables[0][0] = {"Ann", 20, 0, 61.0f, 0};
    app->drivers.scoreboardLevel = 3;
    auto* unknown = Show<CPlaneScoreboard>();
    EXPECT_TRUE(unknown->ListedNames().empty());
    EXPECT_EQ(app->drivers.scoreboardLevel, 0);
    EXPECT_STREQ(unknown->RowAt(0).name->GetText(), "");
}

TEST_F(Scoreboard, RowsShowPositionNameWrecksTimeAndTheFirstFiveRanks)
{
    FiveEntries();
    CLevelResults& hills = *app->drivers.GetLevelResults(1);
    for (int m = 0; m < 2; ++m)
        for (int r = 0; r < 13; ++r)
            hills.tables[m][r] = {"Driver " + std::to_string(r), 20 + r, 0, r == 2 ? -1.0f : 60.0f + r, 15 - r};
    app->drivers.scoreboardLevel = 1;

    struct Case {
        int mode, page;
        int row;
        const char* position;
        const char* name;
        bool wrecksShown;
        const char* wrecks;
        bool timeShown;
        const char* rank;
    } cases[] = {
        {0, 0, 0, "01.", "Driver 0", false, "15", true, "Rank1"},
        {0, 0, 2, "03.", "Driver 2", false, "---", false, ""},   // no time: no rank either
        {0, 0, 5, "06.", "Driver 5", false, "10", true, "Rank5"},
        {0, 0, 6, "07.", "Driver 6", false, "9", true, ""},
        {1, 0, 0, "01.", "Driver 0", true, "15", true, "Rank1"},
        {1, 0, 2, "03.", "Driver 2", true, "---", false, ""},
        {1, 1, 0, "11.", "Driver 10", true, "5", true, ""},
        {1, 1, 3, "14.", "", true, "---", false, ""},
        {0, 1, 9, "20.", "", false, "---", false, ""},
    };
    for (const Case& c : cases) {
        app->drivers.scoreboardMode = c.mode;
        app->drivers.topTenMissed = c.page;
        auto* board = Show<CPlaneScoreboard>();
        const CPlaneScoreboard::Row& row = board->RowAt(c.row);
        const std::string where = "mode " + std::to_string(c.mode) + " page " + std::to_string(c.page) + " row " +
                                  std::to_string(c.row);
        EXPECT_STREQ(row.position->GetText(), c.position) << where;
        EXPECT_STREQ(row.name->GetText(), c.name) << where;
        EXPECT_EQ(row.wrecks->IsVisible() != 0, c.wrecksShown) << where;
        EXPECT_STREQ(row.wrecks->GetText(), c.wrecks) << where;
        EXPECT_EQ(row.time->IsVisible() != 0, c.timeShown) << where;
        EXPECT_STREQ(row.rank->GetText(), c.rank) << where;
        if (c.timeShown) {
            EXPECT_FLOAT_EQ(row.time->GetTime(), 60.0f + 10 * c.page + c.row) << where;
        }
        EXPECT_EQ(board->WrecksHead()->IsVisible() != 0, c.mode == 1) << where;
        EXPECT_EQ(board->PrevButton()->IsVisible() != 0, c.page == 1) << where;
        EXPECT_EQ(board->NextButton()->IsVisible() != 0, c.page == 0) << where;
    }
}

TEST_F(Scoreboard, MessagesChangeTrackModeAndPageWithinTheirRange)
{
    FiveEntries();
    app->drivers.scoreboardLevel = 1;
    auto* board = Show<CPlaneScoreboard>();

    // The selector moves its value before its message arrives; its index picks the entry.
    board->TrackSelector()->SetIndex(1);
    Post(3345);
    EXPECT_EQ(app->drivers.scoreboardLevel, 3);
    Post(3348);
    EXPECT_EQ(app->drivers.scoreboardMode, 2);
    EXPECT_EQ(app->drivers.scoreboardLevel, 2);   // Dunes is no arena
    EXPECT_EQ(board->ListedNames(), (std::vector<std::string>{"The Pit", "Bowl"}));
    Post(3347);
    EXPECT_EQ(app->drivers.scoreboardMode, 1);

    Post(3349);
    EXPECT_EQ(app->drivers.topTenMissed, 0);
    Post(3350);
    EXPECT_EQ(app->drivers.topTenMissed, 1);
    EXPECT_STREQ(board->RowAt(0).position->GetText(), "11.");
    Post(3350);
    EXPECT_EQ(app->drivers.topTenMissed, 1);
    Post(3349);
    EXPECT_EQ(app->drivers.topTenMissed, 0);

    // In the menu Enter and continue do nothing; Esc goes back to the single-player step.
    app->queue.Post(kMsgMenuEnter);
    app->queue.Post(kMsgNavContinue);
    app->queue.Post(kMsgMenuBack);
    EXPECT_EQ(mode->Pump(), "102 3320 101 3295");
}

// Two tracks of one name are two entries: the right arrow reaches each listed track in turn and
// the left arrow comes back the same way.
TEST_F(Scoreboard, TheArrowsReachEveryTrackAlsoTwoOfOneName)
{
    AddLevel("north", "Dunes", 0);
    AddLevel("south", "Dunes", 0);
    AddLevel("hills", "Green Hills", 0);
    for (const char* key : {"north", "south", "hills"}) AddResults(key);
    app->drivers.scoreboardLevel = 0;
    auto* board = Show<CPlaneScoreboard>();
    GSelector* tracks = board->TrackSelector();
    auto click = [&](int arrow) {
        const GRect hot = tracks->HotRect(arrow);
        tracks->OnPointerClick(hot.x0, hot.y0, 0, 0);
        mode->Pump();
        return app->drivers.scoreboardLevel;
    };
    std::vector<int> visited;
    for (int i = 0; i < 3; ++i) visited.push_back(click(GSelector::kRightArrow));
    for (int i = 0; i < 3; ++i) visited.push_back(click(GSelector::kLeftArrow));
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 2, 1, 0, 0}));
}

TEST_F(Scoreboard, AfterARaceItNamesTheTrackAndLeadsToTheTryAgainQuestion)
{
    FiveEntries();
    app->drivers.scoreboardLevel = 3;
    StartRace();
    auto* board = Show<CPlaneScoreboard>();
    EXPECT_EQ(board->TrackSelector(), nullptr);
    EXPECT_EQ(board->ModeRow(), nullptr);
    ASSERT_NE(board->ResultsButton(), nullptr);
    EXPECT_EQ(board->ResultsButton()->GetMessageId(), 3419);
    EXPECT_TRUE(board->ContinueButton()->IsVisible());
    for (int id : {int{kMsgMenuBack}, int{kMsgMenuEnter}, int{kMsgNavContinue}}) {
        app->queue.Post(id);
        EXPECT_EQ(mode->Pump(), std::to_string(id) + " " + std::to_string(kTryAgain)) << id;
    }
}

// The demo data's driver file, read back by the game's database, fills both pages of Circuit
// Race and a page of Dizoz Erevi; a second run keeps the file it finds.
TEST_F(Scoreboard, TheDemoDriverFileFillsTheDemoTrackInTwoModes)
{
    const std::string folder = Path("demo");
    std::filesystem::create_directories(folder);
    std::string error;
    ASSERT_TRUE(kdata::WriteDemoDriverFile(folder, "demo", &error)) << error;

    AddLevel("demo", "Demo Valley", 0);
    app->drivers.SetFolder(folder.c_str());
    ASSERT_EQ(app->drivers.ReadFile(), 1);
    app->drivers.SetFolder(nullptr);
    ASSERT_EQ(app->drivers.LevelResultsCount(), 1);
    app->drivers.scoreboardMode = 0;
    app->drivers.topTenMissed = 1;
    auto* board = Show<CPlaneScoreboard>();
    EXPECT_EQ(board->ListedNames(), std::vector<std::string>{"Demo Valley"});
    EXPECT_STREQ(board->RowAt(0).position->GetText(), "11.");
    EXPECT_TRUE(board->RowAt(3).time->IsVisible());    // row 14
    EXPECT_FALSE(board->RowAt(4).time->IsVisible());   // row 15: empty
    EXPECT_GT(board->RowAt(3).time->GetTime(), board->RowAt(0).time->GetTime());
    Post(3347);
    EXPECT_EQ(app->drivers.topTenMissed, 1);
    Post(3349);
    EXPECT_STREQ(board->RowAt(0).wrecks->GetText(), "14");
    EXPECT_STREQ(board->RowAt(5).wrecks->GetText(), "4");
    EXPECT_STREQ(board->RowAt(6).wrecks->GetText(), "---");

    const std::string file = folder + "/dat.dat";
    { std::ofstream(file, std::ios::binary) << "kept"; }
    ASSERT_TRUE(kdata::WriteDemoDriverFile(folder, "demo", &error)) << error;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

using Results = ScoreboardResultsTest;

// A truck as the race left it.
struct Car {
    const char* name;
    int state;
    float time;
    int wrecks;
    float damage;
    int id = 0;   // the driver's: 20 and more a player
};

TEST_F(Results, RankEveryTruckAsTheModeOrdersIt)
{
    struct Case {
        const char* what;
        bool byWrecks;
        std::vector<Car> cars;
        std::vector<std::string> order;
    } cases[] = {
        {"shorter time first, unfinished after in their order", false,
         {{"A", 2, 10.0f, 0, 0}, {"B", 3, 90.0f, 0, 0}, {"C", 4, 5.0f, 0, 0}, {"D", 3, 70.0f, 0, 0}},
         {"D", "B", "A", "C"}},
        {"equal times by name, as the scoreboard orders them", false,
         {{"D", 3, 80.0f, 0, 0}, {"c", 3, 60.0f, 0, 0}, {"B", 3, 80.0f, 0, 0}, {"a", 3, 60.0f, 0, 0}},
         {"a", "c", "B", "D"}},
        {"every truck counts, the fifth to join too", false,
         {{"A", 3, 80.0f, 0, 0}, {"B", 3, 70.0f, 0, 0}, {"C", 3, 60.0f, 0, 0}, {"D", 3, 50.0f, 0, 0},
          {"E", 3, 1.0f, 0, 0}},
         {"E", "D", "C", "B", "A"}},
        {"the sixth to join with the most wrecks", true,
         {{"A", 3, 0, 1, 0}, {"B", 3, 0, 2, 0}, {"C", 2, 0, 0, 0}, {"D", 3, 0, 0, 0}, {"E", 4, 0, 3, 0},
          {"F", 3, 0, 5, 0}},
         {"F", "B", "A", "D", "C", "E"}},
        {"fewer than four", false, {{"A", 2, 0.0f, 0, 0}, {"B", 3, 99.0f, 0, 0}}, {"B", "A"}},
        {"more wrecks, then the shorter time, then the name, whatever the damage", true,
         {{"D", 3, 50.0f, 2, 0.1f}, {"B", 3, 90.0f, 3, 0.9f}, {"C", 3, 40.0f, 2, 0.5f}, {"A", 3, 50.0f, 2, 0.5f}},
         {"B", "C", "A", "D"}},
        {"finished before unfinished whatever the wrecks", true,
         {{"A", 4, 0, 9, 1.0f}, {"B", 3, 0, 1, 0.0f}, {"C", 2, 0, 5, 0.0f}}, {"B", "A", "C"}},
        // A truck whose computer left the race (state 5) comes after every other, even ahead of
        // them in join order and with the best time or the most wrecks it had.
        {"left last, whatever its time", false,
         {{"A", 5, 1.0f, 0, 0}, {"B", 2, 30.0f, 0, 0}, {"C", 3, 90.0f, 0, 0}}, {"C", "B", "A"}},
        {"left last, whatever its wrecks", true,
         {{"A", 5, 0, 9, 0.0f}, {"B", 4, 0, 1, 1.0f}, {"C", 3, 0, 1, 0.0f}}, {"C", "B", "A"}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CCar>> cars;
        std::vector<CCar*> joined;
        for (const Car& d : c.cars) {
            cars.push_back(std::make_unique<CCar>(nullptr, d.name, 0));
            cars.back()->raceState = d.state;
            cars.back()->raceTime = d.time;
            cars.back()->wrecksTaken = d.wrecks;
            cars.back()->damage.damage = d.damage;
            joined.push_back(cars.back().get());
        }
        std::vector<std::string> order;
        for (CCar* car : CPlaneResults::Rank(joined, c.byWrecks)) order.push_back(car->driverName);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

// One race of each mode that ranks by time or by wrecks, with a tie in it, recorded as the race's
// end records it: the results and the scoreboard shown right after list its trucks in one order.
// (A wreck hunt once read "1. Orla 5, 2. Tove 5" in the results and Tove ahead of Orla on the
// scoreboard, which had her a hundredth of a second quicker.)
TEST_F(Results, ATieReadsTheSameInTheResultsAndOnTheScoreboard)
{
    AddLevel("hills", "Green Hills", 0);
    AddLevel("pit", "The Pit", 1);
    struct Case {
        const char* what;
        int mode;
        const char* level;
        std::vector<Car> cars;   // in join order
        std::vector<std::string> order;
    } cases[] = {
        {"Circuit Race, two trucks a dead heat", kCircuitRace, "hills",
         {{"Tove", 3, 80.0f, 0, 0.0f, 21}, {"Orla", 3, 80.0f, 0, 0.0f, 3}, {"Bram", 3, 70.0f, 0, 0.0f, 5},
          {"Ugo", 4, 20.0f, 0, 1.0f, 7}},
         {"Bram", "Orla", "Tove"}},
        {"Dizoz Erevi, five wrecks each and two each", kDizozErevi, "hills",
         {{"Orla", 3, 61.50f, 5, 0.1f, 21}, {"Tove", 3, 61.49f, 5, 0.3f, 22}, {"Bram", 3, 61.49f, 2, 0.0f, 5},
          {"Ada", 3, 61.49f, 2, 0.2f, 4}},
         {"Tove", "Orla", "Ada", "Bram"}},
        {"Rudud Adoz Evov, three trucks a dead heat", kRududAdozEvov, "pit",
         {{"Tove", 3, 45.0f, 0, 0.0f, 21}, {"Orla", 3, 45.0f, 0, 0.0f, 3}, {"Bram", 3, 45.0f, 0, 0.0f, 5},
          {"Ugo", 3, 50.0f, 0, 0.0f, 7}},
         {"Bram", "Orla", "Tove", "Ugo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->drivers.levelResults.Clear();
        AddResults("hills");
        AddResults("pit");
        app->drivers.gameMode = c.mode;
        app->drivers.lapsOption = 1;
        app->drivers.reverse = 0;
        app->drivers.wrecksOption = 2;
        app->drivers.levelKey = c.level;
        std::vector<RaceCarResult> rows;
        for (const Car& d : c.cars) {
            const CCar* car = AddCar(d.name, d.state, d.time, d.wrecks, d.damage, d.id >= 20, d.id);
            RaceCarResult row;
            row.driverName = car->driverName;
            row.driverId = car->driverId;
            row.raceState = car->raceState;
            row.raceTime = car->raceTime;
            row.damage = car->damage.GetDamage();
            row.wrecksTaken = car->wrecksTaken;
            rows.push_back(row);
        }
        uint32_t random = 1;
        app->drivers.RecordRaceResults(rows.data(), static_cast<int>(rows.size()), 4, &random, 1000);
        StartRace();

        auto* results = Show<CPlaneResults>();
        ASSERT_TRUE(results->Standard());
        std::vector<std::string> ranked;
        for (const CPlaneResults::Row& row : results->Rows())
            if (row.time ? row.time->IsVisible() != 0 : std::string(row.score->GetText()) != "-")
                ranked.push_back(row.name->GetText());
        EXPECT_EQ(ranked, c.order) << "the results";

        auto* board = Show<CPlaneScoreboard>();
        std::vector<std::string> listed;
        for (int k = 0; k < 10; ++k)
            if (board->RowAt(k).time->IsVisible()) listed.push_back(board->RowAt(k).name->GetText());
        EXPECT_EQ(listed, c.order) << "the scoreboard";

        delete mode->currentScreen;
        mode->currentScreen = nullptr;
        app->raceCars.clear();
        app->Bodies().ClearWorld();
        race.reset();
    }
}

TEST_F(Results, ListTheFactsOfEachModeAndLeadOnByTheSettings)
{
    AddLevel("hills", "Green Hills", 0, 2);
    AddLevel("pit", "The Pit", 1, 1);
    struct Case {
        const char* what;
        int mode, laps, reverse, wrecks;
        const char* level;
        const char* variant;
        std::vector<std::string> facts;   // label=value, a time as "time"
        bool scoreboard;
        int placed = 0;   // wrecks the race put out
    } cases[] = {
        {"standard circuit race", 0, 1, 0, 2, "HILLS", "w1",
         {"Track:=Green Hills", "Weather:=Weather 1", "Game Mode:=Circuit Race", "Laps:=2 laps (Default)",
          "Direction:=Normal"},
         true},
        {"reverse does not count", 0, 1, 1, 2, "hills", "nowhere",
         {"Track:=Green Hills", "Game Mode:=Circuit Race", "Laps:=2 laps (Default)", "Direction:=Reverse"}, false},
        {"three laps do not count", 0, 2, 0, 2, "hills", "w0",
         {"Track:=Green Hills", "Weather:=Weather 0", "Game Mode:=Circuit Race", "Laps:=3 laps", "Direction:=Normal"},
         false},
        {"Dizoz Erevi of 10 wrecks", 1, 1, 0, 1, "pit", "w0",
         {"Track:=The Pit", "Game Mode:=Dizoz Erevi", "Total wrecks:=10", "Game time:=time"}, false, 10},
        {"Dizoz Erevi of 15 wrecks", 1, 1, 0, 2, "pit", "w0",
         {"Track:=The Pit", "Game Mode:=Dizoz Erevi", "Total wrecks:=15 (Default)", "Game time:=time"}, true, 15},
        // A level with fewer wrecks than the option asks for: the number the race put out.
        {"Dizoz Erevi of 15 wrecks on a level of 6", 1, 1, 0, 2, "pit", "w0",
         {"Track:=The Pit", "Game Mode:=Dizoz Erevi", "Total wrecks:=6", "Game time:=time"}, true, 6},
        {"Rudud Adoz Evov on an unknown level", 2, 0, 0, 2, "elsewhere", "w0",
         {"Track:=Green Hills", "Weather:=Weather 0", "Game Mode:=Rudud Adoz Evov", "Laps:=1 lap",
          "Direction:=Normal"},
         true},
        // The duel is one lap in the normal direction, whatever the options left from a circuit race.
        {"Rudud Adoz Evov after a reverse race of two laps", 2, 1, 1, 2, "hills", "w0",
         {"Track:=Green Hills", "Weather:=Weather 0", "Game Mode:=Rudud Adoz Evov", "Laps:=1 lap",
          "Direction:=Normal"},
         true},
        {"free run", -1, 1, 0, 2, "pit", "w0", {"Track:=The Pit", "Game Mode:=Free Run"}, false},
    };
    AddCar("First", 3, 75.5f, 4, 0.3f);
    AddCar("Second", 4, 20.0f, 6, 1.0f);
    StartRace();
    for (const Case& c : cases) {
        app->drivers.gameMode = c.mode;
        app->drivers.lapsOption = c.laps;
        app->drivers.reverse = c.reverse;
        app->drivers.wrecksOption = c.wrecks;
        app->drivers.levelKey = c.level;
        app->drivers.variantKey = c.variant;
        // Only the number of wrecks out is read.
        app->checkpoints.active[GCheckpointGroups::kWrecks].assign(static_cast<size_t>(c.placed), nullptr);
        auto* results = Show<CPlaneResults>();
        std::vector<std::string> facts;
        for (const CPlaneResults::Fact& f : results->Facts()) {
            facts.push_back(std::string(f.label->GetText()) + "=" + (f.value ? f.value->GetText() : "time"));
            if (f.time) {
                EXPECT_FLOAT_EQ(f.time->GetTime(), 75.5f) << c.what;
            }
        }
        EXPECT_EQ(facts, c.facts) << c.what;
        EXPECT_EQ(results->ScoreboardButton() != nullptr, c.scoreboard) << c.what;
        EXPECT_EQ(results->ContinueButton()->IsVisible() != 0, !c.scoreboard) << c.what;

        ASSERT_EQ(results->Rows().size(), 2u) << c.what;
        const CPlaneResults::Row& second = results->Rows()[1];
        EXPECT_STREQ(second.place->GetText(), "2.") << c.what;
        if (c.mode == 1) {
            // The wrecked truck has six wrecks but its damage reads "-"; the first finished.
            EXPECT_STREQ(results->Rows()[0].name->GetText(), "First") << c.what;
            EXPECT_STREQ(results->Rows()[0].score->GetText(), "4") << c.what;
            EXPECT_STREQ(second.score->GetText(), "-") << c.what;
        } else {
            EXPECT_STREQ(second.name->GetText(), "Second") << c.what;
            EXPECT_FALSE(second.time->IsVisible()) << c.what;   // wrecked: no time
            EXPECT_TRUE(results->Rows()[0].time->IsVisible()) << c.what;
        }

        // Esc, any key, the results' own continue and the panel's all lead the same way.
        const std::string next = c.scoreboard ? "3299" : "3421";
        for (int id : {int{kMsgMenuBack}, 105, 106, 3293, int{kMsgNavContinue}}) {
            app->queue.Post(id);
            EXPECT_EQ(mode->Pump(), std::to_string(id) + " " + next) << c.what << ", message " << id;
        }
    }
}

// The player's truck and the trucks that joined the world after it are ranked together, every
// one of them: the fifth to join won. Eight trucks (a full network race) still list above the
// panel's buttons, each row below the last.
TEST_F(Results, RankEveryTruckOfTheRaceWithThePlayers)
{
    AddLevel("hills", "Green Hills", 0);
    app->drivers.gameMode = kCircuitRace;
    app->drivers.levelKey = "hills";
    AddCar("Player 1", 3, 80.0f);
    AddCar("Rusty", 3, 70.0f, 0, 0.0f, false);
    AddCar("Dusty", 2, 0.0f, 0, 0.0f, false);
    AddCar("Misty", 3, 90.0f, 0, 0.0f, false);
    AddCar("Fifth", 3, 10.0f, 0, 0.0f, false);
    StartRace();
    auto* results = Show<CPlaneResults>();
    std::vector<std::string> rows;
    for (const CPlaneResults::Row& row : results->Rows())
        rows.push_back(std::string(row.place->GetText()) + " " + row.name->GetText());
    EXPECT_EQ(rows, (std::vector<std::string>{"1. Fifth", "2. Rusty", "3. Player 1", "4. Misty", "5. Dusty"}));

    for (const char* name : {"Sixth", "Seventh", "Eighth"}) AddCar(name, 3, 95.0f, 0, 0.0f, false);
    results = Show<CPlaneResults>();
    ASSERT_EQ(results->Rows().size(), 8u);
    int above = results->Rows()[0].place->Rect().y0;
    EXPECT_GT(above, 159 + 16) << "under the column heads";
    for (size_t i = 1; i < results->Rows().size(); ++i) {
        const GRect& r = results->Rows()[i].name->Rect();
        EXPECT_GE(r.y0, above + 16) << i;
        above = r.y0;
    }
    EXPECT_LE(above + 16, results->ContinueButton()->Rect().y0);
}

TEST_F(Results, WithoutCarsShowNoRowsAndNoGameTime)
{
    AddLevel("pit", "The Pit", 1);
    app->drivers.gameMode = 1;
    app->drivers.levelKey = "pit";
    StartRace();
    auto* results = Show<CPlaneResults>();
    EXPECT_TRUE(results->Rows().empty());
    for (const CPlaneResults::Fact& f : results->Facts()) EXPECT_STRNE(f.label->GetText(), "Game time:");
    EXPECT_EQ(results->Facts().size(), 3u);
}

} // namespace
