// kdemo: makes the demo data set the game starts on, in the folder given on the command line.
// Settings the player already changed there are kept: every value is read with its demo default,
// so only missing ones are written. "--starts N" gives the track N start positions, the grid's
// middle first, instead of all of them (the two-program test puts its two trucks abreast). It
// says where the fonts' DejaVu files were found, and that texts will be boxes where they were not.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KDemoDataSet.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KFontBuilder.h"

int main(int argc, char** argv)
{
    const char* usage = "usage: kdemo FOLDER [--starts N]\n";
    if (argc != 2 && argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    const char* folder = argv[1];
    if (argc == 4) {
        char* end = nullptr;
        const long starts = std::strtol(argv[3], &end, 10);
        if (std::strcmp(argv[2], "--starts") != 0 || end == argv[3] || *end != '\0' || starts < 1 ||
            starts > kdata::kDemoStartPositions) {
            std::fprintf(stderr, "kdemo: --starts takes a number from 1 to %d\n%s", kdata::kDemoStartPositions, usage);
            return 2;
        }
        kdata::SetDemoStartPositions(static_cast<int>(starts));
    }

    GClass engine;
    GConfig& config = engine.config;
    if (!config.OpenDirectory(folder, 0)) config.SetStorage(3, folder);

    // Fonts are rendered from DejaVu files where they are found; a data set of box texts is made
    // all the same, but never without saying so.
    bool fontsFound = false;
    const std::string fonts = kdata::FreeFontNotice(kdata::FreeFontFolders(), &fontsFound);
    if (!fontsFound) std::fprintf(stderr, "kdemo: %s\n", fonts.c_str());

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
    std::printf("kdemo: demo data in %s\nkdemo: %s\n", folder, fonts.c_str());
    return 0;
}
