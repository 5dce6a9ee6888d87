// The whole demo data set the game starts on, written into one folder by kdemo and by the
// whole-program tests.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>

#include "core/GConfig.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoDataSet.h"
#include "kdata/KDemoDrivers.h"
#include "kdata/KDemoLight.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KGameArchives.h"
#include "kdata/KGameSounds.h"
#include "kdata/KMenuPictures.h"
#include "kdata/KMenuTexts.h"
#include "kdata/KRaceData.h"
#include "kdata/KTextureSet.h"
#include "kdata/KWeatherPictures.h"

namespace {

// The demo track with two weathers, the two demo trucks, the sounds of its grounds, where the
// race is heard from and how the follow cameras frame the valley, written only where the folder
// has no description of them yet, so a tuned demo keeps its values.
void WriteDemoDescriptions(GConfig& config)
{
    if (!config.Open("level")->subsections.Find("demo")) {
        kdata::WriteLevel(config, kdata::DemoTrackLevel());
    }
    if (!config.Open("level")->subsections.Find(kdata::kDemoArenaName)) kdata::WriteLevel(config, kdata::DemoArenaDesc());
    if (!config.Open("car")->subsections.Find("demo")) {
        kdata::WriteTruck(config, kdata::DemoTruckDesc());
    }
    if (!config.Open("car")->subsections.Find(kdata::kDemoSecondTruckName)) {
        kdata::WriteTruck(config, kdata::DemoSecondTruckDesc());
    }
    for (const kdata::GroundMaterialDesc& m : kdata::DemoGroundMaterials())
        if (!config.Open("material")->subsections.Find(m.name.c_str())) kdata::WriteGroundMaterial(config, m);
    for (const auto& [key, value] : kdata::DemoSoundParams()) config.GetFloat("game", key.c_str(), value);
    for (const auto& [subsection, rows] : kdata::DemoCameraRows())
        for (const auto& [key, value] : rows) config.GetFloat2("cam", subsection.c_str(), key.c_str(), value);
}

// A demo level's baked light and shadows, computed by the game's own calculation.
bool BakeDemoLight(const std::string& worldFolder, const char* level, std::string* error)
{
    kdata::KBakeResult baked;
    if (!kdata::BakeLevelLight(worldFolder, level, &baked, error)) return false;
    std::printf("kdemo: %s: %d lights over %d lit meshes baked in %.2f s\n", level, baked.lights, baked.litMeshes,
                baked.seconds);
    return true;
}

} // namespace

namespace kdata {

bool WriteDemoDataSet(GConfig& config, const char* folder, std::string* error)
{
    char text[GConfigBase::kValueSize];
    config.GetString("Path", "Raport", text, sizeof text, "raport.txt");
    config.GetString("Path", "Warning", text, sizeof text, "warning.txt");
    config.GetInt("Path", "highPriority", 0);
    config.GetInt("Path", "LoaderAutoClose", 0);
    // The game looks for its archives below Path/dir, or beside the program when that is empty;
    // the demo's lie here.
    config.GetString("Path", "dir", text, sizeof text, "");
    if (!text[0]) {
        std::error_code ec;
        const std::string here = std::filesystem::absolute(folder, ec).string() + "/";
        config.SetString("Path", "dir", here.c_str());
    }

    // The valley, the quarry arena and two trucks, so the catalogues are not empty, every game
    // mode has a level and the truck arrows act.
    WriteDemoDescriptions(config);

    kdata::WriteDemoMenuTexts(config);
    // The buttons' colours that fit the demo's pictures, where the folder has none yet.
    for (const kdata::DemoMenuColor& c : kdata::kDemoMenuColors) config.GetColor("menu", c.key, GColor24{}.Set(c.r, c.g, c.b));

    // A window rather than the whole screen on a developer's desktop.
    config.GetInt("display", "inWindow", 1);

    // The picture archives the game loads before every menu, and the sound archives.
    // The pictures, fonts and sounds of the menus: see KGameArchives.cpp for which set holds
    // which picture. Sound set 1 holds the menu click and set 1000 the menu music.
    // The textures, and the Textures search list pointing at them.
    const std::string textFolder = std::filesystem::absolute(std::filesystem::path(folder) / "text").string();
    config.GetString("Path", "Textures", text, sizeof text, "");
    if (!text[0]) config.SetString("Path", "Textures", (textFolder + "/").c_str());
    // The object library, the level and its motion file, with the Objects and World search lists
    // pointing at them.
    const std::string worldFolder = std::filesystem::absolute(std::filesystem::path(folder) / "obj").string();
    for (const char* list : {"Objects", "World"}) {
        config.GetString("Path", list, text, sizeof text, "");
        if (!text[0]) config.SetString("Path", list, (worldFolder + "/").c_str());
    }
    if (!kdata::WriteGameArchives(folder, error) || !kdata::WriteGameSounds(folder, error) ||
        !kdata::WriteDemoTextures(textFolder, error) || !kdata::WriteWeatherTextures(textFolder, error) ||
        !kdata::WriteDemoShadows(textFolder, error) || !kdata::WriteDemoWorld(worldFolder, error) ||
        !kdata::WriteDemoArena(worldFolder, error))
        return false;
    // Results on the demo track, so the scoreboard has rows to show.
    if (!kdata::WriteDemoDriverFile(folder, "demo", error)) return false;
    return BakeDemoLight(worldFolder, kdata::kDemoLevelName, error) && BakeDemoLight(worldFolder, kdata::kDemoArenaName, error);
}

} // namespace kdata
