#include "kdata/KGameArchives.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>
#include <system_error>

#include "core/GDataFiles.h"
#include "kdata/KMenuPictures.h"
#include "kdata/KSetArchiveWriter.h"

namespace kdata {

namespace {

// Which set holds which picture. The screens load sets, then draw pixmaps by id, so every
// pixmap a screen draws must lie in a set that screen (or the mode under it) loaded:
//  - "data\kz_splash.bmb": sets 2101 .. 2109, set s holding the one picture s - 1. The menu
//    loads sets 2101 .. 2101 + n for an intro of n pictures (pixmaps 2100 .. 2100 + n: the key
//    page and the pictures); the exit screen loads 2108 .. 2107 + n for its pixmaps 2107 ..
//    2106 + n.
//  - "data\kz_hud.bmb": sets 1105 .. 1108. 1105 + v holds background 1120 + v of the random
//    variant v; 1108, the widget set that the menu and the race both load, holds 1123 .. 1134
//    (title, panel, watermarks 1125 .. 1130, the message box 1131, the arrows 1132 and 1133 and
//    the pointer 1134), so that screens opened during a race find them too.
//  - "data\r_menu.bmb": set 50000, the menu's own set, which the menu always loads; none of the
//    pictures above is drawn only by the menu, so it holds none of them.
//  - "data\r_fonts.bmb": fonts 120 and 121 with their glyph sets 6000 and 6001.
//  - "data\r_level.bmb": set 70001, the race's own, with one small picture.
struct ArchivePlan {
    const char* name;
    uint32_t firstSet;
    std::vector<std::vector<int>> sets;   // pixmap ids per set, ascending and without gaps
};

KSet PictureSet(const std::vector<int>& ids)
{
    KSet set;
    set.firstPixmapId = ids.empty() ? 0 : static_cast<uint32_t>(ids.front());
    for (int id : ids) set.AddPixmap(MenuPicture(id));
    return set;
}

bool WriteArchive(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes, std::string* error)
{
    std::string file = name;
    std::replace(file.begin(), file.end(), '\\', '/');
    const std::string path = (std::filesystem::path(folder) / file).string();
    if (WriteBytes(path, bytes)) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

uint32_t MetasetIdOf(const char* name)
{
    for (const GArchiveName& a : kPixmapArchiveNames)
        if (std::string(a.name) == name) return static_cast<uint32_t>(a.id32);
    return 0;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

// The archives' bytes, built once per process: drawing the full-screen pictures is the slow part,
// and test programs write the same archives for many tests.
const std::vector<std::pair<const char*, std::vector<uint8_t>>>& BuiltArchives()
{
    static std::mutex lock;
    static std::vector<std::pair<const char*, std::vector<uint8_t>>> built;
    std::lock_guard<std::mutex> hold(lock);
    if (!built.empty()) return built;

    std::vector<ArchivePlan> plans;
    ArchivePlan splash{"data\\kz_splash.bmb", 2101, {}};
    for (int id = 2100; id <= 2108; ++id) splash.sets.push_back({id});
    plans.push_back(splash);
    plans.push_back({"data\\kz_hud.bmb", 1105, {{1120}, {1121}, {1122}, Range(1123, 1134)}});
    plans.push_back({"data\\r_menu.bmb", 50000, {{}}});
    for (const ArchivePlan& plan : plans) {
        KSetArchiveWriter writer;
        writer.metasetBase = MetasetIdOf(plan.name) - 1;
        writer.setBase = plan.firstSet - 1;
        KMetaset metaset;
        metaset.depth = 32;
        for (const std::vector<int>& ids : plan.sets) metaset.sets.push_back(PictureSet(ids));
        writer.metasets.push_back(metaset);
        built.emplace_back(plan.name, writer.Build());
    }

    KSetArchiveWriter fonts;
    fonts.metasetBase = MetasetIdOf("data\\r_fonts.bmb") - 1;
    fonts.setBase = 5999;
    fonts.fontBase = 119;
    KMetaset fontMetaset;
    fontMetaset.depth = 32;
    fonts.metasets.push_back(fontMetaset);
    AddFont(fonts, MenuFont(120), 60000);
    AddFont(fonts, MenuFont(121), 61000);
    built.emplace_back("data\\r_fonts.bmb", fonts.Build());

    KSetArchiveWriter level;
    level.metasetBase = MetasetIdOf("data\\r_level.bmb") - 1;
    level.setBase = 70000;
    KMetaset levelMetaset;
    levelMetaset.depth = 32;
    KSet levelSet;
    levelSet.firstPixmapId = 700010;
    levelSet.AddPixmap(OpaquePicture(16, 16, [](int x, int y) {
        return static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8;
    }));
    levelMetaset.sets.push_back(levelSet);
    level.metasets.push_back(levelMetaset);
    built.emplace_back("data\\r_level.bmb", level.Build());
    return built;
}

} // namespace

bool WriteGameArchives(const std::string& folder, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder) / "data", ec);
    for (const auto& [name, bytes] : BuiltArchives())
        if (!WriteArchive(folder, name, bytes, error)) return false;
    return true;
}

} // namespace kdata
