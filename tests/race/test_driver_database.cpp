#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "core/GMathUtil.h"
#include "kdata/KDemoDrivers.h"
#include "kdata/KRaceData.h"
#include "race/CCarList.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"
#include "support/EngineTest.h"
#include "support/TestSupport.h"
#include "sys/SysFile.h"

namespace {

const std::vector<std::string> kNames = {"Ada",  "Bo",   "Cy",   "Di",   "Ed",   "Fay", "Gil",
                                         "Hal",  "Ivy",  "Jo",   "Kit",  "Lu",  "Max", "Ned",
                                         "Oda",  "Pia",  "Rex",  "Sue",  "Tim",  "Una", "__1__"};

// Two levels and two trucks in the catalogues, a fresh data folder and the warning log.
class DriverDatabaseTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        GConfig& config = gc->config;
        for (const char* key : {"dunes", "canyon"}) {
            kdata::LevelDesc level;
            level.key = key;
            level.variants.push_back({"day", "Day", "day", 0, {}, {}});
            kdata::WriteLevel(config, level);
        }
        for (const char* key : {"pickup", "hauler"}) {
            kdata::TruckDesc truck;
            truck.key = key;
            kdata::WriteTruck(config, truck);
        }
        levels.Build(config, nullptr);
        cars.Build(config, nullptr);
        dir = testsupport::FreshDir("data");
        ClearWarnings();
    }

    // A file with settings, ranked tables for both levels, two drivers.
    kdata::DriverFileDesc Described()
    {
        kdata::DriverFileDesc f;
        const int32_t header[11] = {1, 0, 1, 2, 1, 0, 2, 1, 0, 0, 2};
        std::copy(header, header + 11, f.header);
        f.levelKey = "canyon";
        f.variantKey = "day";
        f.results = {kdata::RankedResults("canyon", kNames), kdata::RankedResults("dunes", kNames)};
        f.results[1].tables[0][3] = {"Zed", 44, 1700000000, 63.0f, 0};
        f.computerNames = kNames;
        f.drivers = {{"Zed", 44, 2, 1, 0, 3, "pickup"}, {"Amy", 31, 0, 0, 1, 0, "hauler"}};
        return f;
    }
    std::string Path() { return (dir / "dat.dat").string(); }
    void Open(CDriverDatabase& db) { db.SetFolder(dir.string().c_str()); }
    const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

    CLevelList levels;
    CCarList cars;
    uint32_t shared = 9431459u;
    std::filesystem::path dir;
};

TEST_F(DriverDatabaseTest, AWrittenFileReadsBackEqualAndIsWrittenAgainByteForByte)
{
    const std::string bytes = kdata::DriverFileBytes(Described());
    testsupport::WriteFile(Path(), bytes);
    CDriverDatabase db(&levels, &cars, &shared);
    Open(db);
    ASSERT_EQ(db.ReadFile(), 1);
    EXPECT_EQ(db.scoreboardLevel, 1);
    EXPECT_EQ(db.topTenMissed, 1);
    EXPECT_EQ(db.gameMode, 2);
    EXPECT_EQ(db.playType, 1);
    EXPECT_EQ(db.lapsOption, 2);
    EXPECT_EQ(db.reverse, 1);
    EXPECT_EQ(db.quality, 2);
    EXPECT_EQ(db.levelKey, "canyon");
    EXPECT_EQ(db.variantKey, "day");
    ASSERT_EQ(db.LevelResultsCount(), 2);
    const CLevelResults& dunes = *db.GetLevelResults(1);
    EXPECT_EQ(dunes.levelKey, "dunes");
    EXPECT_EQ(dunes.catalogueIndex, 1);
    EXPECT_EQ(dunes.tables[0][3].name, "Zed");
    EXPECT_EQ(dunes.tables[0][3].date, 1700000000);
    EXPECT_FLOAT_EQ(dunes.tables[2][19].time, 79.0f);
    EXPECT_EQ(dunes.tables[1][20].driverId, 19);
    EXPECT_EQ(db.computerDrivers[20].name, "__1__");
    ASSERT_EQ(db.DriverCount(), 2);
    const CDriverRecord& zed = *db.GetDriver(0);
    EXPECT_EQ(zed.name, "Zed");
    EXPECT_EQ(zed.id, 44);
    EXPECT_EQ(zed.camera, 2);
    EXPECT_EQ(zed.gears, 1);
    EXPECT_EQ(zed.controllerKind, 3);
    EXPECT_EQ(zed.carIndex, 1);   // "pickup" sorts after "hauler"
    EXPECT_EQ(db.GetDriver(1)->carIndex, 0);

    EXPECT_EQ(db.Serialize(), bytes);
    ASSERT_EQ(db.WriteFile(), 1);
    EXPECT_EQ(testsupport::ReadFile(Path()), bytes);
    EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp"));
}

