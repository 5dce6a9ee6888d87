// Language files: the input is the clear image of a ".lng" file; it is scrambled as the game
// writes it, loaded, and every message text asked for.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "gfx2d/GApp.h"
#include "core/GClass.h"
#include "core/GLanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GClass engine;
    static GApp* app = [] {
        auto* a = new GApp;
        const std::string folder = fuzzsupport::ProcessFile("language/");
        std::filesystem::create_directories(folder);
        std::snprintf(a->dataFiles.languageFolder, sizeof a->dataFiles.languageFolder, "%s", folder.c_str());
        return a;
    }();
    std::string image(reinterpret_cast<const char*>(data), size);
    GLanguage::Scramble(reinterpret_cast<unsigned char*>(image.data()), image.size());
    const std::string path = std::string(app->dataFiles.languageFolder) + "Fuzzish.lng";
    if (!fuzzsupport::WriteFile(path, reinterpret_cast<const uint8_t*>(image.data()), image.size())) return 0;
    GLanguage language;
    language.LoadLanguages(app, "Fuzzish");
    // Every text is read to its end, where a missing terminator would show.
    volatile size_t total = 0;
    for (int i = 0; i < kLanguageRowCount; ++i) total = total + std::strlen(language.GetString(kLanguageTable[i].number));
    for (int n : {-1, 0, 13, 1000000}) total = total + std::strlen(language.GetString(n));
    return 0;
}
