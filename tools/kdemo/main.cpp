// kdemo: makes the demo data set the game starts on, in the folder given on the command line.
// Settings the player already changed there are kept: every value is read with its demo default,
// so only missing ones are written.
#include <cstdio>
#include <string>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KDemoDataSet.h"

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