// A kill loses nothing the database took in: a new driver and recorded results are in the file at
// once. Each write goes through a temporary file: stopped at any file operation, or on a full disk
// (with a warning), the file holds the whole old or the whole new database.
TEST_F(DriverDatabaseTest, ChangesAreSavedAtOnceAndAnInterruptedSaveLeavesOldOrNew)
{
    const std::string described = kdata::DriverFileBytes(Described());
    testsupport::WriteFile(Path(), described);
    CDriverDatabase db(&levels, &cars, &shared);
    Open(db);
    ASSERT_EQ(db.ReadFile(), 1);
    db.AddDriver("Nova");
    const auto reread = [&] {
        auto again = std::make_unique<CDriverDatabase>(&levels, &cars, &shared);
        Open(*again);
        again->ReadFile();
        return again;
    };
    EXPECT_EQ(reread()->DriverCount(), 3);
    db.levelKey = "dunes";
    db.gameMode = kCircuitRace;
    db.lapsOption = 1;
    db.reverse = 0;
    uint32_t seed = 3;
    RaceCarResult car{"Nova", db.GetDriver(2)->id, kRaceFinished, 3, 0, 42.5f, 0.0f, 0};
    db.RecordRaceResults(&car, 1, 10, &seed, 77);
    EXPECT_FLOAT_EQ(reread()->GetLevelResults(1)->tables[0][0].time, 42.5f);

    const std::string old = testsupport::ReadFile(Path());
    db.RenameDriver(db.GetDriver(2)->id, "Nia");
    const std::string renamed = db.Serialize();
    ASSERT_NE(renamed, old);
    int at = 0;
    for (;; ++at) {
        testsupport::WriteFile(Path(), old);
        sys::SetFileFault(sys::kFileStop, at);
        db.WriteFile();
        const bool stopped = sys::FileOperationCount() > at;
        sys::SetFileFault(sys::kFileFaultNone, 0);
        const std::string now = testsupport::ReadFile(Path());
        EXPECT_TRUE(now == old || now == renamed) << "stopped at " << at;
        if (!stopped) {
            EXPECT_EQ(now, renamed);
            break;
        }
    }
    EXPECT_GE(at, 5);   // open, write, flush, close, rename
    testsupport::WriteFile(Path(), old);
    ClearWarnings();
    sys::SetFileFault(sys::kFileFullDisk, 0);
    EXPECT_EQ(db.WriteFile(), 0);
    sys::SetFileFault(sys::kFileFaultNone, 0);
    EXPECT_EQ(testsupport::ReadFile(Path()), old);
    EXPECT_NE(Warnings().find("the old file is kept"), std::string::npos) << Warnings();
}

// The smallest driver record (a short name, no truck) at the very end of the file still counts as
// a record the bytes can hold: the count check once assumed one int more than a record has.
TEST_F(DriverDatabaseTest, ASmallLastDriverRecordReadsBack)
{
    kdata::DriverFileDesc f = Described();
    f.drivers = {{"Zed", 44, 2, 1, 0, 3, "pickup"}, {"A", 31, 0, 0, 1, 0, ""}};
    const std::string bytes = kdata::DriverFileBytes(f);
    CDriverDatabase db(&levels, &cars, &shared);
    ASSERT_TRUE(db.Parse(Data(bytes), bytes.size()));
    ASSERT_EQ(db.DriverCount(), 2);
    EXPECT_EQ(db.GetDriver(1)->name, "A");
    EXPECT_EQ(db.GetDriver(1)->id, 31);
}

