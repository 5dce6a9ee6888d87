#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/GConfig.h"
#include "core/GPtrArray.h"

class CLevelList;
class CCarList;

// What outlives a race: the menu settings of the next race, the human drivers with their
// preferences, the 21 computer drivers, the best results per level and race mode, and which
// drivers sit in the local player slots. Kept in the binary file "dat.dat" of the data folder,
// loaded at start-up, written before every race and at exit.

constexpr int kComputerDriverCount = 21;
constexpr int kResultRows = 21;        // 20 ranked rows and the spare row a new result enters by
constexpr int kResultTables = 3;       // Circuit Race, Dizoz Erevi, Rudud Adoz Evov
constexpr float kLongestRaceTime = 5999.99f;   // s: 99'59"99, the most a race clock or table shows
// A race time some race could have: from the start (0) to the longest race; a finish's is past
// the start (a table's time below zero, or none, is no finish).
constexpr bool ARaceTime(float seconds, bool finish)
{
    return (finish ? seconds > 0.0f : seconds >= 0.0f) && seconds <= kLongestRaceTime;
}
constexpr int kMaxPlayerSlots = 4;
constexpr int kMaxNameLength = 199;    // characters a text of the file may hold
constexpr uint32_t kDriverFileMagic = 0x21112493u;
constexpr uint32_t kDriverRecordMagic = 0x0F132576u;
// Drivers of other computers, met in network races, stand on this computer's tables under ids
// from here on: a computer driver's id is 0..20, and a local driver's is drawn below it, so a
// rename or a deletion of a local driver never reaches their rows.
constexpr int32_t kFirstNetworkDriverId = 0x8000;

enum GameMode : int { kFreeRun = -1, kCircuitRace = 0, kDizozErevi = 1, kRududAdozEvov = 2 };
enum PlayType : int { kSinglePlayer = 0, kSplitScreen = 1, kNetworkPlay = 2 };
// A results row's race state is its truck's (CCar::RaceState, whose "left" it keeps as it is);
// these name the states the database itself decides.
enum RaceStateCode : int { kRaceRacing = 2, kRaceFinished = 3, kRaceWrecked = 4 };

struct ResultEntry {
    std::string name;
    int32_t driverId = 0;   // 0..20 computer drivers, 20 and more human drivers
    int32_t date = 0;       // seconds since 1970, 0 for none
    float time = -1.0f;     // seconds; negative: no time
    int32_t score = 0;      // wrecks taken in Dizoz Erevi
};

struct CLevelResults {
    std::string levelKey;
    int32_t reserved = 0;
    int32_t catalogueIndex = 0;
    ResultEntry tables[kResultTables][kResultRows];
};

struct ComputerDriver {
    std::string name;
    int32_t id = 0;
    int32_t reserved[2] = {};
};

struct CDriverRecord {
    std::string name;
    int32_t reserved[3] = {};
    int32_t id = 0;               // 20 or more, unique among the drivers
    int32_t camera = 0;           // preferred player camera 0..3
    int32_t gears = 0;            // 0 automatic, 1 manual
    int32_t steering4x4 = 0;      // 0 automatic, 1 manual back-wheel steering
    int32_t controllerKind = 0;   // binding set 0..4
    std::string carKey;
    int32_t carIndex = 0;         // catalogue index of the truck (found from the key)
};

// What the race hands over of each car when it ends, in the world's car order. The race state
// becomes "finished" or "wrecked" for computers' cars still racing; a human player's car still
// racing (the race was ended for it, by the server's player finishing the game) did not finish:
// it stays racing, with no time recorded.
struct RaceCarResult {
    std::string driverName;
    int32_t driverId = 0;
    int32_t raceState = kRaceRacing;
    int32_t lap = 1;
    int32_t nextCheckpoint = 0;
    float raceTime = 0.0f;
    float damage = 0.0f;
    int32_t wrecksTaken = 0;
    bool human = false;   // a human player's car (this computer's or another's): IsHumanTruck
};

// Three-way comparisons of result rows (negative: the first goes first).
int CompareResultByTime(const ResultEntry& a, const ResultEntry& b);
int CompareResultByScore(const ResultEntry& a, const ResultEntry& b);

class CDriverDatabase {
public:
    // The catalogues give the levels that have result tables and the trucks drivers choose;
    // sharedRandom is the program's shared random state that new driver ids are drawn from.
    CDriverDatabase(const CLevelList* levels = nullptr, const CCarList* cars = nullptr,
                    uint32_t* sharedRandom = nullptr);
    ~CDriverDatabase();
    CDriverDatabase(const CDriverDatabase&) = delete;
    CDriverDatabase& operator=(const CDriverDatabase&) = delete;

    // The level catalogue the database was made with (null in a bare database).
    const CLevelList* Levels() const { return m_levels; }
    // The truck catalogue likewise.
    const CCarList* Cars() const { return m_cars; }
    // The program's shared random state (null in a bare database).
    uint32_t* SharedRandom() const { return m_sharedRandom; }

