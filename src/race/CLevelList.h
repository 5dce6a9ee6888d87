#pragma once
#include <string>

#include "race/CCatalogue.h"

// One weather of a level.
struct LevelVariant {
    std::string key;    // its subsection name
    std::string name;
    std::string file;
    int pixId = 0;      // picture of the variant
    GApp* owner = nullptr;
};

// One level (track) of the catalogue with its variants.
class CLevelEntry {
public:
    CLevelEntry(GApp* application, const char* entryKey) : key(entryKey ? entryKey : ""), owner(application) {}

    // Name, description, arena flag and the variants; a level without variants is reported in
    // the warning log. Always succeeds.
    int Read(GConfigBase& config, GConfigHandle levelSection);

    std::string key;
    std::string name;
    std::string desc;
    int crashDash = 0;   // nonzero: an arena, offered only in that game mode
    CCatalogueList<LevelVariant> variants{""};
    GConfigHandle section = nullptr;
    GApp* owner;
};

// The level catalogue: one entry per subsection of configuration section "level", sorted by key.
class CLevelList : public CCatalogueList<CLevelEntry> {
public:
    CLevelList() : CCatalogueList<CLevelEntry>("level") {}

    // 1 when the game has a level to race on; else 0 and the text start-up stops with.
    int CheckNotEmpty(const char** message) const
    {
        return CCatalogueList::CheckNotEmpty(message, "To small amunt of levels");
    }
};