TEST_F(DriverDatabaseTest, CatalogueChangesAreTakenIn)
{
    kdata::DriverFileDesc f = Described();
    f.results[0].levelKey = "gone";             // a level no longer in the catalogue
    f.drivers[0].carKey = "scrapped";          // a truck no longer in the catalogue
    f.header[0] = 7;                            // scoreboard beyond the results
    const std::string bytes = kdata::DriverFileBytes(f);
    CDriverDatabase db(&levels, &cars, &shared);
    ASSERT_TRUE(db.Parse(Data(bytes), bytes.size()));
    ASSERT_EQ(db.LevelResultsCount(), 2);
    EXPECT_EQ(db.GetLevelResults(0)->levelKey, "dunes");
    const CLevelResults& fresh = *db.GetLevelResults(1);   // canyon, with default tables
    EXPECT_EQ(fresh.levelKey, "canyon");
    EXPECT_EQ(fresh.catalogueIndex, 0);
    EXPECT_EQ(fresh.tables[2][5].name, "Fay");
    EXPECT_FLOAT_EQ(fresh.tables[2][5].time, -1.0f);
    EXPECT_EQ(fresh.tables[2][20].driverId, 19);
    EXPECT_EQ(db.scoreboardLevel, 1);
    EXPECT_EQ(db.GetDriver(0)->carKey, "hauler");
    EXPECT_EQ(db.GetDriver(0)->carIndex, 0);
}

TEST_F(DriverDatabaseTest, DamagedBytesGiveTheBuiltInStateWithoutReadingOutside)
{
    kdata::DriverFileDesc f = Described();
    const std::string good = kdata::DriverFileBytes(f);
    auto expectBuiltIn = [&](CDriverDatabase& db, const std::string& what) {
        EXPECT_EQ(db.computerDrivers[0].name, "Ailo") << what;
        EXPECT_EQ(db.computerDrivers[20].name, "__1__") << what;
        ASSERT_EQ(db.LevelResultsCount(), 2) << what;
        EXPECT_FLOAT_EQ(db.GetLevelResults(0)->tables[0][0].time, -1.0f) << what;
    };
    // Cut at every offset: each copy is exactly as long as the cut, so ASan sees any read past it.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> copy(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        CDriverDatabase db(&levels, &cars, &shared);
        ASSERT_FALSE(db.Parse(copy.data(), copy.size())) << cut;
        if (cut % 97 == 0 || cut + 1 == good.size()) expectBuiltIn(db, "cut " + std::to_string(cut));
    }

    const size_t headerEnd = 4 + 44;
    const size_t firstText = headerEnd;             // the level key's length
    const size_t resultsCount = headerEnd + 2 + 7 + 2 + 4;
    // Both driver records take 51 bytes: magic, a 3-letter name, seven words, a 6-letter key, one word.
    const size_t record = 4 + (2 + 4) + 7 * 4 + (2 + 7) + 4;
    const size_t driversCount = good.size() - 2 * record - 4;
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic", 0, {0x94}},
        {"text of length 0", firstText, {0, 0}},
        {"text of length 201", firstText, {201, 0}},
        {"results beyond the file", resultsCount, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative results", resultsCount, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"drivers beyond the file", driversCount, {0x00, 0x00, 0x01, 0x00}},
        {"wrong driver magic", driversCount + 4, {0x77}},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        for (size_t i = 0; i < c.bytes.size(); ++i) bad[c.offset + i] = static_cast<char>(c.bytes[i]);
        std::vector<uint8_t> copy(bad.begin(), bad.end());
        CDriverDatabase db(&levels, &cars, &shared);
        EXPECT_FALSE(db.Parse(copy.data(), copy.size())) << c.what;
        expectBuiltIn(db, c.what);
        EXPECT_EQ(db.DriverCount(), 0) << c.what;
    }

    // Drivers read before the damage stay: the second record's magic is wrong.
    std::string second = good;
    second[good.size() - record] = 0;
    std::vector<uint8_t> copy(second.begin(), second.end());
    CDriverDatabase db(&levels, &cars, &shared);
    EXPECT_FALSE(db.Parse(copy.data(), copy.size()));
    ASSERT_EQ(db.DriverCount(), 1);
    EXPECT_EQ(db.GetDriver(0)->name, "Zed");
}

TEST_F(DriverDatabaseTest, ADamagedFileIsKeptAsideBeforeTheNextSave)
{
    std::string bytes = kdata::DriverFileBytes(Described());
    bytes.resize(bytes.size() - 3);
    testsupport::WriteFile(Path(), bytes);
    {
        CDriverDatabase db(&levels, &cars, &shared);
        Open(db);
        EXPECT_EQ(db.ReadFile(), 0);
        EXPECT_EQ(db.Save(gc->config), 0);   // no player slots yet: only the file
    }
    EXPECT_EQ(testsupport::ReadFile(Path() + ".bad"), bytes);
    EXPECT_NE(Warnings().find("dat.dat.bad"), std::string::npos) << Warnings();
    CDriverDatabase again(&levels, &cars, &shared);
    Open(again);
    EXPECT_EQ(again.ReadFile(), 1);
    EXPECT_EQ(again.DriverCount(), 1);   // the driver read before the damage was saved
}

