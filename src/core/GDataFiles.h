#pragma once
#include <cstddef>

#include "core/GStringList.h"

class GAppBase;

// One archive the game loads: its full path and, for a pixmap-set archive, the set id to load for
// each colour depth (all 0 for a sound archive).
class GDataFile {
public:
    // The path is Path/<pathKey> directly followed by `relativeName`, or, when that value is
    // empty, the program's folder, a backslash and `relativeName`; in the system's form
    // (sys::NativePath).
    GDataFile(GAppBase* app, const char* pathKey, const char* relativeName, int id15, int id16, int id32);

    bool HasSets() const { return id15 || id16 || id32; }
    // The id for 15 bits, the 24/32-bit id for 24 or 32, the 16-bit id for anything else.
    int SetIdForDepth(int bitsPerPixel) const;

    char path[260] = {};
    int id15 = 0;
    int id16 = 0;
    int id32 = 0;
    int reserved = 0;
    GAppBase* app = nullptr;
};

// The pixmap-set archives of the game, below its folder, with their set ids for 15, 16 and
// 24/32-bit colour.
struct GArchiveName {
    const char* name;
    int id15, id16, id32;
};
inline constexpr GArchiveName kPixmapArchiveNames[5] = {
    {"data\\r_level.bmb", 7002, 7001, 7000}, {"data\\r_menu.bmb", 5002, 5001, 5000},
    {"data\\kz_hud.bmb", 1103, 1102, 1101},  {"data\\kz_splash.bmb", 2103, 2102, 2101},
    {"data\\r_fonts.bmb", 6002, 6001, 6000},
};

// The application's list of archive files: pixmap-set archives (loaded into the GraphicServer
// before each menu run) and sound archives (registered by the sound system), plus the folder the
// language files come from.
class GDataFiles {
public:
    explicit GDataFiles(GAppBase* app = nullptr);
    ~GDataFiles() = default;
    GDataFiles(const GDataFiles&) = delete;
    GDataFiles& operator=(const GDataFiles&) = delete;

    // Append and take ownership; return the entry's index.
    int AddPixmapArchive(GDataFile* entry) { return pixmapArchives.Append(entry); }
    int AddSoundArchive(GDataFile* entry) { return soundArchives.Append(entry); }

    // The language folder: Path/<pathKey> followed by "Language\", or the program's folder's
    // "Language\" when that value is empty.
    void SetFolders(const char* pathKey);

    GStringList<GDataFile> pixmapArchives;
    GStringList<GDataFile> soundArchives;
    GStringList<GDataFile> otherArchives;   // kept empty
    char languageFolder[260] = {};
    GAppBase* app;
};

// Puts the program's folder, a backslash and `name` into `destination` (of `size` bytes) and
// returns 1; the program's path is the quoted first part of `commandLine`, or, unquoted, its first
// word. Without a folder to be found, or when the result would not fit, `destination` holds `name`
// alone and the result is 0.
int ProgramDirPath(char* destination, std::size_t size, const char* name, const char* commandLine);