    // ---- the file ----
    // The data folder; nothing is read or written until it is set. An empty text is the
    // working folder.
    void SetFolder(const char* folder);
    std::string FilePath() const;
    // The file, then the player slots from "game"/"Player %d"; one slot active. 1, or 0 without
    // a folder.
    int Load(GConfigBase& config);
    int Load();
    // The file and the names of the active slots' drivers; the number of slots written.
    int Save(GConfigBase& config);
    // Writes through a temporary file, so a crash never leaves half a file; 1 when written. Also
    // called by every change that must outlive a kill: a new driver, recorded results, a rename.
    int WriteFile();
    // Reads the file; a damaged one is kept aside as "dat.dat.bad" and reported, and the
    // built-in computer drivers and default tables take its place. 1 when the file read whole.
    int ReadFile();
    // The file's bytes, and reading them (steps after the reading: default tables for new
    // levels, sorting). Parse returns false on damaged bytes, leaving the built-in state.
    std::string Serialize() const;
    bool Parse(const uint8_t* bytes, std::size_t size);

    // ---- drivers and player slots ----
    CDriverRecord* GetDriver(int index);
    int DriverCount() const { return drivers.Count(); }
    CDriverRecord* FindDriverByName(const char* name);
    // A new driver with a fresh id and the first truck; its index.
    int AddDriver(const char* name);
    // Deletes the record at the index and writes the file. Every active slot keeps its own driver
    // (later indices move down); a slot whose driver went takes the record now at its index, or
    // the last one, and never a driver another active slot holds. 0 for an index that names none.
    int DeleteDriver(int index);
    void SetPlayerCount(int n);
    int GetPlayerCount() const { return playerCount; }
    CDriverRecord* GetPlayerDriver(int slot);
    ComputerDriver* FindComputerDriver(int id);
    void ResetComputerDrivers();

    // ---- results ----
    CLevelResults* FindLevelResults();
    int LevelResultsCount() const { return levelResults.Count(); }
    CLevelResults* GetLevelResults(int index);
    // Row 0..19 of the driver in the chosen level's table of the game mode, 20 when not ranked.
    int GetDriverRank(int id);
    // Opponents, their trucks and skills for the coming race, drawn from the race's stream.
    void PickOpponents(uint32_t* raceRandom);
    // Picks them for the set-up unless they were already picked for the same game mode, level,
    // players and players' trucks since the set-up began: stepping back to the track screen and on
    // again keeps the drivers the ready-to-go screen listed. Whether it picked.
    bool PickOpponentsForSetUp(uint32_t* raceRandom);
    // A new set-up, or the race the set-up became: the next set-up picks afresh.
    void ForgetOpponents() { m_opponentsPickedFor.clear(); }
    // Enters the ended race. checkpoints: of the race's checkpoint group 0; now: the date.
    void RecordRaceResults(RaceCarResult* cars, int count, int checkpoints, uint32_t* raceRandom, int32_t now);
    void RenameDriver(int id, const char* name);
    // The ids that the drivers of other computers in one race, named as given, stand under on the
    // tables: the id of a row of that name already there, else one that no row and no local driver
    // holds. Each driver of the race takes an id of its own, two of one name (compared without
    // regard to case) too; a name finds its row again in later races.
    // Not const, as FindLevelResults: the lists of the tables give no const access.
    std::vector<int32_t> NetworkDriverIds(const std::vector<std::string>& names);
    void SortResults();
    // Laps of a Circuit Race by the laps option.
    int Laps() const;
    // Whether a race of the current settings enters the result tables (the standard settings).
    bool CountsForScoreboard() const;

    // ---- settings of the next race (saved) ----
    int32_t scoreboardLevel = 0;
    int32_t scoreboardMode = 0;
    int32_t topTenMissed = 0;
    int32_t gameMode = kCircuitRace;
    int32_t playType = kSinglePlayer;
    int32_t splitArrangement = 1;
    int32_t lapsOption = 1;
    int32_t reverse = 0;
    int32_t wrecksOption = 2;
    int32_t hostFlag = 1;
    int32_t quality = 1;
    int32_t setUpInProgress = 0;
    std::string levelKey;
    std::string variantKey;

    // ---- race scratch (not saved) ----
    int32_t lastId = 0;
    int32_t sharedWreckFlags[100] = {};
    int32_t wrecksTakenByAll = 0;
    int32_t playerDrivers[kMaxPlayerSlots] = {0, 1, 2, 3};
    int32_t playerCount = 0;
    int32_t currentPlayerSlot = 0;
    int32_t opponentDrivers[4] = {};
    int32_t opponentCars[4] = {};
    int32_t opponentCount = 0;
    float opponentSkills[4] = {};

    GPtrArray<CDriverRecord> drivers{10, true};
    GPtrArray<CLevelResults> levelResults{10, true};
    ComputerDriver computerDrivers[kComputerDriverCount];

private:
    void FindCar(CDriverRecord& driver) const;
    void AddMissingLevels();
    int RowOf(const CLevelResults& results, int table, int id) const;
    void ResetAfterFailure();
    int HeldByLowerSlot(int index, int slot) const;
    // What a pick of the opponents depends on besides the stream: the game mode, the level, the
    // players and their trucks.
    std::string OpponentsDependOn();

    const CLevelList* m_levels;
    const CCarList* m_cars;
    uint32_t* m_sharedRandom;
    uint32_t m_ownRandom = 9431459u;
    bool m_hasFolder = false;
    std::string m_folder;
    int m_mappedSlots = 0;   // slots whose drivers the configuration named at loading
    std::string m_opponentsPickedFor;   // empty: none picked in this set-up
};