TEST_F(DriverDatabaseTest, TheFirstStartMakesAPlayerAndLongNamesAreCut)
{
    {
        CDriverDatabase db(&levels, &cars, &shared);
        Open(db);
        EXPECT_EQ(db.Load(gc->config), 1);
        ASSERT_EQ(db.DriverCount(), 1);
        EXPECT_EQ(db.GetPlayerCount(), 1);
        EXPECT_EQ(db.GetPlayerDriver(0)->name, "Player 1");
        EXPECT_GE(db.GetPlayerDriver(0)->id, 20);
        EXPECT_EQ(db.GetPlayerDriver(0)->carKey, "hauler");
        EXPECT_EQ(db.LevelResultsCount(), 2);
        EXPECT_EQ(db.GetDriver(-1), nullptr);
        EXPECT_EQ(db.GetDriver(1), nullptr);

        const int index = db.AddDriver(std::string(250, 'n').c_str());
        EXPECT_EQ(db.GetDriver(index)->name.size(), 199u);
        EXPECT_NE(db.GetDriver(index)->id, db.GetDriver(0)->id);
        db.SetPlayerCount(2);
        EXPECT_EQ(db.Save(gc->config), 2);
    }   // the destructor writes again
    char name[64];
    gc->config.GetString("game", "Player 1", name, sizeof name, "");
    EXPECT_STREQ(name, "Player 1");
    CDriverDatabase db(&levels, &cars, &shared);
    Open(db);
    EXPECT_EQ(db.ReadFile(), 1);
    ASSERT_EQ(db.DriverCount(), 2);
    EXPECT_EQ(db.GetDriver(1)->name, std::string(199, 'n'));
}

TEST_F(DriverDatabaseTest, PlayerSlotsKeepTheDriversTheConfigurationNames)
{
    testsupport::WriteFile(Path(), kdata::DriverFileBytes(Described()));
    gc->config.SetString("game", "Player 1", "AMY");
    CDriverDatabase db(&levels, &cars, &shared);
    Open(db);
    db.Load(gc->config);
    EXPECT_EQ(db.GetPlayerDriver(0)->name, "Amy");
    db.SetPlayerCount(2);
    EXPECT_EQ(db.GetPlayerDriver(1)->name, "Zed");
    db.SetPlayerCount(3);
    EXPECT_EQ(db.DriverCount(), 3);
    EXPECT_EQ(db.GetPlayerDriver(2)->name, "Player 1");   // a new driver with the first free name
}

TEST_F(DriverDatabaseTest, UnknownLevelsAndFreeRunHaveNoRank)
{
    CDriverDatabase db(&levels, &cars, &shared);
    std::string bytes = kdata::DriverFileBytes(Described());
    ASSERT_TRUE(db.Parse(Data(bytes), bytes.size()));
    db.gameMode = kCircuitRace;
    db.levelKey = "DUNES";
    EXPECT_NE(db.FindLevelResults(), nullptr);
    EXPECT_EQ(db.GetDriverRank(44), 3);
    EXPECT_EQ(db.GetDriverRank(31), 20);
    db.gameMode = kFreeRun;
    EXPECT_EQ(db.GetDriverRank(44), 20);
    db.gameMode = kCircuitRace;
    db.levelKey = "nowhere";
    EXPECT_EQ(db.FindLevelResults(), nullptr);
    EXPECT_EQ(db.GetDriverRank(44), 20);
    uint32_t seed = 5;
    RaceCarResult car{"Zed", 44, kRaceFinished, 2, 0, 50.0f, 0.0f, 0};
    db.RecordRaceResults(&car, 1, 10, &seed, 1);   // nothing to enter it into
    EXPECT_EQ(db.scoreboardLevel, 0);
    EXPECT_EQ(db.topTenMissed, 0);
}

class RaceResultsTest : public DriverDatabaseTest {
protected:
    void SetUp() override
    {
        DriverDatabaseTest::SetUp();
        const std::string bytes = kdata::DriverFileBytes(Described());
        ASSERT_TRUE(db.Parse(Data(bytes), bytes.size()));
        db.levelKey = "dunes";
        db.gameMode = kCircuitRace;
        db.lapsOption = 1;
        db.reverse = 0;
        db.wrecksOption = 2;
    }
    ResultEntry* Table(int mode) { return db.FindLevelResults()->tables[mode]; }
    CDriverDatabase db{&levels, &cars, &shared};
    uint32_t seed = 77;
};

