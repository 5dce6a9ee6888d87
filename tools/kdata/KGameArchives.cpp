#include "kdata/KGameArchives.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>
#include <system_error>

#include "core/GDataFiles.h"
#include "kdata/KMenuPictures.h"
#include "kdata/KRacePictures.h"
#include "kdata/KSetArchiveWriter.h"
#include "kdata/KTrackPreviews.h"

namespace kdata {

namespace {

// Which set holds which picture. The screens load sets, then draw pixmaps by id, so every
// pixmap a screen draws must lie in a set that screen (or the mode under it) loaded:
//  - "data\kz_splash.bmb": sets 2101 .. 2109, set s holding the one picture s - 1. The menu
//    loads sets 2101 .. 2101 + n for an intro of n pictures (pixmaps 2100 .. 2100 + n: the key
//    page and the pictures); the exit screen loads 2108 .. 2107 + n for its pixmaps 2107 ..
//    2106 + n.
//  - "data\kz_hud.bmb": sets 1101 .. 1111 and font 1100. The race loads 1101 .. 1104, the
//    head-up display (KRacePictures.h): 1101 the health bar 1111 and its frame 1112, 1102 the
//    radar's background 1113, 1103 the gauge panel 1114, the warning light 1115, the needle 1116
//    and the radar's markers 1117 (an animation of two frames), 1104 the dials 1118 and 1119.
//    1105 + v holds background 1120 + v of the menu's random variant v; 1108, the widget set that
//    the menu and the race both load, holds 1123 .. 1134 (title, panel, watermarks 1125 .. 1130,
//    the message box 1131, the arrows 1132 and 1133 and the pointer 1134), so that screens opened
//    during a race find them too; 1109 + v holds the loading screen's background 1135 + v, which
//    the race loads for its random variant; 1112 + n holds the track preview 1138 + n, which
//    the track screen loads for the weather it shows.
//  - "data\r_menu.bmb": set 50000, the menu's own set, which the menu always loads; none of the
//    pictures above is drawn only by the menu, so it holds none of them.
//  - "data\r_fonts.bmb": fonts 120 and 121 and the glyph sets of every font: 6000 and 6001 of
//    fonts 120 and 121, 6002 of font 1100 (kz_hud.bmb) and 6003 of font 5000 (r_level.bmb). A
//    font's id must lie in its archive's font range, its glyphs may lie in any archive.
//  - "data\r_level.bmb": set 70001, the race's own, with one small picture, and font 5000.
struct ArchivePlan {
    const char* name;
    uint32_t firstSet;
    std::vector<std::vector<int>> sets;   // pixmap ids per set, ascending and without gaps
};

KPixmapDesc Picture(int id)
{
    KPixmapDesc menu = MenuPicture(id);
    if (menu.width > 0) return menu;
    KPixmapDesc preview = TrackPreview(id);
    return preview.width > 0 ? preview : RacePicture(id);
}

KSet PictureSet(const std::vector<int>& ids)
{
    KSet set;
    set.firstPixmapId = ids.empty() ? 0 : static_cast<uint32_t>(ids.front());
    for (int id : ids) set.AddPixmap(Picture(id));
    return set;
}

// Set 1103 of the head-up display: its plain pictures, then the radar's markers as animation
// 1117, whose frames have no ids of their own.
KSet GaugeSet()
{
    KSet set = PictureSet({1114, 1115, 1116});
    std::vector<uint16_t> frames;
    for (const KPixmapDesc& frame : RadarMarkerFrames()) frames.push_back(static_cast<uint16_t>(set.AddPixmap(frame)));
    set.frameOnlyEntries = frames.size();
    set.AddAnimation(frames);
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

    // Every glyph set goes into the fonts' archive, so it is described first and built last.
    KSetArchiveWriter fonts;
    fonts.metasetBase = MetasetIdOf("data\\r_fonts.bmb") - 1;
    fonts.setBase = 5999;
    fonts.fontBase = 119;
    KMetaset fontMetaset;
    fontMetaset.depth = 32;
    fonts.metasets.push_back(fontMetaset);
    AddFont(fonts, MenuFont(120), 60000);
    AddFont(fonts, MenuFont(121), 61000);

    auto describe = [](const ArchivePlan& plan) {
        KSetArchiveWriter writer;
        writer.metasetBase = MetasetIdOf(plan.name) - 1;
        writer.setBase = plan.firstSet - 1;
        KMetaset metaset;
        metaset.depth = 32;
        for (const std::vector<int>& ids : plan.sets) metaset.sets.push_back(PictureSet(ids));
        writer.metasets.push_back(metaset);
        return writer;
    };
    ArchivePlan splash{"data\\kz_splash.bmb", 2101, {}};
    for (int id = 2100; id <= 2108; ++id) splash.sets.push_back({id});
    built.emplace_back(splash.name, describe(splash).Build());

    ArchivePlan hudPlan{"data\\kz_hud.bmb", 1101,
                        {{1111, 1112}, {1113}, {}, {1118, 1119}, {1120}, {1121}, {1122}, Range(1123, 1134), {1135}, {1136}, {1137}}};
    for (int n = 0; n < kTrackPreviewCount; ++n) hudPlan.sets.push_back({kFirstTrackPreview + n});
    KSetArchiveWriter hud = describe(hudPlan);
    hud.metasets[0].sets[2] = GaugeSet();
    hud.fontBase = 1099;
    AddFont(hud, fonts, RaceFont(1100), 62000);
    built.emplace_back(hudPlan.name, hud.Build());

    const ArchivePlan menuPlan{"data\\r_menu.bmb", 50000, {{}}};
    built.emplace_back(menuPlan.name, describe(menuPlan).Build());

    KSetArchiveWriter level;
    level.metasetBase = MetasetIdOf("data\\r_level.bmb") - 1;
    level.setBase = 70000;
    level.fontBase = 4999;
    KMetaset levelMetaset;
    levelMetaset.depth = 32;
    KSet levelSet;
    levelSet.firstPixmapId = 700010;
    levelSet.AddPixmap(OpaquePicture(16, 16, [](int x, int y) {
        return static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8;
    }));
    levelMetaset.sets.push_back(levelSet);
    level.metasets.push_back(levelMetaset);
    AddFont(level, fonts, RaceFont(5000), 63000);
    built.emplace_back("data\\r_level.bmb", level.Build());
    built.emplace_back("data\\r_fonts.bmb", fonts.Build());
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
