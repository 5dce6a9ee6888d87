// kdemo: makes the demo data set the game starts on, in the folder given on the command line.
// Settings the player already changed there are kept: every value is read with its demo default,
// so only missing ones are written.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KGameArchives.h"
#include "kdata/KGameSounds.h"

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

    // One track and one truck, so the catalogues are not empty.
    config.GetString2("level", "demo", "name", text, sizeof text, "Demo Valley");
    config.GetString2("car", "demo", "name", text, sizeof text, "Demo Truck");

    // A window rather than the whole screen on a developer's desktop.
    config.GetInt("display", "inWindow", 1);

    // The picture archives the game loads before every menu, and the sound archives.
    std::string error;
    if (!kdata::WriteGameArchives(folder, &error) || !kdata::WriteGameSounds(folder, &error)) {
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