TEST_F(RaceResultsTest, AFasterTimeMovesItsRowUpAmongTheRowsAboveOnly)
{
    ResultEntry* t = Table(0);
    t[5] = {"Amy", 31, 0, 65.0f, 0};
    t[8].time = 1.0f;   // out of order below row 5: must stay where it is
    RaceCarResult slower{"Amy", 31, kRaceFinished, 3, 0, 70.0f, 0.0f, 0};
    db.RecordRaceResults(&slower, 1, 10, &seed, 500);
    EXPECT_EQ(t[5].driverId, 31);
    EXPECT_FLOAT_EQ(t[5].time, 65.0f);
    EXPECT_EQ(t[5].date, 0);
    EXPECT_EQ(db.topTenMissed, 0);

    RaceCarResult faster{"Amy", 31, kRaceFinished, 3, 0, 61.5f, 0.0f, 0};
    db.RecordRaceResults(&faster, 1, 10, &seed, 600);
    EXPECT_EQ(t[2].driverId, 31);
    EXPECT_FLOAT_EQ(t[2].time, 61.5f);
    EXPECT_EQ(t[2].date, 600);
    EXPECT_FLOAT_EQ(t[5].time, 64.0f);
    EXPECT_FLOAT_EQ(t[8].time, 1.0f);
    EXPECT_EQ(db.scoreboardLevel, 1);
    EXPECT_EQ(db.scoreboardMode, 0);
}

TEST_F(RaceResultsTest, ANewDriverWorseThanEveryRowStaysUnranked)
{
    RaceCarResult car{"Nova", 90, kRaceFinished, 3, 0, 500.0f, 0.0f, 0};
    db.RecordRaceResults(&car, 1, 10, &seed, 1);
    EXPECT_EQ(Table(0)[20].driverId, 90);
    EXPECT_EQ(db.GetDriverRank(90), 20);
    EXPECT_EQ(db.topTenMissed, 1);

    RaceCarResult quick{"Nova", 90, kRaceFinished, 3, 0, 59.0f, 0.0f, 0};
    db.RecordRaceResults(&quick, 1, 10, &seed, 1);
    EXPECT_EQ(db.GetDriverRank(90), 0);
    EXPECT_EQ(db.topTenMissed, 0);

    // Settings other than the standard ones enter nothing.
    db.reverse = 1;
    RaceCarResult other{"Olga", 91, kRaceFinished, 3, 0, 1.0f, 0.0f, 0};
    db.RecordRaceResults(&other, 1, 10, &seed, 1);
    EXPECT_EQ(db.GetDriverRank(91), 20);
    EXPECT_NE(Table(0)[20].driverId, 91);
}

TEST_F(RaceResultsTest, CarsStillRacingAreWreckedOrGetAnEstimate)
{
    int wrecked = 0, finished = 0;
    for (uint32_t s = 1; s <= 300; ++s) {
        RaceCarResult cars[2] = {{"Zed", 44, kRaceFinished, 3, 0, 100.0f, 0.0f, 0},
                                 {"Amy", 31, kRaceRacing, 2, 0, 80.0f, 0.0f, 0}};   // halfway: lap 2 of 2
        uint32_t stream = s * 2654435761u;   // seeds far apart: the first draws of near seeds are alike
        db.RecordRaceResults(cars, 2, 10, &stream, 1);
        if (cars[1].raceState == kRaceWrecked) {
            ++wrecked;
            continue;
        }
        ASSERT_EQ(cars[1].raceState, kRaceFinished);
        ++finished;
        EXPECT_GE(cars[1].raceTime, 120.0f - 1e-3f);
        EXPECT_LE(cars[1].raceTime, 200.0f + 1e-3f);
    }
    EXPECT_GT(wrecked, 0);
    EXPECT_GT(finished, 200);

    // Nobody finished: the time runs on from the car's own.
    RaceCarResult alone{"Amy", 31, kRaceRacing, 1, 0, 30.0f, 0.0f, 0};
    for (uint32_t s = 1; alone.raceState == kRaceRacing || alone.raceState == kRaceWrecked; ++s) {
        alone = {"Amy", 31, kRaceRacing, 1, 0, 30.0f, 0.0f, 0};
        db.RecordRaceResults(&alone, 1, 10, &s, 1);
    }
    EXPECT_GE(alone.raceTime, 30.0f * 1.7f / 0.2f - 1e-2f);
    EXPECT_LE(alone.raceTime, 30.0f * 2.0f / 0.2f + 1e-2f);
}

