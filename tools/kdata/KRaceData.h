#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GConfigBase;

// Writers of the race's descriptions in the configuration (trucks, levels, ground materials) and
// of the driver database file, from descriptions in code.
namespace kdata {

using ParamValues = std::vector<std::pair<std::string, float>>;   // KEY and value

struct TruckVariantDesc {
    std::string key, name;
    int varId = 0;
};

// Section "car"/<key>: texts, kinds, parameter values and the variants under "var". Empty
// descriptions are left out, so the game's defaults apply.
struct TruckDesc {
    std::string key, name, desc, file;
    int snd = 0, sndType = 0, wheelsType = 0;
    ParamValues params;
    std::vector<TruckVariantDesc> variants;
};

struct LevelVariantDesc {
    std::string key, name, file;
    int pixId = 0;
    ParamValues params;                 // variant scope
    ParamValues qualityParams[3];       // "low", "normal", "high"
};

// Section "level"/<key>: texts, arena flag, checkpoint order, level-scope values and variants.
struct LevelDesc {
    std::string key, name, desc, checkDesc;
    int crashDash = 0;
    ParamValues params;                 // level scope
    std::vector<LevelVariantDesc> variants;
};

// Section "material"/<name>: wheel/terrain values and the smoke, stone and spark values.
struct GroundMaterialDesc {
    std::string name;
    ParamValues wheel;
    ParamValues particles[3];
};

void WriteTruck(GConfigBase& config, const TruckDesc& truck);
void WriteLevel(GConfigBase& config, const LevelDesc& level);
void WriteGroundMaterial(GConfigBase& config, const GroundMaterialDesc& material);

struct ResultRowDesc {
    std::string name;
    int32_t driverId = 0, date = 0;
    float time = -1.0f;
    int32_t score = 0;
};

struct LevelResultsDesc {
    std::string levelKey;
    ResultRowDesc tables[3][21];
};

struct DriverDesc {
    std::string name;
    int32_t id = 20, camera = 0, gears = 0, steering4x4 = 0, controllerKind = 0;
    std::string carKey;
};

// The driver database file: settings, result tables, computer drivers and drivers.
struct DriverFileDesc {
    int32_t header[11] = {0, 0, 0, 0, 0, 1, 1, 0, 2, 1, 1};   // scoreboard level .. quality, in file order
    std::string levelKey, variantKey;
    std::vector<LevelResultsDesc> results;
    std::vector<std::string> computerNames;   // 21; missing ones are "cpu<n>"
    std::vector<DriverDesc> drivers;
};

// Tables ranked by time for every mode with the computer drivers, as a new level gets them
// but with times: row r of each table has driver r and time 60 + r seconds.
LevelResultsDesc RankedResults(const std::string& levelKey, const std::vector<std::string>& computerNames);
std::string DriverFileBytes(const DriverFileDesc& file);
bool WriteDriverFile(const std::string& path, const DriverFileDesc& file, std::string* error = nullptr);

} // namespace kdata
