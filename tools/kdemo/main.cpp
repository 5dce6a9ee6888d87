// kdemo: makes the demo data set the game starts on, in the folder given on the command line.
// Settings the player already changed there are kept: every value is read with its demo default,
// so only missing ones are written.
#include <cstdio>
#include <string>

#include "core/GClass.h"
#include "core/GConfig.h"
<<<<<<< HEAD
#include "kdata/KDemoDataSet.h"
=======
#include "kdata/KDemoLight.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KGameArchives.h"
#include "kdata/KGameSounds.h"
#include "kdata/KMenuTexts.h"
#include "kdata/KRaceData.h"
#include "kdata/KTextureSet.h"
#include "kdata/KWeatherPictures.h"

namespace {

// The demo track with two weathers, the demo truck and the sounds of its grounds, written only
// where the folder has no description of them yet, so a tuned demo keeps its values.
void WriteDemoDescriptions(GConfig& config)
{
    if (!config.Open("level")->subsections.Find("demo")) {
        kdata::WriteLevel(config, kdata::DemoTrackLevel());
    }
    if (!config.Open("car")->subsections.Find("demo")) {
        kdata::WriteTruck(config, kdata::DemoTruckDesc());
    }
    for (const kdata::GroundMaterialDesc& m : kdata::DemoGroundMaterials())
        if (!config.Open("material")->subsections.Find(m.name.c_str())) kdata::WriteGroundMaterial(config, m);
}

// The demo level's baked light and shadows, computed by the game's own calculation.
bool BakeDemoLight(const std::string& worldFolder, std::string* error)
{
    kdata::KBakeResult baked;
    if (!kdata::BakeLevelLight(worldFolder, kdata::kDemoLevelName, &baked, error)) return false;
    std::printf("kdemo: %d lights over %d lit meshes baked in %.2f s\n", baked.lights, baked.litMeshes, baked.seconds);
    return true;
}

} // namespace
>>>>>>> s6e

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kdemo FOLDER\n");
        return 2;
    }
    const char* folder = argv[1];

    GClass engine;
    GConfig& config = engine.config;
    if (!config.OpenDirectory(folder, 0)) config.SetStorage(3, folder);

    std::string error;
    if (!kdata::WriteDemoDataSet(config, folder, &error)) {
        std::fprintf(stderr, "kdemo: %s\n", error.c_str());
        config.Close();
        return 1;
    }
    int saved = config.Save();
    config.Close();
    if (!saved) {
        std::fprintf(stderr, "kdemo: cannot write the configuration into %s\n", folder);
        return 1;
    }
    std::printf("kdemo: demo data in %s\n", folder);
    return 0;
}