TEST_F(RaceResultsTest, WrecksRankByScoreAndHumansGoFirstOnEqualTerms)
{
    db.gameMode = kDizozErevi;
    ResultEntry* t = Table(1);
    RaceCarResult cars[3] = {{"Amy", 31, kRaceFinished, 1, 0, 50.0f, 0.0f, 4},
                             {"Zed", 44, kRaceFinished, 1, 0, 50.0f, 1.0f, 9},   // wrecked truck: not entered
                             {"Cpu", 3, kRaceFinished, 1, 0, 50.0f, 0.0f, 0}};  // no wreck taken: not entered
    db.RecordRaceResults(cars, 3, 10, &seed, 9);
    EXPECT_EQ(t[0].driverId, 31);
    EXPECT_EQ(t[0].score, 4);
    EXPECT_EQ(db.GetDriverRank(44), 20);

    t[1] = {"Bo", 1, 0, 50.0f, 4};   // a computer driver with the same score and time
    db.SortResults();
    EXPECT_EQ(t[0].driverId, 31);
    EXPECT_EQ(t[1].driverId, 1);
    EXPECT_LT(CompareResultByScore(t[0], t[1]), 0);
    EXPECT_GT(CompareResultByScore(t[1], t[0]), 0);
    // Equal times fall back to names without case; a missing time goes last.
    EXPECT_LT(CompareResultByTime({"abe", 1, 0, 5.0f, 0}, {"Bea", 2, 0, 5.0f, 0}), 0);
    EXPECT_GT(CompareResultByTime({"abe", 1, 0, -1.0f, 0}, {"Bea", 2, 0, 5.0f, 0}), 0);
    EXPECT_LT(CompareResultByTime({"abe", 1, 0, 9.0f, 0}, {"Bea", 2, 0, -1.0f, 0}), 0);
}

// A stored time that is no number, or missing times of differing values, once made the time
// comparison no order at all: the table came out of every sort differently and each save moved rows.
TEST_F(DriverDatabaseTest, TimesThatAreNoNumbersReadAsNoTimeAndTheOrderIsTotal)
{
    const float times[] = {std::nanf(""), -1.0f, -2.0f, -0.0f, 0.0f, 5.0f, 61.0f, INFINITY};
    for (float a : times)
        for (float b : times) {
            const ResultEntry ra{"abe", 1, 0, a, 0}, rb{"abe", 1, 0, b, 0};
            EXPECT_EQ(CompareResultByTime(ra, rb), -CompareResultByTime(rb, ra)) << a << " " << b;
            for (float c : times) {
                const ResultEntry rc{"abe", 1, 0, c, 0};
                if (CompareResultByTime(ra, rb) <= 0 && CompareResultByTime(rb, rc) <= 0) {
                    EXPECT_LE(CompareResultByTime(ra, rc), 0) << a << " " << b << " " << c;
                }
            }
        }

    kdata::DriverFileDesc f = Described();
    kdata::ResultRowDesc* rows[] = {&f.results[1].tables[0][2], &f.results[1].tables[0][5], &f.results[1].tables[0][9]};
    rows[0]->time = std::nanf("");
    rows[1]->time = -2.0f;
    rows[2]->time = -1.0f;
    const std::string bytes = kdata::DriverFileBytes(f);
    CDriverDatabase db(&levels, &cars, &shared);
    ASSERT_TRUE(db.Parse(Data(bytes), bytes.size()));
    const ResultEntry* t = db.GetLevelResults(1)->tables[0];
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(std::isnan(t[i].time)) << i;
    for (int i = 0; i + 1 < 20; ++i) EXPECT_LE(CompareResultByTime(t[i], t[i + 1]), 0) << i;
    EXPECT_GE(t[16].time, 0.0f);   // the three rows without a time went last
    EXPECT_LT(t[17].time, 0.0f);
    // Saving and reading again changes nothing.
    const std::string saved = db.Serialize();
    CDriverDatabase again(&levels, &cars, &shared);
    ASSERT_TRUE(again.Parse(Data(saved), saved.size()));
    EXPECT_EQ(again.Serialize(), saved);
}

TEST_F(RaceResultsTest, OpponentsRepeatFromTheSameSeedAndAvoidThePlayersTruck)
{
    db.levelKey = "canyon";   // every computer driver ranked in row = number
    db.SetPlayerCount(1);     // "Zed" drives the pickup
    ASSERT_EQ(db.GetPlayerDriver(0)->carKey, "pickup");
    uint32_t a = 1234, b = 1234;
    db.PickOpponents(&a);
    const std::vector<int> first(db.opponentDrivers, db.opponentDrivers + 3);
    const std::vector<int> firstCars(db.opponentCars, db.opponentCars + 3);
    const std::vector<float> firstSkills(db.opponentSkills, db.opponentSkills + 4);
    db.PickOpponents(&b);
    EXPECT_EQ(std::vector<int>(db.opponentDrivers, db.opponentDrivers + 3), first);
    EXPECT_EQ(std::vector<int>(db.opponentCars, db.opponentCars + 3), firstCars);
    EXPECT_EQ(std::vector<float>(db.opponentSkills, db.opponentSkills + 4), firstSkills);
    EXPECT_EQ(db.opponentCount, 3);
    // Ranked drivers in their table's order; with times 60 + r every computer driver is ranked.
    EXPECT_LT(first[0], first[1]);
    EXPECT_LT(first[1], first[2]);
    // Two trucks, one taken by the player: the first opponent gets the other.
    EXPECT_EQ(cars.Get(firstCars[0])->key, "hauler");
    for (float s : firstSkills) EXPECT_TRUE(s >= 0.0f && s <= 1.0f);

    db.gameMode = kFreeRun;
    db.PickOpponents(&a);
    EXPECT_EQ(db.opponentCount, 0);
}

TEST_F(RaceResultsTest, RenamingADriverRenamesEveryRow)
{
    db.GetLevelResults(0)->tables[2][7] = {"Zed", 44, 0, 70.0f, 0};
    db.RenameDriver(44, "Zedd");
    EXPECT_EQ(db.GetLevelResults(0)->tables[2][7].name, "Zedd");
    EXPECT_EQ(db.GetLevelResults(1)->tables[0][3].name, "Zedd");
    EXPECT_EQ(db.GetLevelResults(1)->tables[0][4].name, "Ed");
}

// The players of other computers stand on this computer's tables under ids no local or computer
// driver holds, one per driver of a race (two of one name are two), kept through the file: a local
// driver of the same name, its rename and its deletion never reach their rows, and the next race
// of that name finds its row again.
TEST_F(RaceResultsTest, DriversOfOtherComputersHaveRowsOfTheirOwn)
{
    db.AddDriver("Player 1");
    const int32_t local = db.GetDriver(db.DriverCount() - 1)->id;
    const std::vector<int32_t> ids = db.NetworkDriverIds({"Player 1", "Bo", "zed", "PLAYER 1"});
    ASSERT_EQ(ids.size(), 4u);
    for (int32_t id : ids) {
        EXPECT_GE(id, kFirstNetworkDriverId);
        EXPECT_NE(id, local);
    }
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size()) << "two drivers of a race share an id";

    // A race of both: the stranger "Player 1" ahead of the local one, and "Bo" (a computer
    // driver's name) behind.
    RaceCarResult race[3] = {{"Player 1", local, kRaceFinished, 2, 0, 58.0f, 0.0f, 0},
                             {"Player 1", ids[0], kRaceFinished, 2, 0, 57.0f, 0.0f, 0},
                             {"Bo", ids[1], kRaceFinished, 2, 0, 59.5f, 0.0f, 0}};
    const std::vector<ResultEntry> before(Table(0), Table(0) + 20);
    db.RecordRaceResults(race, 3, 10, &seed, 700);
    auto rowOf = [&](int32_t id) {
        const ResultEntry* t = Table(0);
        int found = -1, count = 0;
        for (int r = 0; r < 20; ++r)
            if (t[r].driverId == id) {
                found = r;
                ++count;
            }
        EXPECT_LE(count, 1) << "driver " << id;
        return found;
    };
    EXPECT_EQ(rowOf(ids[0]), 0);
    EXPECT_EQ(rowOf(local), 1);
    EXPECT_EQ(rowOf(ids[1]), 2);
    EXPECT_EQ(Table(0)[2].name, "Bo");
    // Every computer driver's row still there is as it was, three rows further down.
    for (int r = 0; r < 17; ++r)
        if (before[r].driverId < kComputerDriverCount) {
            const int now = rowOf(before[r].driverId);
            ASSERT_EQ(now, r + 3) << before[r].name;
            EXPECT_EQ(Table(0)[now].name, before[r].name);
            EXPECT_EQ(Table(0)[now].time, before[r].time);
        }

    db.RenameDriver(local, "Pilot");
    ASSERT_TRUE(db.DeleteDriver(db.DriverCount() - 1));
    EXPECT_EQ(Table(0)[0].name, "Player 1");
    EXPECT_EQ(Table(0)[1].name, "Pilot");

    // Through the file, whole; the same names find the same rows, a new one an id of its own.
    const std::string bytes = db.Serialize();
    CDriverDatabase again(&levels, &cars, &shared);
    ASSERT_TRUE(again.Parse(Data(bytes), bytes.size()));
    EXPECT_EQ(again.Serialize(), bytes);
    const ResultEntry& first = again.GetLevelResults(1)->tables[0][0];
    EXPECT_EQ(first.name, "Player 1");
    EXPECT_EQ(first.driverId, ids[0]);
    EXPECT_FLOAT_EQ(first.time, 57.0f);
    const std::vector<int32_t> later = again.NetworkDriverIds({"bo", "Nova", "player 1"});
    EXPECT_EQ(later[0], ids[1]);
    EXPECT_EQ(later[2], ids[0]);
    EXPECT_GE(later[1], kFirstNetworkDriverId);
    for (int32_t id : {ids[0], ids[1]}) EXPECT_NE(later[1], id);
    // Two of that name again: one finds the row, the other takes an id of its own.
    const std::vector<int32_t> twice = again.NetworkDriverIds({"Player 1", "player 1"});
    EXPECT_EQ(twice[0], ids[0]);
    EXPECT_NE(twice[1], ids[0]);
    EXPECT_GE(twice[1], kFirstNetworkDriverId);
}

// The demo data's tables and any standard wreck hunt after them: a driver stands on a table once.
TEST_F(DriverDatabaseTest, EveryDriverStandsOnATableOnceInTheDemoDataAndAfterEveryWreckHunt)
{
    std::string error;
    ASSERT_TRUE(kdata::WriteDemoDriverFile(dir.string(), "dunes", &error)) << error;
    CDriverDatabase db(&levels, &cars, &shared);
    Open(db);
    ASSERT_EQ(db.ReadFile(), 1);
    db.AddDriver("Hunter");
    const int32_t hunter = db.GetDriver(0)->id;
    db.SetFolder(nullptr);   // the races below are recorded in memory only
    db.levelKey = "dunes";
    db.gameMode = kDizozErevi;
    db.wrecksOption = 2;
    auto once = [&](const char* when) {
        for (int mode = 0; mode < kResultTables; ++mode) {
            const ResultEntry* t = db.FindLevelResults()->tables[mode];
            for (int a = 0; a < 20; ++a)
                for (int b = a + 1; b < 20; ++b)
                    ASSERT_NE(t[a].driverId, t[b].driverId)
                        << when << ", table " << mode << ": " << t[a].name << " at " << a + 1 << " and " << b + 1;
        }
    };
    ASSERT_NO_FATAL_FAILURE(once("demo data"));
    EXPECT_EQ(db.FindLevelResults()->tables[kDizozErevi][0].score, 14);
    uint32_t draw = 99;
    for (int race = 0; race < 50; ++race) {
        // The hunter and three computer drivers, any of them finished or wrecked, any wrecks.
        RaceCarResult cars[4];
        cars[0] = {"Hunter", hunter, kRaceFinished, 1, 0, 0.0f, 0.0f, 0};
        for (int k = 1; k < 4; ++k) {
            int id = 0;
            bool taken = true;
            while (taken) {
                id = NextRandom(&draw) % 20;
                taken = false;
                for (int j = 1; j < k; ++j) taken = taken || cars[j].driverId == id;
            }
            cars[k] = {db.computerDrivers[id].name, id, kRaceFinished, 1, 0, 0.0f, 0.0f, 0};
        }
        for (RaceCarResult& car : cars) {
            car.raceState = NextRandom(&draw) % 5 ? kRaceFinished : kRaceWrecked;
            car.wrecksTaken = NextRandom(&draw) % 16;
            car.raceTime = 100.0f + static_cast<float>(NextRandom(&draw) % 200);
        }
        db.RecordRaceResults(cars, 4, 10, &draw, 1000 + race);
        ASSERT_NO_FATAL_FAILURE(once(("hunt " + std::to_string(race)).c_str()));
    }
}

} // namespace
